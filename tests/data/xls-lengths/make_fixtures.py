#!/usr/bin/python3
"""Makes the legacy workbooks whose cell records are longer than their type, for the tests of the
record-length rule (tests/xls/biff/records_lengths_test.cpp).

python3-openpyxl writes one package; LibreOffice (`soffice --headless --convert-to xls`) saves it as
BIFF8, Gnumeric (`ssconvert`) as BIFF8 and as BIFF7:

- Sheet "Arrays": formulas over array constants (NPV, SUM, INDEX over texts, MATCH, SUMPRODUCT over
  2x2 arrays), whose FORMULA records hold the constants after their tokens, so each record is
  longer than its token count says; texts and numbers between them.
- Sheet "Texts": a LABEL (BIFF7) or a shared string (BIFF8) of 300 characters and one of 9,000
  (Gnumeric's BIFF7 writes it in one LABEL record longer than a record holds), a short text after.
- Sheet "Last": its last cell is =SUM({10,20,30}), and its zoom is 150%, so that the records after
  that FORMULA are DBCELL, WINDOW2 and SCL (Gnumeric) before the sheet's EOF.

Each workbook's formulas as written (sheet, cell, formula text without "=") go to
`<name>.formulas`; the tests compare the cells with python3-xlrd's reading of the same file
(tests/xls/biff/xlrd_cells.py).

Run: /usr/bin/python3 tests/data/xls-lengths/make_fixtures.py (needs python3-openpyxl,
libreoffice-calc and gnumeric). Writes the files above beside this script.
"""
import os
import shutil
import subprocess
import tempfile

from openpyxl import Workbook

HERE = os.path.dirname(os.path.abspath(__file__))

FORMULAS = [
    ("Arrays", "B1", "NPV(A1,{-70000,12000,15000})"),
    ("Arrays", "B2", "SUM({1,2,3})"),
    ("Arrays", "B3", 'INDEX({"one","two","three"},2)'),
    ("Arrays", "B4", "MATCH(2,{1,2,3},0)"),
    ("Arrays", "B5", "SUMPRODUCT({1,2;3,4},{5,6;7,8})"),
    ("Arrays", "B7", "SUM({1.5,2.5})+A1"),
    ("Last", "A2", "SUM({10,20,30})"),
]


def workbook(path):
    wb = Workbook()
    arrays = wb.active
    arrays.title = "Arrays"
    arrays["A1"] = 0.1
    arrays["A2"] = "label"
    arrays["C5"] = "after"
    arrays["A6"] = "between"
    arrays["C7"] = 7
    texts = wb.create_sheet("Texts")
    texts["A1"] = "".join("long%03d " % i for i in range(38))[:300]
    texts["A2"] = "".join("word%04d " % i for i in range(1000))
    texts["A3"] = "after the long texts"
    last = wb.create_sheet("Last")
    last["A1"] = 120
    last.sheet_view.zoomScale = 150
    for sheet, cell, text in FORMULAS:
        wb[sheet][cell] = "=" + text
    wb.save(path)


def main():
    work = tempfile.mkdtemp(prefix="xls-lengths-")
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    try:
        src = os.path.join(work, "arrays.xlsx")
        workbook(src)
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "xls", "--outdir", work, src], check=True, stdout=subprocess.DEVNULL)
        made = {"lo-arrays.xls": os.path.join(work, "arrays.xls")}
        for name, kind in (("gn-arrays.xls", "excel_biff8"), ("gn7-arrays.xls", "excel_biff7")):
            made[name] = os.path.join(work, name)
            subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:" + kind, src, made[name]], check=True,
                           stderr=subprocess.DEVNULL)
        for name, path in made.items():
            shutil.copy(path, os.path.join(HERE, name))
            with open(os.path.join(HERE, os.path.splitext(name)[0] + ".formulas"), "w", encoding="utf-8",
                      newline="\n") as out:
                out.write("".join("%s\t%s\t%s\n" % f for f in FORMULAS))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
