#!/usr/bin/python3
"""Writes LibreOffice's reading of the legacy workbooks of this folder, which have no sheet list
or a sheet of a type the engine did not read as a sheet.

The workbooks are written by the record test that reads them
(tests/xls/biff/records_damaged_test.cpp, PeerReader.NoSheetFailsUnlessTheWorkbookHasNone) with
the record writer of tests/support; this script runs that test with KWS_KEEP_FIXTURES set to this
folder, so that it writes them here:

  biff5-worksheet.xls  a "Book" stream (BIFF5) that starts with a worksheet: no globals, no sheet
                       list; a number and a LABEL
  biff8-worksheet.xls  a "Workbook" stream (BIFF8) that starts with a worksheet; a number, a
                       LABELSST without a string table, a LABEL
  biff8-chartbof.xls   a BIFF8 workbook whose one sheet is listed as a chart sheet and whose BOF
                       gives the type 0x8000, holding an INDEX record, then LABEL and NUMBER records
  biff8-chartbof-two.xls  that sheet, then a worksheet with an INDEX record and one LABEL

NAME.lo: "sheets<TAB>count", then "cell<TAB>sheet<TAB>A1<TAB>text" for every cell with a text,
sheets in order, rows then columns (numbers in general form, fields escaped as xls_dump escapes
them), as LibreOffice reads the file (soffice --convert-to xlsx, then openpyxl over its output).

Run: tests/data/xls-nosheet/make_expected.py BUILD/tests/xls/biff/biff_records_tests
"""

import glob
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "xlsx"))
from fixturetools import escape, general, ref  # noqa: E402


def libreoffice_lines(path, work):
    import openpyxl

    subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                    "--convert-to", "xlsx", "--outdir", work, path], check=True, capture_output=True)
    book = openpyxl.load_workbook(os.path.join(work, os.path.basename(path)[:-4] + ".xlsx"))
    lines = ["sheets\t%d" % len(book.worksheets)]
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None or cell.value == "":
                    continue
                text = cell.value if isinstance(cell.value, str) else general(cell.value)
                lines.append("\t".join(["cell", escape(sheet.title), ref(cell.row - 1, cell.column - 1),
                                        escape(text)]))
    return lines


def main():
    env = dict(os.environ, KWS_KEEP_FIXTURES=HERE, KWS_SOURCE_DIR=os.path.join(HERE, "..", "..", ".."))
    subprocess.run([sys.argv[1], "--gtest_filter=PeerReader.NoSheetFailsUnlessTheWorkbookHasNone"], env=env,
                   check=True, capture_output=True)
    with tempfile.TemporaryDirectory() as work:
        for path in sorted(glob.glob(os.path.join(HERE, "*.xls"))):
            with open(path[:-4] + ".lo", "w", encoding="utf-8", newline="\n") as out:
                for text in libreoffice_lines(path, work):
                    out.write(text + "\n")
            print(os.path.relpath(path, HERE))


if __name__ == "__main__":
    main()
