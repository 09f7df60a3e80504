#!/usr/bin/env python3
"""office_extract tells what a reading went on without as search_tree does: one line a document.

Usage: losses_one_line.py OFFICE_EXTRACT DATA_DIR OUT_DIR

A copy of LibreOffice's DATA_DIR/office/sample.docx gets 120 more central directory records of
60,000-byte names (a tab and an ESC in each), every one placing its entry past the end of the file.
The reading keeps the first 100 by name and counts the rest; office_extract must write one
"read in part" line for the copy, naming the first entry, ending with how many more losses there
were, made one line as the search makes it (the tab and the ESC a blank each), far smaller than
the names together.
Python's zipfile is the oracle of the archive's layout.
"""

import io
import os
import struct
import subprocess
import sys
import zipfile


def main():
    tool, data_dir, out_dir = sys.argv[1:4]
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
    copy = os.path.join(out_dir, "left_out.docx")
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
        if len(line) > len(b"".join(names)) // 10:
            failures.append("a line of %d bytes" % len(line))
    if len(run.stderr) > 1 << 20:
        failures.append("%d bytes of standard error" % len(run.stderr))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
