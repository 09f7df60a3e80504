#!/usr/bin/python3
"""Makes drawing-hues.xlsx and LibreOffice's reading of its shape fills (drawing-hues.lo).

drawing-hues.xlsx is written here by hand: one sheet "Hues" whose drawing holds rectangles filled
with colours that need the hue, saturation and luminance transforms of DrawingML to resolve:
a:srgbClr with a:hueOff by 120 and 240 degrees, a:hue, a:hueMod, a:satMod and a:lumMod, and
a:hslClr at 120 and 240 degrees, also with a:hueOff. Each shape's name (xdr:cNvPr name) says
what it holds. LibreOffice loads the file and writes one line per shape:

    shape <TAB> name <TAB> RRGGBB

RRGGBB being the fill colour LibreOffice resolved for the shape (the fill of the shape's graphic
style in LibreOffice's flat OpenDocument conversion of the workbook).

Run: /usr/bin/python3 tests/data/xlsx/make_hue_shapes.py   (needs LibreOffice; the tests only read
the files)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

XLSX = os.path.join(HERE, "drawing-hues.xlsx")
ORACLE = os.path.join(HERE, "drawing-hues.lo")

# (shape name, the colour element inside a:solidFill)
SHAPES = [
    ("red hueOff 120", '<a:srgbClr val="FF0000"><a:hueOff val="7200000"/></a:srgbClr>'),
    ("red hueOff 240", '<a:srgbClr val="FF0000"><a:hueOff val="14400000"/></a:srgbClr>'),
    ("orange hueOff 120", '<a:srgbClr val="FF8000"><a:hueOff val="7200000"/></a:srgbClr>'),
    ("red hue 240", '<a:srgbClr val="FF0000"><a:hue val="14400000"/></a:srgbClr>'),
    ("green hueMod 200", '<a:srgbClr val="00FF00"><a:hueMod val="200000"/></a:srgbClr>'),
    ("blue satMod 50", '<a:srgbClr val="0000FF"><a:satMod val="50000"/></a:srgbClr>'),
    ("red lumMod 50", '<a:srgbClr val="FF0000"><a:lumMod val="50000"/></a:srgbClr>'),
    ("hsl 120", '<a:hslClr hue="7200000" sat="100000" lum="50000"/>'),
    ("hsl 240", '<a:hslClr hue="14400000" sat="100000" lum="50000"/>'),
    ("hsl 0 hueOff 120", '<a:hslClr hue="0" sat="100000" lum="50000"><a:hueOff val="7200000"/></a:hslClr>'),
]

NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PR = "http://schemas.openxmlformats.org/package/2006/relationships"
NS_XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"


def marker(name, col, row):
    return ("<xdr:%s><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>"
            "<xdr:rowOff>0</xdr:rowOff></xdr:%s>" % (name, col, row, name))


def drawing():
    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
           '<xdr:wsDr xmlns:xdr="%s" xmlns:a="%s">' % (NS_XDR, NS_A)]
    for i, (name, colour) in enumerate(SHAPES):
        col, row = 1 + (i % 2) * 3, 1 + (i // 2) * 4
        out.append('<xdr:twoCellAnchor>%s%s<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="%d" name="%s"/><xdr:cNvSpPr/>'
                   '</xdr:nvSpPr><xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="1828800" cy="571500"/>'
                   '</a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill>%s</a:solidFill>'
                   '</xdr:spPr></xdr:sp><xdr:clientData/></xdr:twoCellAnchor>'
                   % (marker("from", col, row), marker("to", col + 2, row + 3), i + 2, name, colour))
    out.append("</xdr:wsDr>")
    return "".join(out)


PARTS = [
    ("[Content_Types].xml",
     '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
     '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
     '<Default Extension="xml" ContentType="application/xml"/>'
     '<Override PartName="/xl/workbook.xml" '
     'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
     '<Override PartName="/xl/worksheets/sheet1.xml" '
     'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
     '<Override PartName="/xl/drawings/drawing1.xml" '
     'ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>'
     '</Types>'),
    ("_rels/.rels",
     '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="%s">'
     '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (NS_PR, NS_R)),
    ("xl/workbook.xml",
     '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook xmlns="%s" xmlns:r="%s">'
     '<sheets><sheet name="Hues" sheetId="1" r:id="rId1"/></sheets></workbook>' % (NS_MAIN, NS_R)),
    ("xl/_rels/workbook.xml.rels",
     '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="%s">'
     '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/></Relationships>' % (NS_PR, NS_R)),
    ("xl/worksheets/sheet1.xml",
     '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="%s" xmlns:r="%s">'
     '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>hues</t></is></c></row></sheetData>'
     '<drawing r:id="rId1"/></worksheet>' % (NS_MAIN, NS_R)),
    ("xl/worksheets/_rels/sheet1.xml.rels",
     '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="%s">'
     '<Relationship Id="rId1" Type="%s/drawing" Target="../drawings/drawing1.xml"/></Relationships>'
     % (NS_PR, NS_R)),
    ("xl/drawings/drawing1.xml", None),
]


def write():
    with zipfile.ZipFile(XLSX, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in PARTS:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, (text if text is not None else drawing()).encode("utf-8"))


def read_with_libreoffice():
    """LibreOffice converts the workbook to a flat OpenDocument spreadsheet; each shape's fill is
    the draw:fill-color of its graphic style there."""
    import xml.etree.ElementTree as ET

    draw = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
    style = "{urn:oasis:names:tc:opendocument:xmlns:style:1.0}"
    work = tempfile.mkdtemp(prefix="kws-hue-shapes-")
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                        "--norestore", "--convert-to", "fods", "--outdir", work, XLSX],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
        tree = ET.parse(os.path.join(work, "drawing-hues.fods"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    fills = {}
    for st in tree.iter(style + "style"):
        props = st.find(style + "graphic-properties")
        if props is not None and props.get(draw + "fill-color"):
            fills[st.get(style + "name")] = props.get(draw + "fill-color")
    names = {n for n, _ in SHAPES}
    lines = []
    for e in tree.iter(draw + "custom-shape"):
        if e.get(draw + "name") in names:
            lines.append("shape\t%s\t%s" % (e.get(draw + "name"), fills[e.get(draw + "style-name")][1:].upper()))
    return lines


if __name__ == "__main__":
    write()
    lines = read_with_libreoffice()
    if len(lines) != len(SHAPES):
        sys.exit("LibreOffice read %d shapes, the file holds %d" % (len(lines), len(SHAPES)))
    with open(ORACLE, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(l + "\n" for l in lines))
    print("\n".join(lines))
