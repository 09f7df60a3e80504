#!/usr/bin/python3
"""Makes the seeds that lead the fuzz targets (tests/fuzz) into paths no other fixture reaches.

- shared-not-compiled.xlsx: python3-openpyxl writes sheet "Sheet" with the table Table1 over
  A1:A3 (column "Qty": 2, 3) and D6 = SUM(Table1[Qty])+A1, D7 = SUM(Table1[Qty])+A2; the script
  then turns D6:D7 into one shared formula (D6 its master, D7 a follower), as Excel writes a
  filled column, and gives both the cached value 5. The table is read after the sheet's cells, so
  the master's name of it cannot be compiled while the cells load: the follower is told lost.
  openpyxl reads the file back and gives D7 the master's formula moved down a row.
- cut-short.docx: tests/data/office/sample.docx up to the start of its zip directory, as a copy
  stopped before its end leaves it: read by the entries' local headers, with what the package
  names and the archive lacks told.

Run: /usr/bin/python3 tests/data/fuzz-seeds/make_seeds.py (needs python3-openpyxl). Writes both
beside this script.
"""
import io
import os
import re
import struct
import zipfile

from openpyxl import Workbook, load_workbook
from openpyxl.worksheet.table import Table

HERE = os.path.dirname(os.path.abspath(__file__))


def shared_not_compiled(path):
    wb = Workbook()
    ws = wb.active
    ws["A1"], ws["A2"], ws["A3"] = "Qty", 2, 3
    ws["D6"] = "=SUM(Table1[Qty])+A1"
    ws["D7"] = "=SUM(Table1[Qty])+A2"
    ws.add_table(Table(displayName="Table1", ref="A1:A3"))
    written = io.BytesIO()
    wb.save(written)
    with zipfile.ZipFile(written) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for info in src.infolist():
            data = src.read(info)
            if info.filename == "xl/worksheets/sheet1.xml":
                text = data.decode("utf-8")
                master = re.compile(r'<c r="D6"><f>SUM\(Table1\[Qty\]\)\+A1</f><v\s*/?>(</v>)?</c>')
                follower = re.compile(r'<c r="D7"><f>SUM\(Table1\[Qty\]\)\+A2</f><v\s*/?>(</v>)?</c>')
                assert master.search(text) and follower.search(text), text
                text = master.sub('<c r="D6"><f t="shared" ref="D6:D7" si="0">SUM(Table1[Qty])+A1</f>'
                                  "<v>5</v></c>", text)
                text = follower.sub('<c r="D7"><f t="shared" si="0"/><v>5</v></c>', text)
                data = text.encode("utf-8")
            out.writestr(info.filename, data)
    back = load_workbook(path)["Sheet"]
    assert back["D6"].value == "=SUM(Table1[Qty])+A1", back["D6"].value
    assert back["D7"].value == "=SUM(Table1[Qty])+A2", back["D7"].value


def cut_short(source, path):
    with open(source, "rb") as f:
        data = f.read()
    end = data.rfind(b"PK\x05\x06")
    directory = struct.unpack_from("<I", data, end + 16)[0]
    with open(path, "wb") as f:
        f.write(data[:directory])


def main():
    shared_not_compiled(os.path.join(HERE, "shared-not-compiled.xlsx"))
    cut_short(os.path.join(HERE, "..", "office", "sample.docx"), os.path.join(HERE, "cut-short.docx"))


if __name__ == "__main__":
    main()
