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
- no-types-half.xlsx: python3-openpyxl writes "Sheet" with A1:A40 ("row 1" ...); the script drops
  [Content_Types].xml (the workbook is then found through its relationships), ends the sheet part
  with a row closed by a wrong end tag after row 21 (the rows before it kept, the fault told) and
  points the zip directory's record of docProps/app.xml past the end of the file (that entry left
  out, the others read).
- no-types-half.docx: tests/data/office/sample.docx without [Content_Types].xml (its main part
  found through _rels/.rels), its main part closed by a wrong end tag halfway.
- half-ended.pdf: a PDF of 40 objects, every other one opening a dictionary and an array that
  nothing closes (no "endobj"), for the count of objects made before poppler reads a file.

Run: /usr/bin/python3 tests/data/fuzz-seeds/make_seeds.py (needs python3-openpyxl). Writes them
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


def set_directory_offset(data, name, offset):
    """The zip's bytes with the local-header offset of NAME's directory record set to OFFSET."""
    end = data.rfind(b"PK\x05\x06")
    count, size, at = struct.unpack_from("<HII", data, end + 10)
    data = bytearray(data)
    for _ in range(count):
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, at + 28)
        if bytes(data[at + 46:at + 46 + name_len]) == name.encode():
            struct.pack_into("<I", data, at + 42, offset)
        at += 46 + name_len + extra_len + comment_len
    return bytes(data)


def half_formed(text, close):
    """TEXT with the element CLOSE ends halfway closed by a wrong end tag and the rest cut."""
    ends = [m.end() for m in re.finditer(re.escape(close), text)]
    assert len(ends) > 2, close
    return text[:ends[len(ends) // 2]] + "<wrong>a</nothere>"


def no_types_half_xlsx(path):
    wb = Workbook()
    ws = wb.active
    for r in range(1, 41):
        ws.cell(row=r, column=1, value=f"row {r}")
    written = io.BytesIO()
    wb.save(written)
    out_bytes = io.BytesIO()
    copy_without_types(written, out_bytes, "xl/worksheets/sheet1.xml", "</row>")
    data = out_bytes.getvalue()
    with open(path, "wb") as f:
        f.write(set_directory_offset(data, "docProps/app.xml", len(data) + 1000))


def copy_without_types(source, target, part, end_tag):
    """Copies the package `source` to `target` without its content types, `part` made not
    well-formed halfway (see half_formed)."""
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
        for info in src.infolist():
            if info.filename == "[Content_Types].xml":
                continue
            data = src.read(info)
            if info.filename == part:
                data = half_formed(data.decode("utf-8"), end_tag).encode("utf-8")
            out.writestr(info.filename, data)


def no_types_half_docx(source, path):
    copy_without_types(source, path, "word/document.xml", "</w:p>")


def half_ended_pdf(path):
    with open(path, "wb") as f:
        f.write(b"%PDF-1.4\n")
        for i in range(1, 41):
            if i % 2:
                f.write(b"%d 0 obj\n<< /Type /Page /Contents [ /Filler 12345678 \n" % i)
            else:
                f.write(b"%d 0 obj\n<< /Length 8 >>\nstream\nobj endo\nendstream\nendobj\n" % i)


def main():
    shared_not_compiled(os.path.join(HERE, "shared-not-compiled.xlsx"))
    cut_short(os.path.join(HERE, "..", "office", "sample.docx"), os.path.join(HERE, "cut-short.docx"))
    no_types_half_xlsx(os.path.join(HERE, "no-types-half.xlsx"))
    no_types_half_docx(os.path.join(HERE, "..", "office", "sample.docx"), os.path.join(HERE, "no-types-half.docx"))
    half_ended_pdf(os.path.join(HERE, "half-ended.pdf"))


if __name__ == "__main__":
    main()
