#!/usr/bin/python3
"""Makes openpyxl-unicode-table.xlsx and what LibreOffice Calc computes from it
(openpyxl-unicode-table.lo, one "CELL<TAB>value" line for C2).

  openpyxl-unicode-table.xlsx  python3-openpyxl: the sheet "S" with the table "Sales" over A1:B3
                               (columns "Item" and "Préis", prices 2 and 5) and, in C2, a formula
                               that names the price column in other letter case outside ASCII:
                               SUM(Sales[PRÉIS])

LibreOffice (soffice --headless --convert-to csv) computes C2: 7 shows that it resolves [PRÉIS]
to the column "Préis" of the table.

Run: tests/data/xlsx/make_unicode_table.py   (rewrites the fixture and its .lo file)
"""

import csv
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
from openpyxl.worksheet.table import Table

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = "openpyxl-unicode-table"
FORMULA = "SUM(Sales[PRÉIS])"


def write_book(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "S"
    for row in (("Item", "Préis"), ("a", 2), ("b", 5)):
        ws.append(row)
    ws["C2"] = "=" + FORMULA
    ws.add_table(Table(displayName="Sales", ref="A1:B3"))
    wb.save(path)


def lo_values(path):
    out = tempfile.mkdtemp()
    try:
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + out + "/profile",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", out, path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(out, NAME + ".csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        return [("C2", rows[1][2])]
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
