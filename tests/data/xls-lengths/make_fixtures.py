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

- lo-kinds.xls, gn-kinds.xls, gn7-kinds.xls (LibreOffice BIFF8, Gnumeric BIFF8 and BIFF7 of one
  workbook): sheet "Kinds" holds in each of rows 1 to 12 a text (LABELSST, or LABEL in BIFF7), a
  number no RK holds (NUMBER), a boolean (BOOLERR; LibreOffice writes a FORMULA), a formula, three
  integers side by side (MULRK; Gnumeric writes RK records), three formatted blank cells
  (MULBLANK) and a lone integer (RK); sheets EndText, EndNumber, EndBool, EndFormula, EndMulRk,
  EndBlanks and EndRk each end with a cell of that kind after a text and a number; sheet "After"
  holds one text. The tests damage the lengths of these records.

Each arrays workbook's formulas as written (sheet, cell, formula text without "=") go to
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
from openpyxl.styles import PatternFill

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


def kinds_row(ws, r):
    """Row r: a text, a number no RK holds, a boolean, a formula, three integers side by side
    (MULRK), three formatted blank cells (MULBLANK), a lone integer (RK)."""
    ws.cell(row=r, column=1, value="text %d" % r)
    ws.cell(row=r, column=2, value=r / 3)
    ws.cell(row=r, column=3, value=r % 2 == 0)
    ws.cell(row=r, column=4, value="=B%d*3" % r)
    for c in range(5, 8):
        ws.cell(row=r, column=c, value=r * 100 + c)
    for c in range(9, 12):
        ws.cell(row=r, column=c).fill = FILL
    ws.cell(row=r, column=13, value=r * 1000)


FILL = PatternFill(start_color="FFFF00", end_color="FFFF00", fill_type="solid")

# Sheets whose last cell is of one kind, after a text and a number.
ENDS = [
    ("EndText", lambda ws: ws.cell(row=3, column=2, value="last text")),
    ("EndNumber", lambda ws: ws.cell(row=3, column=2, value=2.0 / 7)),
    ("EndBool", lambda ws: ws.cell(row=3, column=2, value=True)),
    ("EndFormula", lambda ws: ws.cell(row=3, column=2, value="=A2*7")),
    ("EndMulRk", lambda ws: [ws.cell(row=3, column=c, value=c * 11) for c in range(2, 5)]),
    ("EndBlanks", lambda ws: [setattr(ws.cell(row=3, column=c), "fill", FILL) for c in range(2, 5)]),
    ("EndRk", lambda ws: ws.cell(row=3, column=2, value=77)),
]


def kinds(path):
    """Sheet "Kinds": rows 1 to 12 of every cell record (kinds_row); one sheet for each kind of
    last cell (ENDS); sheet "After" with one text."""
    wb = Workbook()
    ws = wb.active
    ws.title = "Kinds"
    for r in range(1, 13):
        kinds_row(ws, r)
    for name, fill in ENDS:
        end = wb.create_sheet(name)
        end["A1"] = "head of " + name
        end["A2"] = 5
        fill(end)
    wb.create_sheet("After")["A1"] = "after the ends"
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
        src = os.path.join(work, "kinds.xlsx")
        kinds(src)
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "xls", "--outdir", work, src], check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "kinds.xls"), os.path.join(HERE, "lo-kinds.xls"))
        for name, kind in (("gn-kinds.xls", "excel_biff8"), ("gn7-kinds.xls", "excel_biff7")):
            subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:" + kind, src, os.path.join(HERE, name)],
                           check=True, stderr=subprocess.DEVNULL)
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
