#!/usr/bin/python3
"""Seeded damaged copies of the real legacy workbooks of tests/data, read by two builds of xls_cells.

For each compound-file workbook (not encrypted), 8 cell or row records (LABELSST, LABEL, NUMBER,
RK, MULRK, MULBLANK, FORMULA, ROW, BOOLERR, BLANK) are picked with a fixed seed, and each has its
length zeroed, lowered by 4, raised by 2 and raised to 65535, patched in place in the file (where
its first 16 bytes stand once in it). Each copy is read by both builds; its cells are compared
with the sound file's reading (by the second build). Printed per build: copies that kept every
cell, that lost only the damaged record's own cells, that lost others, that read a cell the sound
file lacks; and of the cells lost or changed, how many a "lost" line names by sheet and cell (or
cells, "cells E11:G11"), how many only a line naming their sheet tells, how many nothing tells.

Run: /usr/bin/python3 bench/xlscells/damaged_lengths.py BEFORE/xls_cells AFTER/xls_cells
(needs python3-xlrd for its compound-file reader).
"""
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

from xlrd import compdoc

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "tests", "data")
CELL = {0x00FD, 0x0204, 0x0203, 0x027E, 0x00BD, 0x00BE, 0x0006, 0x0208, 0x0205, 0x0201}
SEED = 118


def cells(tool, path):
    r = subprocess.run([tool, path], capture_output=True, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    lost = [l for l in r.stderr.decode("utf-8", "replace").splitlines() if l.startswith("lost\t")]
    return set(r.stdout.decode("utf-8", "replace").splitlines()), r.returncode, lost


def col_row(ref):
    m = re.match(r"([A-Z]+)([0-9]+)$", ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return col - 1, int(m.group(2)) - 1


def told(sheet, ref, lost):
    """2 where a lost line names the cell by its sheet and cell (or cells), 1 where one names its
    sheet only, 0 where none does."""
    col, row = col_row(ref)
    best = 0
    for line in lost:
        if ('Sheet "%s"' % sheet) not in line and ('sheet "%s"' % sheet) not in line:
            continue
        best = max(best, 1)
        if re.search(r"\bcell %s\b" % ref, line):
            return 2
        for a, b in re.findall(r"\bcells ([A-Z]+[0-9]+):([A-Z]+[0-9]+)\b", line):
            (c1, r1), (c2, r2) = col_row(a), col_row(b)
            if r1 <= row <= r2 and c1 <= col <= c2:
                return 2
    return best


def stream_of(data):
    doc = compdoc.CompDoc(data, logfile=open(os.devnull, "w"))
    for name in ("Workbook", "Book"):
        try:
            s = doc.get_named_stream(name)
        except Exception:
            s = None
        if s:
            return s
    return None


def main():
    before, after = sys.argv[1], sys.argv[2]
    rng = random.Random(SEED)
    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(DATA) for f in fs if f.endswith(".xls"))
    tally = {before: [0, 0, 0, 0], after: [0, 0, 0, 0]}
    named = {before: [0, 0, 0], after: [0, 0, 0]}  # cells told by sheet and cell, by sheet only, not told
    copies = 0
    work = tempfile.mkdtemp()
    for f in files:
        data = open(f, "rb").read()
        if data[:8] != compdoc.SIGNATURE:
            continue
        s = stream_of(data)
        if not s:
            continue
        recs, p = [], 0
        while p + 4 <= len(s):
            i, n = struct.unpack_from("<HH", s, p)
            if i == 0x002F:  # encrypted
                recs = []
                break
            if i in CELL and n >= 4:
                recs.append((p, i, n))
            p += 4 + n
        if not recs:
            continue
        sound, rc, _ = cells(after, f)
        if rc:
            continue
        for p, i, n in rng.sample(recs, min(8, len(recs))):
            at = data.find(s[p:p + 16])
            if at < 0 or data.find(s[p:p + 16], at + 1) >= 0:
                continue
            for length in (0, max(n - 4, 0), n + 2, 65535):
                copy = bytearray(data)
                struct.pack_into("<H", copy, at + 2, length)
                path = os.path.join(work, "copy.xls")
                open(path, "wb").write(copy)
                copies += 1
                own = 1 if i not in (0x00BD, 0x00BE) else 256
                for tool in (before, after):
                    got, _, lost = cells(tool, path)
                    missing, extra = sound - got, got - sound
                    for line in missing:
                        sheet, ref = line.split("\t")[:2]
                        named[tool][2 - told(sheet, ref, lost)] += 1
                    t = tally[tool]
                    t[3] += bool(extra)
                    if not missing:
                        t[0] += 1
                    else:
                        t[1 if len(missing) <= own and i != 0x0208 else 2] += 1
    print("copies", copies)
    for tool in (before, after):
        k = tally[tool]
        print("%s: every cell kept %d, only its own lost %d, others lost %d, a cell the sound file lacks %d"
              % (tool, *k))
        print("%s: cells lost or changed told by sheet and cell %d, by sheet only %d, not told %d"
              % (tool, *named[tool]))


if __name__ == "__main__":
    main()
