#!/usr/bin/python3
"""Makes the metafile fixtures and what LibreOffice reads of their sizes (metafiles.sizes).

  drawing.emf, drawing.wmf   LibreOffice through python3-uno: a rectangle of 4 x 2.5 cm with a
                             text on a Calc sheet's draw page, exported by the graphic export filter
                             (the WMF with its placeable header)
  wide.emf, wide.wmf         the same with a rectangle of 12.7 x 1 cm

Lines of metafiles.sizes: file name, width, height (pixels at 96 per inch, rounded to the nearest
pixel), from the size in hundredths of a millimetre that LibreOffice's graphic provider gives
for the file (the picture's frame; what the class library's metafile object reports as well).

Run: tests/data/images/make_metafiles.py   (needs LibreOffice and python3-uno; the tests read the
files and metafiles.sizes and never start LibreOffice)
"""

import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "xlsx"))
from fixturetools import LibreOffice  # noqa: E402

DRAWINGS = {"drawing": (4000, 2500), "wide": (12700, 1000)}  # hundredths of a millimetre


def export(lo, name, size):
    from com.sun.star.awt import Point, Size

    doc = lo.new_calc()
    try:
        page = doc.Sheets.getByIndex(0).DrawPage
        rect = doc.createInstance("com.sun.star.drawing.RectangleShape")
        page.add(rect)
        rect.Position = Point(1000, 1000)
        rect.Size = Size(*size)
        rect.FillColor = 0x3060C0
        rect.String = "kwsearch"
        exporter = lo.ctx.ServiceManager.createInstanceWithContext("com.sun.star.drawing.GraphicExportFilter", lo.ctx)
        exporter.setSourceDocument(rect)
        for kind, mime in (("emf", "image/x-emf"), ("wmf", "image/x-wmf")):
            path = os.path.join(HERE, "%s.%s" % (name, kind))
            exporter.filter(lo.props(URL="file://" + path, MediaType=mime))
    finally:
        doc.close(True)


def size_of(lo, path):
    provider = lo.ctx.ServiceManager.createInstanceWithContext("com.sun.star.graphic.GraphicProvider", lo.ctx)
    graphic = provider.queryGraphic(lo.props(URL="file://" + path))
    mm = graphic.Size100thMM
    return round(mm.Width * 96 / 2540), round(mm.Height * 96 / 2540)


def main():
    work = tempfile.mkdtemp(prefix="lo-metafiles-")
    lines = []
    try:
        with LibreOffice(os.path.join(work, "profile")) as lo:
            for name, size in DRAWINGS.items():
                export(lo, name, size)
            for name in DRAWINGS:
                for kind in ("emf", "wmf"):
                    file = "%s.%s" % (name, kind)
                    w, h = size_of(lo, os.path.join(HERE, file))
                    lines.append("%s\t%d\t%d" % (file, w, h))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(os.path.join(HERE, "metafiles.sizes"), "w", encoding="utf-8", newline="\n") as out:
        for text in lines:
            out.write(text + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
