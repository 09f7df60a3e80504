#!/usr/bin/python3
"""Makes comment-shapes.xlsx and what LibreOffice reads of its note shapes (comment-shapes.lo).

comment-shapes.xlsx is written by xlsxwriter: visible comments with their own fill colours, at
cells near the sheet's corner and further in, one moved by x/y offsets and one scaled, on two
sheets; the first sheet also has a tab colour. LibreOffice reads the file through python3-uno and
writes one line per comment:

    commentshape <TAB> sheet <TAB> cell <TAB> col1 <TAB> row1 <TAB> col2 <TAB> row2 <TAB> RRGGBB

col1/row1 and col2/row2 are the zero-based cells that hold the top-left and the bottom-right
corner of the note's caption shape as LibreOffice places it (the cell whose left/top edge is the
last one at or before the corner), and RRGGBB the shape's fill colour. openpyxl's reading of the
tab colour goes into the file as lines "tabcolor <TAB> sheet <TAB> AARRGGBB" (none for a sheet
without one).

Run: /usr/bin/python3 tests/data/xlsx/make_comment_shapes.py   (needs xlsxwriter, openpyxl,
LibreOffice and python3-uno; the tests only read the files)
"""

import os
import shutil
import sys
import tempfile

import openpyxl
import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from fixturetools import LibreOffice  # noqa: E402

XLSX = os.path.join(HERE, "comment-shapes.xlsx")
ORACLE = os.path.join(HERE, "comment-shapes.lo")


def write():
    wb = xlsxwriter.Workbook(XLSX)
    s = wb.add_worksheet("Notes")
    s.set_tab_color("#3366FF")
    s.write("A1", "corner")
    s.write_comment("A1", "at the corner", {"visible": True, "color": "#FFCC99"})
    s.write_comment("B2", "second row", {"visible": True})
    s.write_comment("F12", "further in", {"visible": True, "color": "#CCFFCC", "x_offset": 30, "y_offset": 20})
    s.write_comment("D30", "scaled", {"visible": True, "color": "#99CCFF", "x_scale": 2, "y_scale": 1.5})
    t = wb.add_worksheet("Other")
    t.write_comment("C3", "plain", {"visible": True, "author": "Bob"})
    t.write_comment("XFD1", "last column", {"visible": True, "color": "#FF99CC"})
    wb.close()


def col_of(sheet, x):
    """The zero-based column whose left edge is the last one at or before x (1/100 mm)."""
    lo, hi = 0, 16383
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if sheet.getCellByPosition(mid, 0).Position.X <= x:
            lo = mid
        else:
            hi = mid - 1
    return lo


def row_of(sheet, y):
    lo, hi = 0, 1048575
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if sheet.getCellByPosition(0, mid).Position.Y <= y:
            lo = mid
        else:
            hi = mid - 1
    return lo


def cell_name(col, row):
    letters = ""
    col += 1
    while col:
        col, r = divmod(col - 1, 26)
        letters = chr(65 + r) + letters
    return "%s%d" % (letters, row + 1)


def read_with_libreoffice():
    lines = []
    profile = tempfile.mkdtemp(prefix="kws-comment-shapes-")
    try:
        with LibreOffice(profile) as office:
            doc = office.load(XLSX)
            sheets = doc.Sheets
            for i in range(sheets.Count):
                sheet = sheets.getByIndex(i)
                notes = sheet.Annotations
                for j in range(notes.Count):
                    note = notes.getByIndex(j)
                    shape = note.getAnnotationShape()
                    pos, size = shape.Position, shape.Size
                    cell = note.Position
                    c1, r1 = col_of(sheet, pos.X), row_of(sheet, pos.Y)
                    c2, r2 = col_of(sheet, pos.X + size.Width), row_of(sheet, pos.Y + size.Height)
                    lines.append("commentshape\t%s\t%s\t%d\t%d\t%d\t%d\t%06X" % (
                        sheet.Name, cell_name(cell.Column, cell.Row), c1, r1, c2, r2, shape.FillColor & 0xFFFFFF))
            doc.close(True)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return lines


def read_with_openpyxl():
    lines = []
    for ws in openpyxl.load_workbook(XLSX).worksheets:
        color = ws.sheet_properties.tabColor
        if color is not None:
            lines.append("tabcolor\t%s\t%s" % (ws.title, color.rgb))
    return lines


if __name__ == "__main__":
    write()
    lines = read_with_libreoffice() + read_with_openpyxl()
    with open(ORACLE, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(l + "\n" for l in lines))
    print("\n".join(lines))
