#!/usr/bin/python3
"""Copies of package-base.xlsx (python3-xlsxwriter, made by make_package_fixtures.py) whose shared
strings are damaged, or whose cells hold values the usual reading loses, with what openpyxl reads.

  strings-cut-deflate.xlsx  the shared-strings entry's deflate data cut in half (the entry's sizes
                            and CRC-32 those of the whole part)
  strings-crc.xlsx          the shared-strings entry's CRC-32 changed, its deflate data whole: every
                            string is there
  strings-cut-xml.xlsx      the shared-strings part cut in half, inside an item (a sound entry)
  strings-malformed.xlsx    the shared-strings part with an end tag of the root element halfway,
                            before the items that follow it: not well-formed
  cells-values.xlsx         sheet "Three" with error cells of texts that name no error the format
                            knows (#SPILL!, #FOO!, #n/a, and #CALC! cached by a formula) and formula
                            cells without a cached value (of the types n, b, e, str and none)

openpyxl refuses the damaged copies whole, so NAME.tsv of each holds openpyxl's reading of the same
copy whose part is sound, with the strings the damaged bytes no longer hold left empty: which strings
those are is Python's reading of the bytes (zlib's inflate of the cut data, the items whose end tag
stands before the cut or the stray end tag). cells-values.tsv is openpyxl's reading of the copy.

Run: tests/data/xlsx/make_string_loss_fixtures.py   (writes into tests/data/xlsx)
"""

import os
import re
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from fixturetools import write_tsv  # noqa: E402
from make_fixtures import expected_from_openpyxl  # noqa: E402
from make_package_fixtures import read_parts, write_zip  # noqa: E402

SST = "xl/sharedStrings.xml"


def deflated(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def with_strings_kept(sst, kept):
    """The part with every item after the first `kept` emptied."""
    items = re.findall(rb"<si>.*?</si>", sst, re.S)
    head = sst[:sst.index(b"<si>")]
    return head + b"".join(items[:kept]) + b"<si><t></t></si>" * (len(items) - kept) + b"</sst>"


def damaged_copy(name, parts, sst_entry, kept):
    """Writes NAME.xlsx with the shared strings entry (data, packed, crc) and NAME.tsv."""
    data, packed, crc = sst_entry
    write_zip(name + ".xlsx", [(n, data, packed, crc) if n == SST else (n, d, None, None) for n, d in parts])
    sound = name + "-sound.xlsx"
    write_zip(sound, [(n, with_strings_kept(d, kept) if n == SST else d, None, None) for n, d in parts])
    try:
        write_tsv(name + ".tsv", expected_from_openpyxl(sound))
    finally:
        os.remove(sound)
    try:
        expected_from_openpyxl(name + ".xlsx")
        print(name, "openpyxl read it: expected it to refuse the damaged part", file=sys.stderr)
    except Exception as e:  # noqa: BLE001 - what openpyxl raises is zipfile's, zlib's or the parser's
        print(name, "refused by openpyxl:", type(e).__name__, "; strings kept:", kept)


CELLS = (b'<row r="7"><c r="A7" t="e"><v>#SPILL!</v></c><c r="B7" t="e"><v>#FOO!</v></c>'
         b'<c r="C7" t="e"><v>#n/a</v></c><c r="D7" t="e"><f>SEQUENCE(0)</f><v>#CALC!</v></c>'
         b'<c r="E7" t="e"><v>#DIV/0!</v></c></row>'
         b'<row r="8"><c r="A8"><f>3+4</f></c><c r="B8" t="b"><f>1=1</f></c><c r="C8" t="e"><f>1/0</f></c>'
         b'<c r="D8" t="str"><f>"x"&amp;"y"</f></c><c r="E8" t="n"><f>2*5</f><v></v></c>'
         b'<c r="F8"><f>6*7</f><v>42</v></c></row>')


def main():
    os.chdir(HERE)
    parts = read_parts("package-base.xlsx")
    sst = dict(parts)[SST]
    half = len(sst) // 2

    packed = deflated(sst)
    cut = packed[:len(packed) // 2]
    damaged_copy("strings-cut-deflate", parts, (sst, cut, zlib.crc32(sst)),
                 zlib.decompressobj(-15).decompress(cut).count(b"</si>"))

    damaged_copy("strings-crc", parts, (sst, packed, zlib.crc32(sst) ^ 1), sst.count(b"</si>"))

    damaged_copy("strings-cut-xml", parts, (sst[:half], None, None), sst[:half].count(b"</si>"))

    at = sst.index(b"<si>", half)
    damaged_copy("strings-malformed", parts, (sst[:at] + b"</sst>" + sst[at:], None, None),
                 sst[:at].count(b"</si>"))

    sheet3 = "xl/worksheets/sheet3.xml"
    values = [(n, d.replace(b"</sheetData>", CELLS + b"</sheetData>") if n == sheet3 else d, None, None)
              for n, d in parts]
    assert dict(parts)[sheet3].count(b"</sheetData>") == 1
    write_zip("cells-values.xlsx", values)
    write_tsv("cells-values.tsv", expected_from_openpyxl("cells-values.xlsx"))


if __name__ == "__main__":
    main()
