#!/usr/bin/env python3
"""search_tree under valgrind's memcheck over damaged copies of real .docx files.

Usage: valgrind_damaged_docx.py SEARCH_TREE DATA_DIR OUT_DIR

The copies are made from the LibreOffice documents in DATA_DIR/office (sample.docx, ruby.docx):
the deflate data of word/document.xml overwritten with eight 0xFF bytes at 40%, 60% and 80% of
its length, its CRC-32 changed, and (sample.docx) the styles part's directory
record placing it past the end of the file. The run must end without a memcheck error (a read of
bytes never written, which a damaged entry's inflating once gave), every copy must be searched,
and each damaged one must be told as read in part with the part named; a copy whose CRC-32 alone
was changed, every byte there, as read whole from damaged bytes, and one whose damage inflated to
its whole length (a CRC-32 mismatch) as either. Python's zlib says where
the damaged data stops; valgrind's exit code says whether memcheck found an error.
Exits 77 (skipped) when valgrind is not installed.
"""

import io
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

SKIPPED = 77
PART = "read in part"
WHOLE = "read whole from damaged bytes"


def member(data, name):
    """(data offset, packed size, central record and local header offsets) of entry `name`."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        info = z.getinfo(name)
    local = info.header_offset
    name_len, extra_len = struct.unpack_from("<HH", data, local + 26)
    central = data.index(name.encode(), data.index(b"PK\x01\x02")) - 46
    return local + 30 + name_len + extra_len, info.compress_size, central, local


def copies(path):
    """(name, bytes, what the loss names) of the damaged copies of the document at `path`."""
    whole = open(path, "rb").read()
    stem = os.path.splitext(os.path.basename(path))[0]
    data, packed, central, local = member(whole, "word/document.xml")
    out = [(stem + "-whole.docx", whole, None, ())]
    for percent in (40, 60, 80):
        damaged = bytearray(whole)
        at = data + packed * percent // 100
        damaged[at : at + 8] = b"\xff" * 8
        try:
            inflated = zlib.decompressobj(-15).decompress(bytes(damaged[data : data + packed]))
            # the damage inflates: its CRC-32 tells it, or the data ends before its size
            full = len(zlib.decompressobj(-15).decompress(whole[data : data + packed]))
            what = "CRC-32 mismatch" if len(inflated) >= full else "its data ends after"
        except zlib.error:
            what = "ZLib decompress error"
        kinds = (PART, WHOLE) if what == "CRC-32 mismatch" else (PART,)
        out.append(("%s-deflate%d.docx" % (stem, percent), bytes(damaged), what, kinds))
    crc = bytearray(whole)  # in the directory record and in the local header (0 with a descriptor)
    for at in (central + 16, local + 14):
        struct.pack_into("<I", crc, at, struct.unpack_from("<I", whole, at)[0] ^ 1)
    out.append((stem + "-crc.docx", bytes(crc), "CRC-32 mismatch", (WHOLE,)))
    if b"word/styles.xml" in whole:
        past = bytearray(whole)
        styles = whole.index(b"word/styles.xml", whole.index(b"PK\x01\x02")) - 46
        struct.pack_into("<I", past, styles + 42, len(whole) + 1000)
        out.append((stem + "-styles-past-end.docx", bytes(past), "word/styles.xml", (PART,)))
    return out


def main():
    search_tree, data_dir, out_dir = sys.argv[1:4]
    valgrind = shutil.which("valgrind")
    if not valgrind:
        print("valgrind not installed: skipped")
        return SKIPPED
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    expected = {}
    for source in ("sample.docx", "ruby.docx"):
        for name, data, what, kinds in copies(os.path.join(data_dir, "office", source)):
            with open(os.path.join(out_dir, name), "wb") as f:
                f.write(data)
            expected[os.path.join(out_dir, name)] = (what, kinds)
    run = subprocess.run(
        [valgrind, "--tool=memcheck", "--error-exitcode=99", "--leak-check=no", "--track-origins=yes",
         search_tree, "-v", out_dir, "*.docx", "the,文"],
        capture_output=True, text=True, errors="replace")
    print(run.stdout)
    print(run.stderr)
    failures = []
    if run.returncode != 0:
        failures.append("search_tree under memcheck exited %d" % run.returncode)
    if "searched %d" % len(expected) not in run.stdout:
        failures.append("not every copy searched")
    told = {}
    for line in run.stderr.splitlines():
        fields = line.split("\t")
        if len(fields) == 3 and fields[0] in ("not searched", PART, WHOLE, "read past faults"):
            told[fields[1]] = (fields[0], fields[2])
    for path, (what, kinds) in sorted(expected.items()):
        if what is None:
            if path in told:
                failures.append("%s told: %s" % (path, told[path]))
        elif path not in told or told[path][0] not in kinds or what not in told[path][1]:
            failures.append("%s: expected %s naming %r, got %s" % (path, " or ".join(kinds), what, told.get(path)))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
