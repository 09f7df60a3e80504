#!/usr/bin/python3
"""Packages whose texts hold _xHHHH_ escapes, each as shared strings and as inline strings, with
NAME.tsv: the cells as openpyxl reads them (its inline-string reading, which keeps the text as the
part holds it, with openpyxl's own unescape applied).

  xlsxwriter-escapes.xlsx          xlsxwriter, shared strings: a literal "_x0000_" (written
                                   "_x005F_x0000_"), CR and BEL (written "_x000D_", "_x0007_"), a
                                   CR LF pair, "_x1234_" (written "_x005F_x1234_") and the
                                   upper-case "_X0041_", which is no escape
  xlsxwriter-escapes-inline.xlsx   the same texts in constant-memory mode: inline strings
  calamine-has_x000D_.xlsx         copies of has_x000D_.xlsx and has_x000D_inline.xlsx of the
  calamine-has_x000D_inline.xlsx   calamine project's tests folder (github.com/tafia/calamine, MIT
                                   licence, LICENSE-calamine-MIT.md beside them): "ABC_x000D_" LF
                                   "DEF" in a shared string and in an inline string

Both forms of each text must read alike. openpyxl reads the two forms differently (its shared-string
reader drops every "x005F_" before anything else, so that "_x005F_x0000_" becomes a NUL); its
inline-string reading is the one that keeps the part's text, so the expected cells of both forms
come from the inline file.

Run: tests/data/xlsx/make_escape_fixtures.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from fixturetools import write_tsv  # noqa: E402

TEXTS = ["_x0000_", "ABC\rDEF", "bell\x07end", "CR LF\r\nend", "x_x1234_y_X0041_", "Plain text"]


def make_xlsxwriter(path, inline):
    import xlsxwriter

    wb = xlsxwriter.Workbook(path, {"constant_memory": inline})
    ws = wb.add_worksheet("Escapes")
    for row, text in enumerate(TEXTS):
        ws.write_string(row, 0, text)
    wb.close()


def inline_reading(path):
    """The cells of an inline-string package as openpyxl reads them, unescaped by openpyxl."""
    import openpyxl
    from openpyxl.utils.escape import unescape

    wb = openpyxl.load_workbook(path)
    cells = []
    for ws in wb.worksheets:
        for (row, col), cell in sorted(ws._cells.items()):
            if isinstance(cell.value, str):
                cells.append((ws.title, row - 1, col - 1, unescape(cell.value)))
    return cells


def main():
    os.chdir(HERE)
    make_xlsxwriter("xlsxwriter-escapes.xlsx", False)
    make_xlsxwriter("xlsxwriter-escapes-inline.xlsx", True)
    for shared, inline in (("xlsxwriter-escapes", "xlsxwriter-escapes-inline"),
                           ("calamine-has_x000D_", "calamine-has_x000D_inline")):
        cells = inline_reading(inline + ".xlsx")
        write_tsv(inline + ".tsv", cells)
        write_tsv(shared + ".tsv", cells)


if __name__ == "__main__":
    main()
