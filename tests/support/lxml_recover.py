#!/usr/bin/python3
"""What libxml2's recovering parse (lxml, recover=True) reads of one part of a package, the oracle
of the tests of damaged copies whose XML is not well-formed (tests/office, tests/xls/realfiles).

  lxml_recover.py PACKAGE PART words     the words of the Word text: each w:t's text joined per
                                         paragraph (w:p), outside deleted and moved text and text
                                         boxes, split at white space and at tabs and breaks (w:tab,
                                         w:br, w:cr, w:ptab); one a line
  lxml_recover.py PACKAGE PART texts     the text of every w:t, wherever it stands; one a line
  lxml_recover.py PACKAGE PART cells     the reference (r) of every cell (c) of a sheet; one a line
  lxml_recover.py PACKAGE PART strings   the text of every shared string (si: its t elements
                                         joined, phonetic runs left out); one a line, escaped
  lxml_recover.py PACKAGE PART drawing   the relationship Id of the drawing of a chart sheet

A part whose CRC-32 does not match is read as its data inflates.

Needs python3-lxml.
"""

import struct
import sys
import zipfile
import zlib

from lxml import etree

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
S = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"


def words(root):
    out = []
    for p in root.iter(W + "p"):
        text = []
        for t in p.iter(W + "t", W + "tab", W + "br", W + "cr", W + "ptab"):
            ancestor = t.getparent()
            own = True
            while ancestor is not None and ancestor is not p:
                if ancestor.tag in (W + "p", W + "del", W + "moveFrom", W + "txbxContent"):
                    own = False
                    break
                ancestor = ancestor.getparent()
            if own:
                text.append((t.text or "") if t.tag == W + "t" else " ")
        out.extend("".join(text).split())
    return out


def strings(root):
    out = []
    for si in root.iter(S + "si"):
        text = "".join(t.text or "" for t in si.iter(S + "t") if t.getparent().tag != S + "rPh")
        out.append(text.replace("\\", "\\\\").replace("\n", "\\n"))
    return out


def main():
    package, part, mode = sys.argv[1:4]
    with zipfile.ZipFile(package) as z:
        try:
            data = z.read(part)
        except zipfile.BadZipFile:
            # A CRC-32 that does not match: the bytes the part's data inflates to, as they are.
            info = z.getinfo(part)
            with open(package, "rb") as f:
                f.seek(info.header_offset + 26)
                name_len, extra_len = struct.unpack("<HH", f.read(4))
                f.seek(info.header_offset + 30 + name_len + extra_len)
                packed = f.read(info.compress_size)
            data = zlib.decompressobj(-15).decompress(packed) if info.compress_type == 8 else packed
    root = etree.fromstring(data, etree.XMLParser(recover=True, huge_tree=True))
    if mode == "words":
        lines = words(root)
    elif mode == "texts":
        lines = [(t.text or "").replace("\n", " ") for t in root.iter(W + "t")]
    elif mode == "cells":
        lines = [c.get("r") for c in root.iter(S + "c")]
    elif mode == "strings":
        lines = strings(root)
    elif mode == "drawing":
        lines = [d.get(R + "id") for d in root.iter(S + "drawing")]
    else:
        raise SystemExit("unknown mode " + mode)
    sys.stdout.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main()
