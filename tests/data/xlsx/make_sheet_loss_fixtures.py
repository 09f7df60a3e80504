#!/usr/bin/python3
"""Copies of package-base.xlsx (python3-xlsxwriter, made by make_package_fixtures.py) whose second
sheet's part is not well-formed halfway, with what openpyxl reads of what the bytes still hold.

  sheet-stray-end.xlsx       sheet "Two" with a second </row> after row 300: an end tag that names
                             no element open (sheetData is)
  sheet-mismatched-end.xlsx  sheet "Two" with the end tag of cell C300 written </x>: an end tag
                             whose name is not that of the element it would close

and copies of frame-base.xlsx (python3-xlsxwriter: sheets "One" and "Two", a comment on One!A1)
whose part that only lists other parts has "</zz>" put after its first three ">" (the XML
declaration, the root's start tag, the first entry):

  frame-sheet-rels.xlsx      xl/worksheets/_rels/sheet1.xml.rels (it names One's VML drawing, then
                             its comments)
  frame-workbook-rels.xlsx   xl/_rels/workbook.xml.rels (it names sheet1, then sheet2, the theme,
                             the styles and the shared strings)
  frame-types.xlsx           [Content_Types].xml

frame-base.tsv is openpyxl's reading of the sound workbook; NAME.lo.tsv is LibreOffice Calc 7.4's
reading of each damaged copy (soffice --headless --convert-to csv, every sheet), in the same form:
it reads every cell of frame-sheet-rels.xlsx (losing the comment), the numbers of sheet "One" of
frame-workbook-rels.xlsx (its texts are in the shared strings, whose relationship is lost; sheet
"Two" is empty), and refuses frame-types.xlsx (no file written, so no NAME.lo.tsv).

openpyxl (its XML parser) refuses both sheet copies whole ("mismatched tag"), so NAME.tsv holds its reading
of a sound copy whose sheet "Two" holds the cells before the fault alone: the part cut after the last
cell end tag before the fault and closed there. Which cells those are is Python's reading of the
bytes. LibreOffice Calc 7.4 (soffice --convert-to csv, every sheet) reads the same cells of the two
damaged copies: the first two sheets' cells up to the fault, and the third sheet whole. NAME.tsv is
thus what a reading that stops at the fault keeps; the workbook reader steps over each end tag that
closes nothing open and reads every cell of the sound copy (package-base.tsv), as libxml2's
recovering parse (lxml, recover=True) reads every cell reference of the damaged part. The tests
check the reader against package-base.tsv and use NAME.tsv to show what the fault costs.

Run: tests/data/xlsx/make_sheet_loss_fixtures.py   (writes into tests/data/xlsx)
"""

import csv
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from fixturetools import write_tsv  # noqa: E402
from make_fixtures import expected_from_openpyxl  # noqa: E402
from make_package_fixtures import read_parts, write_zip  # noqa: E402

SHEET = "xl/worksheets/sheet2.xml"
FRAME_PARTS = {
    "frame-sheet-rels": "xl/worksheets/_rels/sheet1.xml.rels",
    "frame-workbook-rels": "xl/_rels/workbook.xml.rels",
    "frame-types": "[Content_Types].xml",
}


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


def make_frame_base(path):
    import xlsxwriter

    wb = xlsxwriter.Workbook(path)
    one = wb.add_worksheet("One")
    for r in range(8):
        one.write_string(r, 0, "first sheet word %d" % (r + 1))
        one.write_number(r, 1, r * 2.5)
    one.write_comment(0, 0, "comment keyword")
    two = wb.add_worksheet("Two")
    for r in range(5):
        two.write_string(r, 0, "second sheet needle %d" % r)
        two.write_number(r, 1, r + 0.125)
    wb.close()


def not_well_formed(data):
    """`data` with "</zz>" put after its first three ">"."""
    at = -1
    for _ in range(3):
        at = data.index(b">", at + 1)
    return data[:at + 1] + b"</zz>" + data[at + 1:]


def read_by_libreoffice(path):
    """The cells LibreOffice reads from every sheet (one CSV file a sheet), or None if it refuses."""
    work = tempfile.mkdtemp()
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://%s/profile" % work, "--headless",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                        "--outdir", work, path], check=True, capture_output=True)
        stem = os.path.splitext(os.path.basename(path))[0]
        files = glob.glob(os.path.join(work, stem + "-*.csv"))
        if not files:
            return None
        # The sheets in the workbook's order: the names from the files, the order from the package.
        order = [b"One", b"Two"]
        cells = []
        for name in sorted(files, key=lambda f: order.index(f[len(os.path.join(work, stem)) + 1:-4].encode())):
            sheet = name[len(os.path.join(work, stem)) + 1:-4]
            with open(name, encoding="utf-8", newline="") as f:
                for row, values in enumerate(csv.reader(f)):
                    for col, text in enumerate(values):
                        if text != "":
                            cells.append((sheet, row, col, text))
        return cells
    finally:
        shutil.rmtree(work)


def frame_copies():
    make_frame_base("frame-base.xlsx")
    write_tsv("frame-base.tsv", expected_from_openpyxl("frame-base.xlsx"))
    parts = read_parts("frame-base.xlsx")
    for name, part in FRAME_PARTS.items():
        write_zip(name + ".xlsx", [(n, not_well_formed(d) if n == part else d, None, None) for n, d in parts])
        cells = read_by_libreoffice(name + ".xlsx")
        if cells is None:
            print(name, "refused by LibreOffice")
            if os.path.exists(name + ".lo.tsv"):
                os.remove(name + ".lo.tsv")
        else:
            write_tsv(name + ".lo.tsv", cells)
            print(name, "LibreOffice reads", len(cells), "cells")


def main():
    os.chdir(HERE)
    frame_copies()
    parts = read_parts("package-base.xlsx")
    sheet = dict(parts)[SHEET]

    at = sheet.index(b'<row r="301"')
    damaged_copy("sheet-stray-end", parts, sheet[:at] + b"</row>" + sheet[at:], at)

    cell = sheet.index(b'<c r="C300"')
    end = sheet.index(b"</c>", cell)
    damaged_copy("sheet-mismatched-end", parts, sheet[:end] + b"</x>" + sheet[end + len(b"</c>"):], end)


if __name__ == "__main__":
    main()
