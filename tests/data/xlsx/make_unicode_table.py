#!/usr/bin/python3
"""Makes openpyxl-unicode-table.xlsx and what LibreOffice Calc computes from it
(openpyxl-unicode-table.lo, one "CELL<TAB>value" a line for C2 and C3).

  openpyxl-unicode-table.xlsx  python3-openpyxl: the sheet "S" with the table "Sales" over A1:B3
                               (columns "Item" and "Préis", prices 2 and 5) and, in C2:C3, one
                               shared formula that names the price column in other letter case
                               outside ASCII: Sales[[#This Row],[PRÉIS]]*2 (openpyxl writes no
                               shared formulas: the sheet part is edited after the save so that
                               C2 is the group's master and C3 its member)

LibreOffice (soffice --headless --convert-to csv) computes the two cells: 4 and 10 show that it
resolves [PRÉIS] to the column "Préis" of the table, in each cell's own row.

Run: tests/data/xlsx/make_unicode_table.py   (rewrites the fixture and its .lo file)
"""

import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
from openpyxl.worksheet.table import Table

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = "openpyxl-unicode-table"
FORMULA = "Sales[[#This Row],[PRÉIS]]*2"


def write_book(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "S"
    for row in (("Item", "Préis"), ("a", 2), ("b", 5)):
        ws.append(row)
    ws["C2"] = "=" + FORMULA
    ws["C3"] = "=" + FORMULA
    ws.add_table(Table(displayName="Sales", ref="A1:B3"))
    wb.save(path)
    # C2:C3 as one shared formula group.
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    sheet = parts["xl/worksheets/sheet1.xml"].decode("utf-8")
    master, n1 = re.subn(r'<c r="C2"><f>', '<c r="C2"><f t="shared" ref="C2:C3" si="0">', sheet)
    sheet, n2 = re.subn(r'<c r="C3"><f>[^<]*</f>', '<c r="C3"><f t="shared" si="0"/>', master)
    assert n1 == 1 and n2 == 1, sheet
    parts["xl/worksheets/sheet1.xml"] = sheet.encode("utf-8")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in parts.items():
            z.writestr(n, data)


def lo_values(path):
    out = tempfile.mkdtemp()
    try:
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + out + "/profile",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", out, path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(out, NAME + ".csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        return [("C2", rows[1][2]), ("C3", rows[2][2])]
    finally:
        shutil.rmtree(out, ignore_errors=True)


def main():
    path = os.path.join(HERE, NAME + ".xlsx")
    write_book(path)
    with open(os.path.join(HERE, NAME + ".lo"), "w", encoding="utf-8", newline="\n") as f:
        for cell, value in lo_values(path):
            f.write(cell + "\t" + value + "\n")


if __name__ == "__main__":
    sys.exit(main())
