#!/usr/bin/python3
"""Makes the workbook-package fixtures for sheet views, sheet formats, workbook views and the
application properties, and for each what other programs read from it (NAME.views, one object a
line, fields separated by TAB).

  xlsxwriter-views.xlsx    python3-xlsxwriter: a zoomed sheet scrolled to a top-left cell with an
                           RGB tab colour and a default row height; a plain sheet; a sheet without
                           gridlines, zoomed out, with another tab colour (the selected sheet);
                           company and manager in the application properties; two defined names
                           (so the titles of the parts list names beside the sheets)
  openpyxl-views.xlsx      python3-openpyxl: a sheet with zoom, top-left cell, tab colour, default
                           column width and row height; a second sheet (the selected one) without
                           gridlines and without row and column headings
  libreoffice-views.xlsx   openpyxl-views.xlsx saved again by LibreOffice (soffice --convert-to):
                           LibreOffice writes its own views, default sizes and application part

Lines of NAME.views (the readings of python3-openpyxl, and of xml.etree for the titles of the parts,
which openpyxl 3.0 does not read):
  sheetview  sheet, zoom (100 when the view gives none), top-left cell (A1 when none), tab colour
             (RRGGBB, empty for none), default column width (characters, general form; empty when
             the sheet gives none), default row height (points, general form; 15 when none),
             gridlines (0/1), headings (0/1)
  selected   the index of the selected sheet (the first book view's active tab)
  docpropsapp application, company, manager, titles of the parts joined by "|"

The sheetview and docpropsapp lines are also the lines xls_dump prints (without the gridlines and
headings fields); tests/data/make_dump_expected.py writes them into NAME.dump.

Run: tests/data/xlsx/make_view_fixtures.py   (rewrites the fixtures and .views files above)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
if HERE not in sys.path:
    sys.path.append(HERE)
from fixturetools import escape, general  # noqa: E402

EXTENDED_NS = "{http://schemas.openxmlformats.org/officeDocument/2006/extended-properties}"
VT_NS = "{http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes}"


def line(*fields):
    return "\t".join(escape("" if f is None else str(f)) for f in fields)


def make_xlsxwriter(path):
    import xlsxwriter

    wb = xlsxwriter.Workbook(path)
    wb.set_properties({"company": "ACME Ltd", "manager": "Jane Roe"})
    zoomed = wb.add_worksheet("Zoomed")
    zoomed.write("A1", "zoomed")
    zoomed.set_zoom(150)
    zoomed.set_top_left_cell(19, 3)  # D20
    zoomed.set_tab_color("#FF9900")
    zoomed.set_default_row(21)
    plain = wb.add_worksheet("Plain")
    plain.write("B2", 2)
    bare = wb.add_worksheet("No gridlines")
    bare.write("C3", "bare")
    bare.hide_gridlines(2)
    bare.set_zoom(75)
    bare.set_tab_color("#4F81BD")
    bare.activate()
    wb.define_name("Total", "=Plain!$B$2")
    wb.define_name("'No gridlines'!Local", "='No gridlines'!$C$3")
    wb.close()


def make_openpyxl(path):
    import openpyxl

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Framed"
    ws["A1"] = "framed"
    ws.sheet_view.zoomScale = 85
    ws.sheet_view.topLeftCell = "C10"
    ws.sheet_view.selection[0].activeCell = "C10"
    ws.sheet_view.selection[0].sqref = "C10"
    ws.sheet_properties.tabColor = "1072BA"
    ws.sheet_format.defaultColWidth = 12.5
    ws.sheet_format.defaultRowHeight = 18
    ws.sheet_format.customHeight = True
    second = wb.create_sheet("Quiet")
    second["B2"] = 7
    second.sheet_view.showGridLines = False
    second.sheet_view.showRowColHeaders = False
    wb.active = 1
    wb.save(path)


def libreoffice(src, dst):
    work = tempfile.mkdtemp(prefix="lo-views-")
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                        "--norestore", "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", work, src],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(work, os.path.basename(src)), dst)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def sheetview_fields(ws):
    """sheet, zoom, top-left cell, tab colour, default column width, default row height as
    openpyxl reads them."""
    view = ws.sheet_view
    tab = ws.sheet_properties.tabColor
    colour = tab.rgb[-6:].upper() if tab is not None and isinstance(tab.rgb, str) else ""
    fmt = ws.sheet_format
    width = general(fmt.defaultColWidth) if fmt.defaultColWidth else ""
    height = general(fmt.defaultRowHeight) if fmt.defaultRowHeight and fmt.defaultRowHeight > 0 else "15"
    return [ws.title, view.zoomScale or 100, view.topLeftCell or "A1", colour, width, height]


def docpropsapp_fields(path):
    """application, company, manager (openpyxl's ExtendedProperties) and the titles of the parts
    (xml.etree: openpyxl leaves TitlesOfParts unread); None when the package has no such part."""
    import xml.etree.ElementTree as ET

    from openpyxl.packaging.extended import ExtendedProperties
    from openpyxl.xml.functions import fromstring

    with zipfile.ZipFile(path) as z:
        name = next((n for n in z.namelist() if n.endswith("docProps/app.xml")), None)
        if name is None:
            return None
        data = z.read(name)
    props = ExtendedProperties.from_tree(fromstring(data))
    root = ET.fromstring(data)
    titles = []
    vector = root.find(EXTENDED_NS + "TitlesOfParts/" + VT_NS + "vector")
    if vector is not None:
        titles = [e.text or "" for e in vector if e.tag in (VT_NS + "lpstr", VT_NS + "lpwstr")]
    return [props.Application or "", props.Company or "", props.Manager or "", "|".join(titles)]


def sheetview_lines(path):
    """The sheetview lines xls_dump prints for the package, as openpyxl reads it."""
    import openpyxl

    wb = openpyxl.load_workbook(path)
    return [line("sheetview", *sheetview_fields(ws)) for ws in wb.worksheets]


def docpropsapp_lines(path):
    fields = docpropsapp_fields(path)
    return [line("docpropsapp", *fields)] if fields is not None else []


def write_views(path):
    import openpyxl

    wb = openpyxl.load_workbook(path)
    lines = []
    for ws in wb.worksheets:
        view = ws.sheet_view
        lines.append(line("sheetview", *sheetview_fields(ws), int(view.showGridLines is not False),
                          int(view.showRowColHeaders is not False)))
    lines.append(line("selected", wb.index(wb.active)))
    lines += docpropsapp_lines(path)
    with open(path[:-5] + ".views", "w", encoding="utf-8", newline="\n") as out:
        for text in lines:
            out.write(text + "\n")


def main():
    paths = [os.path.join(HERE, n) for n in ("xlsxwriter-views.xlsx", "openpyxl-views.xlsx", "libreoffice-views.xlsx")]
    make_xlsxwriter(paths[0])
    make_openpyxl(paths[1])
    libreoffice(paths[1], paths[2])
    for p in paths:
        write_views(p)
        print(os.path.relpath(p, HERE))


if __name__ == "__main__":
    main()
