#!/usr/bin/python3
"""Inputs aimed at the reading of damaged parts, written into a folder for search_tree (run beside
the build before, see the README's section "Round eleven"):

- docx_long_paragraph: 40 documents whose main part is one paragraph of 4 MB of words, a byte of
  its deflate data flipped near its end: the reading ends at the first fault in the junk, and the
  paragraph open there went to the sink a piece at a time already (nothing to take back);
- docx_paragraphs: 40 documents of 40,000 short paragraphs, damaged alike: the paragraph open at
  the fault is taken back;
- sheets_stray_tag: a workbook of 200 sheets of about 900 KB each (each inflated whole), a stray
  end tag in its first row: each sheet is read on to its CRC-32 at that fault and back;
- sheets_cells_twice: the same sheets, sound, each row's cells written twice (every second cell at
  a place a cell took before it: the first one asks once whether the part's bytes are sound);
- sheets_stray_tag_large, sheets_cells_twice_large: the same two workbooks with sheets of about
  1.3 MB, past the size up to which an entry is inflated whole (1 MiB): each sheet is inflated
  ahead in chunks, read on to its CRC-32 at the question and begun again (written only when named);
- sheet_asked_twice: one sound sheet inflating to 1 GB of rows of 16,384 bare cells, a stray end
  tag after its first row and, in its third, a cell at A1, the place its first cell took: the
  recovering reading asks at the stray end tag whether the part's bytes are sound, the sheet reader
  at the cell; the entry answers once (written only when named).

Usage: round11_damaged_parts.py OUT_FOLDER [INPUT...]   (default: the first four inputs)
"""
import os
import random
import struct
import sys
import zlib


def packed_entry(name, data, flip_at=None):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    packed = bytearray(c.compress(data) + c.flush())
    if flip_at is not None:
        packed[int(len(packed) * flip_at)] ^= 0x10
    return name.encode(), bytes(packed), zlib.crc32(data), len(data)


def write_zip(path, entries):
    out, directory = bytearray(), bytearray()
    for name, packed, crc, size in entries:
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, len(packed), size, len(name), 0)
        out += name + packed
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, crc, len(packed), size,
                                 len(name), 0, 0, 0, 0, 0, offset) + name
    start = len(out)
    out += directory + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory),
                                   start, 0)
    with open(path, "wb") as f:
        f.write(out)


W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
TYPES = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Override PartName="/word/document.xml" ContentType="application/'
         'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
         '<Override PartName="/xl/workbook.xml" ContentType="application/'
         'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>').encode()


def rels(target):
    return ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            'officeDocument" Target="' + target + '"/></Relationships>').encode()


def docx(path, body):
    doc = ('<w:document xmlns:w="' + W + '"><w:body>' + body + '</w:body></w:document>').encode()
    write_zip(path, [packed_entry("[Content_Types].xml", TYPES), packed_entry("_rels/.rels", rels("word/document.xml")),
                     packed_entry("word/document.xml", doc, flip_at=0.95)])


INPUTS = ["docx_long_paragraph", "docx_paragraphs", "sheets_stray_tag", "sheets_cells_twice",
          "sheets_stray_tag_large", "sheets_cells_twice_large", "sheet_asked_twice"]


def main(out, inputs):
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(110)
    words = ["word%d" % i for i in range(5000)]
    run = lambda n: "<w:r><w:t xml:space=\"preserve\">" + " ".join(rnd.choice(words) for _ in range(n)) + " </w:t></w:r>"
    for k in range(40 if "docx_long_paragraph" in inputs or "docx_paragraphs" in inputs else 0):
        long_paragraph = "<w:p>" + "".join(run(40) for _ in range(12000)) + "</w:p>"
        paragraphs = "".join("<w:p>" + run(8) + "</w:p>" for _ in range(40000))
        if "docx_long_paragraph" in inputs:
            docx(os.path.join(out, "long_paragraph_%02d.docx" % k), long_paragraph)
        if "docx_paragraphs" in inputs:
            docx(os.path.join(out, "paragraphs_%02d.docx" % k), paragraphs)
    for name, twice, rows in (("sheets_stray_tag", False, 9000), ("sheets_cells_twice", True, 9000),
                              ("sheets_stray_tag_large", False, 12000), ("sheets_cells_twice_large", True, 12000)):
        if name in inputs:
            workbook(os.path.join(out, name + ".xlsx"), twice, rows)
    if "sheet_asked_twice" in inputs:
        sheet_asked_twice(os.path.join(out, "sheet_asked_twice.xlsx"))


def sheet_asked_twice(path):
    main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    bare = b"<row>" + b"<c/>" * 16384 + b"</row>"
    pieces = [('<worksheet xmlns="' + main_ns + '"><sheetData><row r="1"><c r="A1"><v>1</v></c></row></x>'
               '<row r="2"><c r="B2"><v>2</v></c></row><row r="3"><c r="A1"><v>3</v></c></row>').encode()]
    pieces += [bare] * 16380
    pieces.append(b"</sheetData></worksheet>")
    c, crc, size, packed = zlib.compressobj(6, zlib.DEFLATED, -15), 0, 0, []
    for p in pieces:
        crc, size = zlib.crc32(p, crc), size + len(p)
        packed.append(c.compress(p))
    packed.append(c.flush())
    sheet = (b"xl/worksheets/sheet1.xml", b"".join(packed), crc, size)
    wb = ('<workbook xmlns="' + main_ns + '" xmlns:r="' + rel_ns + '"><sheets><sheet name="S1" sheetId="1" '
          'r:id="rId1"/></sheets></workbook>').encode()
    write_zip(path,
              [packed_entry("[Content_Types].xml", TYPES), packed_entry("_rels/.rels", rels("xl/workbook.xml")),
               packed_entry("xl/workbook.xml", wb),
               packed_entry("xl/_rels/workbook.xml.rels",
                            ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                             '<Relationship Id="rId1" Type="' + rel_ns + '/worksheet" Target="worksheets/sheet1.xml"/>'
                             '</Relationships>').encode()), sheet])


def workbook(path, twice, row_count):
    main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    sheets, wb_rels, entries = "", "", []
    for s in range(1, 201):
        cells = '<c r="A%d" t="inlineStr"><is><t>cell %d %d</t></is></c><c r="B%d"><v>%d</v></c>'
        times = 2 if twice else 1
        rows = "".join(('<row r="%d">' + cells * times + '</row>') % ((r,) + (r, s, r, r, r * 7919) * times)
                       for r in range(1, row_count // times))
        if not twice:
            rows = rows.replace("</row>", "</row></x>", 1)  # a stray end tag after the first row
        xml = ('<worksheet xmlns="' + main_ns + '"><sheetData>' + rows + '</sheetData></worksheet>').encode()
        entries.append(packed_entry("xl/worksheets/sheet%d.xml" % s, xml))
        sheets += '<sheet name="S%d" sheetId="%d" r:id="rId%d"/>' % (s, s, s)
        wb_rels += ('<Relationship Id="rId%d" Type="' + rel_ns + '/worksheet" Target="worksheets/sheet%d.xml"/>') % (s, s)
    wb = ('<workbook xmlns="' + main_ns + '" xmlns:r="' + rel_ns + '"><sheets>' + sheets + '</sheets></workbook>').encode()
    write_zip(path,
              [packed_entry("[Content_Types].xml", TYPES), packed_entry("_rels/.rels", rels("xl/workbook.xml")),
               packed_entry("xl/workbook.xml", wb),
               packed_entry("xl/_rels/workbook.xml.rels",
                            ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                             + wb_rels + '</Relationships>').encode())] + entries)


if __name__ == "__main__":
    unknown = [name for name in sys.argv[2:] if name not in INPUTS]
    if len(sys.argv) < 2 or unknown:
        sys.exit(__doc__ + "\nInputs: " + ", ".join(INPUTS))
    main(sys.argv[1], sys.argv[2:] or INPUTS[:4])
