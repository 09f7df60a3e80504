#!/usr/bin/python3
"""python3-xlrd's reading of a legacy workbook, for the record tests that hold the engine's reading
of a fixture they wrote against it.

Prints "sheets<TAB>N", then "cell<TAB>sheet<TAB>A1<TAB>text" for every cell that is neither empty
nor blank (sheets in order, rows then columns), the text as the engine gives it
(tests/data/xls/make_fixtures.py's xlrd_cells: numbers in general form, characters below 32 but
LF and CR left out of texts), fields escaped as xls_dump escapes them. When xlrd cannot read the
file: "error<TAB>" and the type of its exception.

Run: xlrd_cells.py FILE
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
DATA = os.path.join(HERE, "..", "..", "data")
sys.path.insert(0, os.path.join(DATA, "xlsx"))
sys.path.insert(0, os.path.join(DATA, "xls"))
from fixturetools import escape, ref  # noqa: E402
from make_fixtures import xlrd_cells  # noqa: E402


def main():
    import xlrd

    try:
        book = xlrd.open_workbook(sys.argv[1], logfile=open(os.devnull, "w"))
        cells = list(xlrd_cells(book))
    except Exception as e:  # xlrd's own errors and the asserts it fails on damaged files
        print("error\t" + type(e).__name__)
        return
    print("sheets\t%d" % book.nsheets)
    for sheet, row, col, _, text in cells:
        print("\t".join(["cell", escape(sheet), ref(row, col), escape(text)]))


if __name__ == "__main__":
    main()
