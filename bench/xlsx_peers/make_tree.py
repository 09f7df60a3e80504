#!/usr/bin/python3
"""Writes the tree benchmark's folder: 1,000 packages (xlsxwriter) and 1,000 legacy workbooks of
5,000 cells each (500 rows by 10 columns: five columns of texts, five of numbers). Every 100th
workbook of each kind holds the keyword "needlework" in its last text cell. The legacy workbooks
are 20 distinct ones saved as BIFF8 by LibreOffice Calc (headless, a profile of its own), each
copied to 50 file names: converting 1,000 files takes LibreOffice minutes and changes nothing
that a reader meets.

  make_tree.py OUT_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

import xlsxwriter

ROWS, COUNT, DISTINCT_LEGACY = 500, 1000, 20


def write_book(path, seed, keyword):
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Data")
    for r in range(ROWS):
        for c in range(5):
            ws.write_string(r, c, "word%05d text%d" % ((r * 7 + c * 13 + seed * 31) % 20000, c))
        for c in range(5):
            ws.write_number(r, 5 + c, r * 1.25 + c / 7 + seed)
    if keyword:
        ws.write_string(ROWS - 1, 4, "last needlework cell")
    wb.close()


def main(out):
    os.makedirs(out, exist_ok=True)
    for i in range(COUNT):
        write_book(os.path.join(out, "book%04d.xlsx" % i), i, i % 100 == 99)
    work = tempfile.mkdtemp(prefix="kws-tree-peers-")
    try:
        sources = []
        for i in range(DISTINCT_LEGACY):
            src = os.path.join(work, "legacy%02d.xlsx" % i)
            write_book(src, 5000 + i, i % 2 == 1)
            sources.append(src)
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                        "--convert-to", "xls:MS Excel 97", "--outdir", work] + sources,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for i in range(COUNT):
            # Copies of the keyword-holding sources land on every 100th name.
            src = (i % 100 == 99) and (i // 100 % 10) * 2 + 1 or (i % 10) * 2
            shutil.copy(os.path.join(work, "legacy%02d.xls" % src), os.path.join(out, "book%04d.xls" % i))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1])
