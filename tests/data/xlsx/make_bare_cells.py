#!/usr/bin/python3
"""A package whose rows hold runs of bare cells (<c/>: no reference, no style, no value), written by
hand (no program writes such rows, but any may be given them), with bare-cells.tsv: the cells as
openpyxl reads them. A bare cell takes the column after the cell before it in its row and holds
nothing; runs of them are read a run at once, so each sheet puts them where that must not show:

  runs    runs of 0, 1, 2 and 3 bare cells before valued cells without a reference (a number, an
          inline string, a str value), before a cell with a reference, at the end of a row, in rows
          without r
  long    rows of 16,000 bare cells and a number, and one of 16,383 and a number in the last column
          (XFD): the runs cross the ends of the reader's 64 KiB buffers
  past    a row of 16,384 bare cells then a number (past the last column), a row whose number is
          in XFD, a row whose run of bare cells crosses the last column, and rows after them
  again   a row given twice: its bare cells at places taken before (a cell given twice is the
          later one), and a row that comes before the one above it

Differences by design, left out of the expected list: openpyxl keeps a cell past the last column
(XFE1 and XFF4 of "past"); the model's columns end at XFD, so the first cell past it in a row is
dropped with a warning of lost content, and the rest of the row with it.

Run: tests/data/xlsx/make_bare_cells.py (python3-openpyxl)
"""

import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from fixturetools import write_tsv  # noqa: E402
from make_fixtures import expected_from_openpyxl  # noqa: E402

NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml"
B = "<c/>"


def num(v):
    return f"<c><v>{v}</v></c>"


SHEETS = [
    ("runs",
     '<row r="1"><c r="B1"><v>1</v></c>' + num(2) + B + num(3) + B * 2 + num(4) + B * 3 + num(5)
     + B * 2 + '<c r="M1"><v>6</v></c>' + B + '<c t="inlineStr"><is><t>seven</t></is></c>' + B * 3 + "</row>"
     + "<row>" + B * 3 + '<c t="str"><v>eight</v></c></row>'
     + '<row r="5">' + B + "</row><row>" + B + num(9) + "</row>"),
    ("long",
     "".join(f'<row r="{r}">' + B * 16000 + num(r) + "</row>" for r in (1, 2, 3))
     + '<row r="4">' + B * 16383 + num(4) + "</row>"),
    ("past",
     '<row r="1">' + B * 16384 + num(1) + '</row><row r="2">' + B * 16383 + num(2) + "</row>"
     + '<row r="3">' + num(3) + '</row><row r="4">' + num(4) + B * 16384 + num(5) + '</row><row r="5">' + num(6)
     + "</row>"),
    ("again",
     '<row r="1"><c r="C1"><v>1</v></c></row><row r="1">' + B * 3 + num(4) + "</row>"
     + '<row r="3"><c r="B3"><v>5</v></c></row><row r="2">' + B * 2 + num(6) + "</row>"),
]


def write_package(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   f'<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   f'<Override PartName="/xl/workbook.xml" ContentType="{CT}.sheet.main+xml"/>'
                   + "".join(f'<Override PartName="/xl/worksheets/sheet{i + 1}.xml" ContentType="{CT}.worksheet+xml"/>'
                             for i in range(len(SHEETS))) + "</Types>")
        z.writestr("_rels/.rels", f'<?xml version="1.0"?><Relationships xmlns="{RELS}"><Relationship Id="rId1" '
                                  f'Type="{DOC}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", f'<?xml version="1.0"?><workbook xmlns="{NS}" xmlns:r="{DOC}"><sheets>'
                   + "".join(f'<sheet name="{n}" sheetId="{i + 1}" r:id="rId{i + 1}"/>' for i, (n, _) in enumerate(SHEETS))
                   + "</sheets></workbook>")
        z.writestr("xl/_rels/workbook.xml.rels", f'<?xml version="1.0"?><Relationships xmlns="{RELS}">'
                   + "".join(f'<Relationship Id="rId{i + 1}" Type="{DOC}/worksheet" Target="worksheets/sheet{i + 1}.xml"/>'
                             for i in range(len(SHEETS))) + "</Relationships>")
        for i, (_, rows) in enumerate(SHEETS):
            z.writestr(f"xl/worksheets/sheet{i + 1}.xml",
                       f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{NS}"><sheetData>{rows}</sheetData></worksheet>')


def main():
    path = os.path.join(HERE, "bare-cells.xlsx")
    write_package(path)
    # past XFD: see the differences above
    write_tsv(os.path.join(HERE, "bare-cells.tsv"), [c for c in expected_from_openpyxl(path) if c[2] < 16384])


if __name__ == "__main__":
    main()
