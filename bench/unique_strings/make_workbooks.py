#!/usr/bin/python3
"""Writes workbooks whose every text cell holds a different text, the way streaming writers and
database exports write them: each cell carries its own text instead of naming an entry of a
shared-strings list. One workbook per road that adds texts one by one, at a size n or 4n rows:

  inline          t="inlineStr" cells, <is><t>text</t></is>
  rich_inline     t="inlineStr" cells of two runs, the second bold
  str             t="str" cells without formula, the text in <v>
  formula         formula cells whose cached result is the text (t="str", <f> and <v>)
  comments        one comment of its own text per cell of numbers
  shared          control: the same texts as "inline" through a shared-strings part (t="s")
  legacy_label    a BIFF8 workbook of LABEL records (the text in the cell record)
  legacy_formula  a BIFF8 workbook of FORMULA records each followed by its STRING record

Texts are 24 letters drawn from a fixed seed (the same texts at every run; two alike among
millions has the odds of 26^-24), as exports of names, codes and free text give them; a weak key
is tried by the tests with texts that differ in a few letters. The last text cell holds
"needlework" instead. Packages are written by zipfile (deflate level 6), legacy workbooks by the
compound-file writer of ../hostile/hostile.py.

  make_workbooks.py KIND ROWS OUT     ROWS: rows of 10 cells (legacy: 40 cells)
"""
import os
import random
import struct
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hostile"))
import hostile  # noqa: E402  (the compound-file writer and package skeleton)

COLS, LEGACY_COLS = 10, 40
LAST = "lastcellneedleworkaaaaaa"
COL_NAMES = [hostile.col_name(c) for c in range(max(COLS, LEGACY_COLS))]
LETTERS = bytes(97 + b % 26 for b in range(256))


class Texts:
    """The texts in order: text(i) for i = 0, 1, 2, ... (each asked for once, in order)."""

    def __init__(self, count):
        self.count, self.rng, self.buf, self.base = count, random.Random(20261213), b"", 0

    def text(self, i):
        if i == self.count - 1:
            return LAST
        k = (i - self.base) * 24
        if k + 24 > len(self.buf):
            self.base, k = i, 0
            self.buf = self.rng.randbytes(24 * 10000).translate(LETTERS)
        return self.buf[k:k + 24].decode()


def cell_xml(kind, ref, t, i):
    if kind == "inline":
        return f'<c r="{ref}" t="inlineStr"><is><t>{t}</t></is></c>'
    if kind == "rich_inline":
        return f'<c r="{ref}" t="inlineStr"><is><r><t>{t[:12]}</t></r><r><rPr><b/></rPr><t>{t[12:]}</t></r></is></c>'
    if kind == "str":
        return f'<c r="{ref}" t="str"><v>{t}</v></c>'
    if kind == "formula":
        return f'<c r="{ref}" t="str"><f>LOWER("{t}")</f><v>{t}</v></c>'
    if kind == "shared":
        return f'<c r="{ref}" t="s"><v>{i}</v></c>'
    return f'<c r="{ref}"><v>{i}</v></c>'  # comments: numbers under the notes


def sheet_rows(kind, rows):
    """The worksheet part in pieces of 1,000 rows."""
    texts = Texts(rows * COLS)
    yield f'<worksheet xmlns="{hostile.NS_MAIN}"><sheetData>'
    for start in range(0, rows, 1000):
        out = []
        for r in range(start, min(rows, start + 1000)):
            cells = "".join(cell_xml(kind, f"{COL_NAMES[c]}{r + 1}", texts.text(r * COLS + c), r * COLS + c)
                            for c in range(COLS))
            out.append(f'<row r="{r + 1}">{cells}</row>')
        yield "".join(out)
    yield "</sheetData></worksheet>"


def shared_strings(rows):
    n = rows * COLS
    texts = Texts(n)
    yield f'<sst xmlns="{hostile.NS_MAIN}" count="{n}" uniqueCount="{n}">'
    for start in range(0, n, 10000):
        yield "".join(f"<si><t>{texts.text(i)}</t></si>" for i in range(start, min(n, start + 10000)))
    yield "</sst>"


def comments(rows):
    n = rows * COLS
    texts = Texts(n)
    yield f'<comments xmlns="{hostile.NS_MAIN}"><authors><author>a</author></authors><commentList>'
    for start in range(0, n, 10000):
        yield "".join(f'<comment ref="{COL_NAMES[i % COLS]}{i // COLS + 1}" authorId="0"><text><t>{texts.text(i)}</t>'
                      "</text></comment>" for i in range(start, min(n, start + 10000)))
    yield "</commentList></comments>"


def write_package(kind, rows, out):
    rel, ct = hostile.REL, hostile.CT_SHEET
    types = [f'<Override PartName="/xl/workbook.xml" ContentType="{hostile.CT_MAIN}"/>',
             f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{ct}"/>']
    book_rels = [f'<Relationship Id="rId1" Type="{rel}worksheet" Target="worksheets/sheet1.xml"/>']
    parts = [("xl/worksheets/sheet1.xml", sheet_rows(kind, rows))]
    if kind == "shared":
        types.append(f'<Override PartName="/xl/sharedStrings.xml" ContentType="{hostile.CT_SST}"/>')
        book_rels.append(f'<Relationship Id="rId2" Type="{rel}sharedStrings" Target="sharedStrings.xml"/>')
        parts.append(("xl/sharedStrings.xml", shared_strings(rows)))
    if kind == "comments":
        types.append(f'<Override PartName="/xl/comments1.xml" ContentType="{hostile.CT_COMMENTS}"/>')
        parts.append(("xl/worksheets/_rels/sheet1.xml.rels",
                      iter([f'<Relationships xmlns="{hostile.NS_PKG}"><Relationship Id="rId1" '
                            f'Type="{rel}comments" Target="../comments1.xml"/></Relationships>']))),
        parts.append(("xl/comments1.xml", comments(rows)))
    head = [("[Content_Types].xml",
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>' + "".join(types) + "</Types>"),
            ("_rels/.rels", f'<Relationships xmlns="{hostile.NS_PKG}"><Relationship Id="rId1" '
             f'Type="{rel}officeDocument" Target="xl/workbook.xml"/></Relationships>'),
            ("xl/workbook.xml", f'<workbook xmlns="{hostile.NS_MAIN}" xmlns:r="{hostile.NS_REL}"><sheets>'
             '<sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>'),
            ("xl/_rels/workbook.xml.rels", f'<Relationships xmlns="{hostile.NS_PKG}">' + "".join(book_rels)
             + "</Relationships>")]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for name, data in head:
            z.writestr(name, data)
        for name, pieces in parts:
            with z.open(name, "w", force_zip64=True) as f:
                for piece in pieces:
                    f.write(piece.encode())


def legacy_cells(kind, rows):
    """The cell records from row 2 on (A1 holds the key cell of hostile.biff8_book)."""
    texts = Texts(rows * LEGACY_COLS)
    rec = hostile.rec
    for r in range(rows):
        for c in range(LEGACY_COLS):
            t = texts.text(r * LEGACY_COLS + c).encode("latin-1")
            if kind == "legacy_label":
                yield rec(0x0204, struct.pack("<HHHHB", r + 1, c, 0, len(t), 0) + t)
            else:
                # FORMULA: a string result (type 0, 0xFFFF in the top bytes), no flags, the tokens of
                # ="" (tStr of no characters); its STRING record follows.
                tokens = bytes([0x17, 0, 0])
                body = struct.pack("<HHH", r + 1, c, 0) + bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF])
                body += struct.pack("<HIH", 0, 0, len(tokens)) + tokens
                yield rec(0x0006, body) + rec(0x0207, struct.pack("<HB", len(t), 0) + t)


def write_legacy(kind, rows, out):
    hostile.biff8_book(out, [b"".join(legacy_cells(kind, rows))])


def main(kind, rows, out):
    rows = int(rows)
    if kind.startswith("legacy_"):
        write_legacy(kind, rows, out)
    else:
        write_package(kind, rows, out)


if __name__ == "__main__":
    main(*sys.argv[1:4])
