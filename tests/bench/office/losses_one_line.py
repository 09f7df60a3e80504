#!/usr/bin/env python3
"""office_extract tells what a reading went on without as search_tree does: one line a document.

Usage: losses_one_line.py OFFICE_EXTRACT DATA_DIR OUT_DIR [SEARCH_TREE]

A copy of LibreOffice's DATA_DIR/office/sample.docx gets 120 more central directory records of
60,000-byte names (a tab and an ESC in each), every one placing its entry past the end of the file.
The reading keeps the first 100 by name and counts the rest; office_extract must write one
"read in part" line for the copy, naming the first entries, ending with how many more losses there
were, made one line as the search makes it (the tab and the ESC a blank each), each name in it cut
in the middle by the drivers' rule: its start and its end, a few hundred bytes at most, around
"…(N bytes)…" saying how many were cut, so that the line is a few kilobytes. With SEARCH_TREE,
`search_tree -v` over a folder of the copy must tell it in the same words.
Python's zipfile is the oracle of the archive's layout.
"""

import io
import os
import re
import struct
import subprocess
import sys
import zipfile


def main():
    tool, data_dir, out_dir = sys.argv[1:4]
    search_tree = sys.argv[4] if len(sys.argv) > 4 else None
    os.makedirs(out_dir, exist_ok=True)
    whole = open(os.path.join(data_dir, "office", "sample.docx"), "rb").read()
    with zipfile.ZipFile(io.BytesIO(whole)) as z:
        count = len(z.infolist())
    end = whole.rindex(b"PK\x05\x06")
    size, offset = struct.unpack_from("<II", whole, end + 12)
    assert offset + size == end, "the directory must end at its end record"
    records = b""
    names = []
    for i in range(120):
        name = ("word/media/m%d\t\x1b" % (1000 + i)).encode() + b"x" * 60000
        names.append(name)
        record = bytearray(46)
        struct.pack_into("<I", record, 0, 0x02014B50)
        struct.pack_into("<H", record, 28, len(name))
        struct.pack_into("<I", record, 42, 0x7FFFFFF0)
        records += bytes(record) + name
    tail = bytearray(whole[end:])
    struct.pack_into("<HHI", tail, 8, count + 120, count + 120, size + len(records))
    folder = os.path.join(out_dir, "tree")
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, "left_out.docx")
    with open(copy, "wb") as f:
        f.write(whole[:end] + records + bytes(tail))

    run = subprocess.run([tool, "--text", copy], capture_output=True, timeout=120)
    lines = [l for l in run.stderr.split(b"\n") if l.startswith(b"read in part\t")]
    failures = []
    if run.returncode != 0:
        failures.append("exit code %d" % run.returncode)
    if len(lines) != 1:
        failures.append("%d read-in-part lines, not one" % len(lines))
    else:
        line = lines[0]
        fields = line.split(b"\t")
        if len(fields) != 3:
            failures.append("%d fields, not three" % len(fields))
        if b"\x1b" in line:
            failures.append("an ESC written raw")
        if b"word/media/m1000  x" not in line:  # made one line: a blank each
            failures.append("the first entry not named on one line")
        if not line.endswith(b" more"):
            failures.append("the line does not end with how many more: " + repr(line[-80:]))
        # Each name shown (the first five entries, each twice: the entry and the archive's reason)
        # keeps its start and its end around what was cut, and the count is the bytes left out.
        cuts = re.findall(rb"word/media/m(\d+)  (x+)\xe2\x80\xa6\(([\d,]+) bytes\)\xe2\x80\xa6(x+)", line)
        if [int(c[0]) for c in cuts] != [1000, 1000, 1001, 1001, 1002, 1002, 1003, 1003, 1004, 1004]:
            failures.append("names not cut in the middle: %r" % [c[0] for c in cuts])
        for number, head, cut, tail in cuts:
            if len(head) + int(cut.replace(b",", b"")) + len(tail) != 60000:
                failures.append("m%s: %d + %s + %d bytes, not the name's 60,000" % (
                    number.decode(), len(head), cut.decode(), len(tail)))
            if len(head) > 300 or len(tail) > 300:
                failures.append("m%s: %d and %d bytes kept" % (number.decode(), len(head), len(tail)))
        if len(line) > 8000:
            failures.append("a line of %d bytes" % len(line))
    if len(run.stderr) > 1 << 20:
        failures.append("%d bytes of standard error" % len(run.stderr))
    if search_tree and len(lines) == 1:
        # The same rule on the search's road: the same words after the path.
        found = subprocess.run([search_tree, "-v", folder, "*.docx", "nosuchtext"], capture_output=True,
                               timeout=120)
        told = [l for l in found.stderr.split(b"\n") if l.startswith(b"read in part\t")]
        if len(told) != 1 or told[0].split(b"\t")[2:] != lines[0].split(b"\t")[2:]:
            failures.append("search_tree tells otherwise: %r" % [t[:200] for t in told])
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
