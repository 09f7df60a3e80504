#!/usr/bin/python3
"""A package whose drawing objects carry click links, with NAME.links: per drawing object with a
link, the sheet, the object's id and name (xdr:cNvPr) and the target of the relationship its
a:hlinkClick names, as openpyxl reads them (its SpreadsheetDrawing tree of the drawing part and its
RelationshipList of the drawing's relationships part, targets as written).

  xlsxwriter-links.xlsx   xlsxwriter: on sheet "Links" a picture linked to a URL (with "&" and a
                          tooltip), a picture linked to a place in the workbook (internal:, written
                          "#Other!A1"), a picture without a link, and a text box linked to a URL

Run: tests/data/xlsx/make_link_fixtures.py
"""

import io
import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from fixturetools import escape  # noqa: E402
from make_fixtures import png_bytes  # noqa: E402


def make_xlsxwriter_links(path):
    import xlsxwriter

    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Links")
    wb.add_worksheet("Other")
    ws.insert_image("B2", "red.png", {"image_data": io.BytesIO(png_bytes(12, 12, (200, 40, 40))),
                                      "url": "https://example.com/picture?a=1&b=2", "tip": "A tip"})
    ws.insert_image("E2", "green.png", {"image_data": io.BytesIO(png_bytes(12, 12, (40, 200, 40))),
                                        "url": "internal:Other!A1"})
    ws.insert_image("H2", "blue.png", {"image_data": io.BytesIO(png_bytes(12, 12, (40, 40, 200)))})
    ws.insert_textbox("B10", "Linked box", {"url": "https://example.com/box"})
    wb.close()


def links_from_openpyxl(path):
    from openpyxl.drawing.spreadsheet_drawing import SpreadsheetDrawing
    from openpyxl.packaging.relationship import RelationshipList, get_dependents, get_rels_path
    from openpyxl.reader.excel import ExcelReader
    from openpyxl.xml.functions import fromstring

    reader = ExcelReader(path)
    reader.read_manifest()
    reader.read_workbook()
    archive = reader.archive
    lines = []
    for sheet, rel in reader.parser.find_sheets():
        sheet_rels = get_rels_path(rel.target)
        if sheet_rels not in archive.namelist():
            continue
        for dep in get_dependents(archive, sheet_rels).Relationship:
            if not dep.Type.endswith("/drawing"):
                continue
            drawing = SpreadsheetDrawing.from_tree(fromstring(archive.read(dep.target)))
            rels_path = get_rels_path(dep.target)
            targets = {}
            if rels_path in archive.namelist():
                for r in RelationshipList.from_tree(fromstring(archive.read(rels_path))).Relationship:
                    targets[r.Id] = r.Target
            for anchor in drawing.twoCellAnchor + drawing.oneCellAnchor + drawing.absoluteAnchor:
                for obj, nv in ((anchor.pic, "nvPicPr"), (anchor.sp, "nvSpPr")):
                    if obj is None:
                        continue
                    pr = getattr(obj, nv).cNvPr
                    if pr.hlinkClick is not None:
                        lines.append([sheet.name, pr.id, pr.name, targets[pr.hlinkClick.id]])
    return lines


def main():
    os.chdir(HERE)
    make_xlsxwriter_links("xlsxwriter-links.xlsx")
    with open("xlsxwriter-links.links", "w", encoding="utf-8", newline="\n") as out:
        for line in links_from_openpyxl("xlsxwriter-links.xlsx"):
            out.write("\t".join(escape(str(x)) for x in line) + "\n")


if __name__ == "__main__":
    main()
