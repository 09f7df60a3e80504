#!/usr/bin/python3
"""Copies of package-base.xlsx (python3-xlsxwriter, made by make_package_fixtures.py) whose second
sheet's part is not well-formed halfway, with what openpyxl reads of what the bytes still hold.

  sheet-stray-end.xlsx       sheet "Two" with a second </row> after row 300: an end tag that names
                             no element open (sheetData is)
  sheet-mismatched-end.xlsx  sheet "Two" with the end tag of cell C300 written </x>: an end tag
                             whose name is not that of the element it would close

openpyxl (its XML parser) refuses both copies whole ("mismatched tag"), so NAME.tsv holds its reading
of a sound copy whose sheet "Two" holds the cells before the fault alone: the part cut after the last
cell end tag before the fault and closed there. Which cells those are is Python's reading of the
bytes. LibreOffice Calc 7.4 (soffice --convert-to csv, every sheet) reads the same cells of the two
damaged copies: the first two sheets' cells up to the fault, and the third sheet whole.

Run: tests/data/xlsx/make_sheet_loss_fixtures.py   (writes into tests/data/xlsx)
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from fixturetools import write_tsv  # noqa: E402
from make_fixtures import expected_from_openpyxl  # noqa: E402
from make_package_fixtures import read_parts, write_zip  # noqa: E402

SHEET = "xl/worksheets/sheet2.xml"


def cells_before(sheet, fault):
    """The sheet part holding the cells whose end tag stands before `fault`, closed there."""
    last = sheet.rindex(b"</c>", 0, fault) + len(b"</c>")
    return sheet[:last] + b"</row></sheetData></worksheet>"


def damaged_copy(name, parts, damaged, fault):
    write_zip(name + ".xlsx", [(n, damaged if n == SHEET else d, None, None) for n, d in parts])
    sound = name + "-sound.xlsx"
    sheet = dict(parts)[SHEET]
    write_zip(sound, [(n, cells_before(sheet, fault) if n == SHEET else d, None, None) for n, d in parts])
    try:
        write_tsv(name + ".tsv", expected_from_openpyxl(sound))
    finally:
        os.remove(sound)
    try:
        expected_from_openpyxl(name + ".xlsx")
        print(name, "openpyxl read it: expected it to refuse the damaged part", file=sys.stderr)
    except Exception as e:  # noqa: BLE001 - what openpyxl raises is its XML parser's
        print(name, "refused by openpyxl:", type(e).__name__, e)


def main():
    os.chdir(HERE)
    parts = read_parts("package-base.xlsx")
    sheet = dict(parts)[SHEET]

    at = sheet.index(b'<row r="301"')
    damaged_copy("sheet-stray-end", parts, sheet[:at] + b"</row>" + sheet[at:], at)

    cell = sheet.index(b'<c r="C300"')
    end = sheet.index(b"</c>", cell)
    damaged_copy("sheet-mismatched-end", parts, sheet[:end] + b"</x>" + sheet[end + len(b"</c>"):], end)


if __name__ == "__main__":
    main()
