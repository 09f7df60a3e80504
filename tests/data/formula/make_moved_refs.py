#!/usr/bin/python3
"""Makes the fixtures of references that move with their cell, with what LibreOffice and xlrd read.

  shared-3d-external.xlsx  a package as the spreadsheet application writes shared formulas (a
                          master <f t="shared" ref=.. si=..> and followers <f t="shared" si=../>),
                          written here byte by byte since neither LibreOffice nor Gnumeric writes
                          shared formulas to packages. Sheet "S": SUM(Other:Third!B2) shared over
                          A1:B1; [1]Data!A1+A1 (a reference into another book) shared over A2:B3;
                          Other!A1+Other!$B$1+SUM(Other!A1:B2) shared over A5:A6;
                          SUM(Other:Third!A1:B2) shared over C5:D5. (LibreOffice does not read a
                          sheet range quoted whole, 'Other:My Sheet'!B2, so the sheets have
                          names without blanks.)

  libreoffice-rules-3d.xls  LibreOffice's BIFF8 of an openpyxl package with rules whose formulas
                          name another sheet: a custom validation S!B3>0 on D3:D6 of sheet "Main"
                          and a conditional format S!B3>1 on F11:F14 (LibreOffice stores the
                          references as relative 3-D locations counted from the rule's first cell).

  gnumeric-biff7-arrays.xls  ssconvert (Gnumeric_Excel:excel_biff7) of an xlsxwriter package with
                          array constants: SUM({1,2;3,4}), {1,2,3} in a function, a column of
                          strings and a single value.

  libreoffice-builtin-names.xls, gnumeric-builtin-names.xls  BIFF8 files with the built-in names
                          of macros and other built-in codes (Auto_Open, Auto_Close,
                          Auto_Activate, Auto_Deactivate, Recorder, Data_Form) next to Print_Area.

  libreoffice-sheet-ranges.xlsx  LibreOffice's own package of formulas over sheet ranges whose
                          sheet names need quotes: it quotes each name apart
                          (Other:'My Sheet'!B2:C3, 'My Sheet':Third!..., 'My Sheet':'Last One'!...),
                          in cell formulas and in the defined names Across and Back.

  openpyxl-broken-names.xlsx  openpyxl's package with defined names whose text is no formula
                          (Plus "1+", Close "1)", Open "(1") next to sound ones (Good "(1)",
                          Cell Data!$A$1).

  *.peers                 the readings of the other programs, one line a formula, rule or name in
                          xls_dump's form: "lo" lines from LibreOffice's own reading (soffice
                          stores the file as .xlsx, openpyxl reads its formulas, rules, defined
                          names and external books), "xlrd" lines from xlrd 1.2's name_obj_list.

Writers (Debian packages): python3-openpyxl and python3-xlsxwriter for the sources, LibreOffice
Calc through python3-uno (../xlsx/fixturetools.py), Gnumeric's ssconvert.

Run: tests/data/formula/make_moved_refs.py
"""

import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "xlsx"))
sys.path.insert(0, HERE)
from fixturetools import LibreOffice  # noqa: E402
from make_fixtures import peer_lines  # noqa: E402

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml"


def sheet_xml(rows):
    """rows: {row number: [(ref, inner xml of <c>), ...]}"""
    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>', "<worksheet %s><sheetData>" % NS]
    for r in sorted(rows):
        out.append('<row r="%d">' % r)
        for ref, inner in rows[r]:
            out.append('<c r="%s">%s</c>' % (ref, inner))
        out.append("</row>")
    out.append("</sheetData></worksheet>")
    return "".join(out)


def numbers(values):
    rows = {}
    for ref, v in values:
        rows.setdefault(int(ref[1:]), []).append((ref, "<v>%s</v>" % v))
    return rows


def make_shared_package(path):
    master = lambda ref, si, f: '<f t="shared" ref="%s" si="%d">%s</f><v>0</v>' % (ref, si, f)
    follower = lambda si: '<f t="shared" si="%d"/><v>0</v>' % si
    s = {
        1: [("A1", master("A1:B1", 0, "SUM(Other:Third!B2)")), ("B1", follower(0))],
        2: [("A2", master("A2:B3", 1, "[1]Data!A1+A1")), ("B2", follower(1))],
        3: [("A3", follower(1)), ("B3", follower(1))],
        5: [("A5", master("A5:A6", 2, "Other!A1+Other!$B$1+SUM(Other!A1:B2)")),
            ("C5", master("C5:D5", 3, "SUM(Other:Third!A1:B2)")), ("D5", follower(3))],
        6: [("A6", follower(2))],
    }
    values = [("%s%d" % (c, r), r * 10 + i) for r in range(1, 5) for i, c in enumerate("ABC")]
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="%s.sheet.main+xml"/>' % CT +
            "".join('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="%s.worksheet+xml"/>' % (i, CT)
                    for i in (1, 2, 3)) +
            '<Override PartName="/xl/externalLinks/externalLink1.xml" ContentType="%s.externalLink+xml"/>' % CT +
            "</Types>",
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % REL,
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook %s><sheets>' % NS +
            '<sheet name="S" sheetId="1" r:id="rId1"/><sheet name="Other" sheetId="2" r:id="rId2"/>'
            '<sheet name="Third" sheetId="3" r:id="rId3"/></sheets>'
            '<externalReferences><externalReference r:id="rId4"/></externalReferences></workbook>',
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
            "".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>' % (i, REL, i)
                    for i in (1, 2, 3)) +
            '<Relationship Id="rId4" Type="%s/externalLink" Target="externalLinks/externalLink1.xml"/>' % REL +
            "</Relationships>",
        "xl/worksheets/sheet1.xml": sheet_xml(s),
        "xl/worksheets/sheet2.xml": sheet_xml(numbers(values)),
        "xl/worksheets/sheet3.xml": sheet_xml(numbers(values)),
        "xl/externalLinks/externalLink1.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><externalLink %s>' % NS +
            '<externalBook r:id="rId1"><sheetNames><sheetName val="Data"/></sheetNames>'
            '<sheetDataSet><sheetData sheetId="0"><row r="1"><cell r="A1"><v>1</v></cell>'
            '<cell r="B1"><v>2</v></cell></row><row r="2"><cell r="A2"><v>3</v></cell>'
            '<cell r="B2"><v>4</v></cell></row></sheetData></sheetDataSet></externalBook></externalLink>',
        "xl/externalLinks/_rels/externalLink1.xml.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/externalLinkPath" Target="other.xlsx" TargetMode="External"/>'
            "</Relationships>" % REL,
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)


def make_rules_source(path):
    import openpyxl
    from openpyxl.formatting.rule import FormulaRule
    from openpyxl.worksheet.datavalidation import DataValidation

    wb = openpyxl.Workbook()
    main = wb.active
    main.title = "Main"
    s = wb.create_sheet("S")
    for r in range(1, 20):
        s.cell(r, 2, r - 3)
        main.cell(r, 4, r)
        main.cell(r, 6, r)
    dv = DataValidation(type="custom", formula1="S!B3>0")
    dv.add("D3:D6")
    main.add_data_validation(dv)
    main.conditional_formatting.add("F11:F14", FormulaRule(formula=["S!B3>1"]))
    wb.save(path)


def make_arrays_source(path):
    import xlsxwriter

    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Arrays")
    ws.write_formula(0, 0, "=SUM({1,2;3,4})", None, 10)
    ws.write_formula(1, 0, "=SUM({1,2,3})*2", None, 12)
    ws.write_formula(2, 0, '=INDEX({"a";"b";"c"},2)', None, "b")
    ws.write_formula(3, 0, "=SUM({5})", None, 5)
    wb.close()


def make_broken_names(path):
    import openpyxl
    from openpyxl.workbook.defined_name import DefinedName

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws["A1"] = 1
    for name, text in (("Plus", "1+"), ("Close", "1)"), ("Open", "(1"), ("Good", "(1)"), ("Cell", "Data!$A$1")):
        d = DefinedName(name, attr_text=text)
        if hasattr(wb.defined_names, "append"):  # openpyxl 3.0
            wb.defined_names.append(d)
        else:
            wb.defined_names[name] = d
    wb.save(path)


def make_builtin_names(lo, work, lo_path, gnumeric_path):
    doc = lo.new_calc()
    sheet = doc.Sheets.getByIndex(0)
    sheet.Name = "Macros"
    from com.sun.star.table import CellAddress
    for r in range(6):
        sheet.getCellByPosition(0, r).setValue(float(r + 1))
    names = doc.NamedRanges
    for i, n in enumerate(("Auto_Open", "Auto_Close", "Auto_Activate", "Auto_Deactivate", "Recorder",
                           "Data_Form")):
        names.addNewByName(n, "$Macros.$A$%d" % (i + 1), CellAddress(0, 0, 0), 0)
    sheet.setPrintAreas((sheet.getCellRangeByName("A1:A6").RangeAddress,))
    lo.store(doc, lo_path, "MS Excel 97")
    src = os.path.join(work, "builtin.xlsx")
    lo.store(doc, src, "Calc MS Excel 2007 XML")
    doc.close(True)
    ssconvert(src, gnumeric_path, "excel_biff8")


def make_sheet_ranges(lo, path):
    doc = lo.new_calc()
    sheets = doc.Sheets
    sheets.getByIndex(0).Name = "S"
    for i, name in enumerate(("Other", "My Sheet", "Third", "Last One")):
        sheets.insertNewByName(name, i + 1)
        sheets.getByName(name).getCellByPosition(1, 1).setValue(float(i + 1))
    s = sheets.getByName("S")
    for col, formula in enumerate(("=SUM($Other.B2:$'My Sheet'.C3)", "=SUM($'My Sheet'.B2:$Third.C3)",
                                   "=SUM($'My Sheet'.B2:$'Last One'.C3)", "=SUM($Other.$B$2:$Third.$C$3)")):
        s.getCellByPosition(col, 0).setFormula(formula)
    from com.sun.star.table import CellAddress
    doc.NamedRanges.addNewByName("Across", "$Other.$B$2:$'My Sheet'.$C$3", CellAddress(0, 0, 0), 0)
    doc.NamedRanges.addNewByName("Back", "$'My Sheet'.$B$2:$'Last One'.$C$3", CellAddress(0, 0, 0), 0)
    lo.store(doc, path, "Calc MS Excel 2007 XML")
    doc.close(True)
    # The peers' reading is the package as LibreOffice wrote it, read by openpyxl (LibreOffice's
    # reading of it stored again would write the sheet names as they were typed in a formula, in
    # lower case, 'my sheet').
    import openpyxl
    book = openpyxl.load_workbook(path)
    with open(os.path.splitext(path)[0] + ".peers", "w") as out:
        for row in book["S"].iter_rows():
            for cell in row:
                if isinstance(cell.value, str) and cell.value.startswith("="):
                    out.write(f"lo\tformula\tS\t{cell.coordinate}\t{cell.value[1:]}\n")
        for dn in sorted(book.defined_names.definedName, key=lambda d: d.name):
            out.write(f"lo\tname\t\t{dn.name}\t{dn.attr_text}\n")


def ssconvert(src, dest, kind):
    subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:" + kind, src, dest], check=True,
                   env=dict(os.environ, LC_ALL="C.UTF-8"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    work = tempfile.mkdtemp(prefix="moved-refs-")
    try:
        make_shared_package(os.path.join(HERE, "shared-3d-external.xlsx"))
        make_broken_names(os.path.join(HERE, "openpyxl-broken-names.xlsx"))
        rules_src = os.path.join(work, "rules.xlsx")
        make_rules_source(rules_src)
        arrays_src = os.path.join(work, "arrays.xlsx")
        make_arrays_source(arrays_src)
        ssconvert(arrays_src, os.path.join(HERE, "gnumeric-biff7-arrays.xls"), "excel_biff7")
        with LibreOffice(os.path.join(work, "lo-moved-refs")) as lo:
            doc = lo.load(rules_src)
            lo.store(doc, os.path.join(HERE, "libreoffice-rules-3d.xls"), "MS Excel 97")
            doc.close(True)
            make_builtin_names(lo, work, os.path.join(HERE, "libreoffice-builtin-names.xls"),
                               os.path.join(HERE, "gnumeric-builtin-names.xls"))
            make_sheet_ranges(lo, os.path.join(HERE, "libreoffice-sheet-ranges.xlsx"))
            for name in ("shared-3d-external.xlsx", "openpyxl-broken-names.xlsx"):
                peer_lines(lo, work, os.path.join(HERE, name), xlrd_names=False, rules=True)
            for name in ("libreoffice-rules-3d.xls", "gnumeric-biff7-arrays.xls", "libreoffice-builtin-names.xls",
                         "gnumeric-builtin-names.xls"):
                peer_lines(lo, work, os.path.join(HERE, name), rules=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
