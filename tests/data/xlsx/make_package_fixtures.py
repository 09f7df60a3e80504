#!/usr/bin/python3
"""Packages whose parts are not all there or not all sound, with what openpyxl reads from them.

A sound base workbook of three sheets is written by python3-xlsxwriter (package-base.xlsx); the
others are made from its parts by this script's own zip writer:

  package-macrosheet.xlsx     the base plus an Excel 4 macro sheet (xl/macrosheets/sheet1.xml, the
                              office vendor's xlMacrosheet relationship, worksheet content under
                              xm:macrosheet), listed between the base's sheets
  package-missing-parts.xlsx  the base whose workbook names a connections part, and without the
                              application-properties part the package names: neither is in the
                              archive
  package-bad-crc.xlsx        the base whose second sheet's entry records a wrong CRC-32
  package-bad-deflate.xlsx    the base whose second sheet's deflate data is damaged halfway through
                              (a block of the reserved type after the first half of the sheet)

NAME.tsv holds the cells openpyxl reads (make_fixtures.py's reading) for the base, the macro-sheet
and the missing-parts packages; openpyxl refuses the two damaged ones whole, so their test compares
with the base's reading: every cell of the sound sheets, and the damaged sheet's cells up to the
damage.

Run: tests/data/xlsx/make_package_fixtures.py   (writes into tests/data/xlsx)
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from fixturetools import write_tsv  # noqa: E402
from make_fixtures import expected_from_openpyxl  # noqa: E402

MACRO_REL = "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet"
MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
XM_NS = "http://schemas.microsoft.com/office/excel/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def make_base(path):
    import xlsxwriter

    wb = xlsxwriter.Workbook(path)
    one = wb.add_worksheet("One")
    for r in range(12):
        one.write_string(r, 0, "first sheet row %d" % (r + 1))
        one.write_number(r, 1, r * 1.5)
    two = wb.add_worksheet("Two")
    for r in range(600):
        two.write_string(r, 0, "second sheet text %d" % (r + 1))
        two.write_number(r, 1, r + 0.25)
        two.write_string(r, 2, "needle%d" % r if r % 100 == 0 else "hay %d" % r)
    three = wb.add_worksheet("Three")
    for r in range(5):
        three.write_string(r, 0, "third sheet keyword %d" % r)
    wb.close()


def read_parts(path):
    import zipfile

    with zipfile.ZipFile(path) as z:
        return [(i.filename, z.read(i.filename)) for i in z.infolist()]


def write_zip(path, entries):
    """entries: (name, data, packed or None, crc or None): deflated data unless `packed` is given
    (the raw deflate bytes to store), with the data's CRC-32 unless `crc` is given."""
    local, central = bytearray(), bytearray()
    for name, data, packed, crc in entries:
        if packed is None:
            c = zlib.compressobj(6, zlib.DEFLATED, -15)
            packed = c.compress(data) + c.flush()
        if crc is None:
            crc = zlib.crc32(data)
        raw = name.encode("utf-8")
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(packed), len(data),
                             len(raw), 0) + raw + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(packed),
                               len(data), len(raw), 0, 0, 0, 0, 0, offset) + raw
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(local), 0)
    with open(path, "wb") as out:
        out.write(bytes(local) + bytes(central) + end)


def edited(parts, edits, drop=(), add=()):
    """The parts with `edits` ({name: (old bytes, new bytes)}) made, `drop` left out, `add` added."""
    out = []
    for n, d in parts:
        if n in drop:
            continue
        if n in edits:
            d = d.replace(*edits[n])
        out.append((n, d))
    return out + list(add)


def relationship(rid, rtype, target):
    return ('<Relationship Id="%s" Type="%s" Target="%s"/></Relationships>' % (rid, rtype, target)).encode()


def with_macro_sheet(parts):
    macro = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<xm:macrosheet xmlns="%s" xmlns:r="%s" xmlns:xm="%s"><dimension ref="A1:B3"/><sheetViews>'
             '<sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/><sheetData>'
             '<row r="1"><c r="A1" t="inlineStr"><is><t>Auto_Open</t></is></c></row>'
             '<row r="2"><c r="A2" t="str"><f>ALERT("macro keyword")</f><v>TRUE</v></c>'
             '<c r="B2"><v>42</v></c></row>'
             '<row r="3"><c r="A3" t="str"><f>RETURN()</f><v>macro end</v></c></row>'
             '</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" '
             'footer="0.3"/></xm:macrosheet>' % (MAIN_NS, REL_NS, XM_NS)).encode()
    return edited(parts, {
        "xl/workbook.xml": (b'<sheet name="Two"',
                            b'<sheet name="Macro1" sheetId="9" r:id="rIdMacro1"/><sheet name="Two"'),
        "xl/_rels/workbook.xml.rels": (b"</Relationships>",
                                       relationship("rIdMacro1", MACRO_REL, "macrosheets/sheet1.xml")),
        "[Content_Types].xml": (b"</Types>",
                                b'<Override PartName="/xl/macrosheets/sheet1.xml" '
                                b'ContentType="application/vnd.ms-excel.macrosheet+xml"/></Types>'),
    }, add=[("xl/macrosheets/sheet1.xml", macro)])


def with_missing_parts(parts):
    """The package's relationships still name the application properties."""
    return edited(parts, {
        "xl/_rels/workbook.xml.rels": (b"</Relationships>",
                                       relationship("rIdConn", REL_NS + "/connections", "connections.xml")),
    }, drop=["docProps/app.xml"])


def damaged_deflate(data):
    """The first half of `data` deflated and flushed, then a final block of the reserved type."""
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data[:len(data) // 2]) + c.flush(zlib.Z_SYNC_FLUSH) + b"\x07"


def main():
    os.chdir(HERE)
    make_base("package-base.xlsx")
    parts = read_parts("package-base.xlsx")
    sheet2 = "xl/worksheets/sheet2.xml"
    plain = [(n, d, None, None) for n, d in parts]
    write_zip("package-macrosheet.xlsx", [(n, d, None, None) for n, d in with_macro_sheet(parts)])
    write_zip("package-missing-parts.xlsx", [(n, d, None, None) for n, d in with_missing_parts(parts)])
    write_zip("package-bad-crc.xlsx",
              [(n, d, p, (zlib.crc32(d) ^ 0x5A5A5A5A) if n == sheet2 else c) for n, d, p, c in plain])
    write_zip("package-bad-deflate.xlsx",
              [(n, d, damaged_deflate(d) if n == sheet2 else p, c) for n, d, p, c in plain])
    for name in ["package-base.xlsx", "package-macrosheet.xlsx", "package-missing-parts.xlsx"]:
        write_tsv(name[:-5] + ".tsv", expected_from_openpyxl(name))
    for name in ["package-bad-crc.xlsx", "package-bad-deflate.xlsx"]:
        try:
            expected_from_openpyxl(name)
            print(name, "openpyxl read it: expected it to refuse the damaged sheet", file=sys.stderr)
        except Exception as e:  # noqa: BLE001 - what openpyxl raises is zipfile's or zlib's
            print(name, "refused by openpyxl:", type(e).__name__, e)


if __name__ == "__main__":
    main()
