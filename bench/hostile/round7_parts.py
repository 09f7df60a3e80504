"""Inputs of hostile.py that name one part many times: small packages whose elements or
relationships name one part of some hundred kilobytes 2,000 (n) or 8,000 (4n) times. A reader
that reads the part once per name spends the part's cost thousands of times and holds thousands
of copies of what it holds.

Each package holds the keyword in A1 of its first sheet; a small good workbook lies beside it.
hostile.py sets `h` to itself before any input is made (the writers of zip packages live there).
"""
import os

h = None  # the hostile module

NAMES = 2000  # names of the one part at n
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml."


def with_r(xml):
    return xml.replace(f'xmlns="{h.NS_MAIN}"', f'xmlns="{h.NS_MAIN}" xmlns:r="{h.NS_REL}"', 1)


def key_sheet(tail=""):
    """The keyword's sheet with `tail` after its cells (elements in the worksheet's order)."""
    return with_r(h.sheet(h.key_row()).replace("</sheetData>", "</sheetData>" + tail))


def make_sheets(out, scale):
    """N <sheet> elements naming the relationship of one sheet part of 30,000 cells."""
    n = NAMES * scale
    cells = "".join(f'<row r="{r}">' + "".join(f'<c r="{h.col_name(c)}{r}"><v>{r * 7 + c}</v></c>' for c in range(10))
                    + "</row>" for r in range(2, 3002))
    entries = "".join(f'<sheet name="X{i}" sheetId="{i + 2}" r:id="rId1"/>' for i in range(n))
    path = os.path.join(out, "sheets_one_rid.xlsx")
    h.workbook(path, [h.sheet(h.key_row() + cells)])
    rewrite(path, "xl/workbook.xml", lambda d: d.replace(b"</sheets>", entries.encode() + b"</sheets>"))
    h.good_workbook(out)


def rewrite(path, part, fn):
    import zipfile
    with zipfile.ZipFile(path) as z:
        items = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    h.write_zip(path, [(name, fn(data) if name == part else data) for name, data in items])


def make_comments(out, scale):
    """N sheets whose relationships all name one comments part of 3,000 comments."""
    n = NAMES * scale
    comments = (f'<comments xmlns="{h.NS_MAIN}"><authors><author>a</author></authors><commentList>'
                + "".join(f'<comment ref="A{r}" authorId="0"><text><t>comment number {r} with some words</t></text>'
                          "</comment>" for r in range(1, 3001)) + "</commentList></comments>")
    h.workbook(os.path.join(out, "comments_shared.xlsx"), [h.sheet(h.key_row())] * n,
               sheet_rels={i: [("rIdC", "comments", "../comments1.xml")] for i in range(n)},
               extra_types=[f'<Override PartName="/xl/comments1.xml" ContentType="{h.CT_COMMENTS}"/>'],
               extra_parts=[("xl/comments1.xml", comments)])
    h.good_workbook(out)


def make_tables(out, scale):
    """One sheet whose <tableParts> names one table part of 1,000 columns N times."""
    n = NAMES * scale
    table = (f'<table xmlns="{h.NS_MAIN}" id="1" name="T1" displayName="T1" ref="A1:ALL2"><tableColumns count="1000">'
             + "".join(f'<tableColumn id="{k + 1}" name="column number {k}"/>' for k in range(1000))
             + "</tableColumns></table>")
    xml = key_sheet(f'<tableParts count="{n}">' + '<tablePart r:id="rIdT"/>' * n + "</tableParts>")
    h.workbook(os.path.join(out, "tables_one_part.xlsx"), [xml],
               sheet_rels={0: [("rIdT", "table", "../tables/table1.xml")]},
               extra_types=[f'<Override PartName="/xl/tables/table1.xml" ContentType="{CT}table+xml"/>'],
               extra_parts=[("xl/tables/table1.xml", table)])
    h.good_workbook(out)


def make_xlinks(out, scale):
    """N external references naming one external-link part of 30,000 cached cells."""
    n = NAMES * scale
    xlink = (f'<externalLink xmlns="{h.NS_MAIN}" xmlns:r="{h.NS_REL}"><externalBook r:id="rId1"><sheetNames>'
             '<sheetName val="A"/></sheetNames><sheetDataSet><sheetData sheetId="0">'
             + "".join(f'<row r="{r}">' + "".join(f'<cell r="{h.col_name(c)}{r}"><v>{r}</v></cell>' for c in range(10))
                       + "</row>" for r in range(1, 3001))
             + "</sheetData></sheetDataSet></externalBook></externalLink>")
    rels = (f'<Relationships xmlns="{h.NS_PKG}"><Relationship Id="rId1" Type="{h.REL}externalLinkPath" '
            'Target="other.xlsx" TargetMode="External"/></Relationships>')
    h.workbook(os.path.join(out, "xlinks_one_part.xlsx"), [h.sheet(h.key_row())],
               wb_rels=[("externalLink", "externalLinks/externalLink1.xml")],
               book_tail="<externalReferences>" + '<externalReference r:id="rId2"/>' * n + "</externalReferences>",
               extra_types=[f'<Override PartName="/xl/externalLinks/externalLink1.xml" ContentType="{CT}externalLink+xml"/>'],
               extra_parts=[("xl/externalLinks/externalLink1.xml", xlink),
                            ("xl/externalLinks/_rels/externalLink1.xml.rels", rels)])
    h.good_workbook(out)


def chart_part(points):
    pts = "".join(f'<c:pt idx="{i}"><c:v>{i % 10}</c:v></c:pt>' for i in range(points))
    return (f'<c:chartSpace xmlns:c="{h.NS_C}" xmlns:a="{h.NS_A}"><c:chart><c:plotArea><c:lineChart>'
            '<c:grouping val="standard"/><c:ser><c:idx val="0"/><c:order val="0"/><c:val><c:numRef>'
            f'<c:f>S1!$A$1:$A$2</c:f><c:numCache><c:ptCount val="{points}"/>{pts}</c:numCache></c:numRef></c:val>'
            '</c:ser><c:axId val="1"/><c:axId val="2"/></c:lineChart></c:plotArea></c:chart></c:chartSpace>')


def make_charts(out, scale):
    """One drawing whose N graphic frames all name one chart part of 20,000 cached points."""
    n = NAMES * scale
    frame = ('<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/>'
             '<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/>'
             f'</xdr:xfrm><a:graphic><a:graphicData uri="{h.NS_C}"><c:chart xmlns:c="{h.NS_C}" xmlns:r="{h.NS_REL}" '
             'r:id="rIdC"/></a:graphicData></a:graphic></xdr:graphicFrame>')
    h.drawing_book(os.path.join(out, "charts_one_part.xlsx"),
                   f'<xdr:wsDr xmlns:xdr="{h.NS_XDR}" xmlns:a="{h.NS_A}">{h.anchored(frame) * n}</xdr:wsDr>',
                   extra_parts=[("xl/charts/chart1.xml", chart_part(20000))],
                   drawing_rels=[("rIdC", "chart", "../charts/chart1.xml")],
                   extra_types=[f'<Override PartName="/xl/charts/chart1.xml" ContentType="{h.CT_CHART}"/>'])
    h.good_workbook(out)


def make_drawings(out, scale):
    """N sheets naming one drawing part of 2,000 text shapes."""
    n = NAMES * scale
    shapes = "".join(h.anchored(h.text_shape(k + 2, f"<a:p><a:r><a:t>shape text {k}</a:t></a:r></a:p>"))
                     for k in range(2000))
    xml = key_sheet('<drawing r:id="rIdD"/>')
    h.workbook(os.path.join(out, "drawings_shared.xlsx"), [xml] * n,
               sheet_rels={i: [("rIdD", "drawing", "../drawings/drawing1.xml")] for i in range(n)},
               extra_types=[f'<Override PartName="/xl/drawings/drawing1.xml" ContentType="{h.CT_DRAWING}"/>'],
               extra_parts=[("xl/drawings/drawing1.xml",
                             f'<xdr:wsDr xmlns:xdr="{h.NS_XDR}" xmlns:a="{h.NS_A}">{shapes}</xdr:wsDr>')])
    h.good_workbook(out)


def make_vml(out, scale):
    """N sheets naming one legacy (VML) drawing of 2,000 note shapes."""
    n = NAMES * scale
    shape = ('<v:shape type="#_x0000_t202" style="visibility:hidden"><v:textbox><div>note</div></v:textbox>'
             '<x:ClientData ObjectType="Note"><x:Row>{r}</x:Row><x:Column>1</x:Column></x:ClientData></v:shape>')
    vml = ('<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
           'xmlns:x="urn:schemas-microsoft-com:office:excel">' + "".join(shape.format(r=r) for r in range(2000))
           + "</xml>")
    xml = key_sheet('<legacyDrawing r:id="rIdV"/>')
    h.workbook(os.path.join(out, "vml_shared.xlsx"), [xml] * n,
               sheet_rels={i: [("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml")] for i in range(n)},
               extra_types=['<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>'],
               extra_parts=[("xl/drawings/vmlDrawing1.vml", vml)])
    h.good_workbook(out)


def pivot_parts(records):
    fields = "".join(f'<cacheField name="f{k}" numFmtId="0"><sharedItems><s v="a"/></sharedItems></cacheField>'
                     for k in range(10))
    definition = (f'<pivotCacheDefinition xmlns="{h.NS_MAIN}" xmlns:r="{h.NS_REL}" r:id="rId1" recordCount="{records}">'
                  '<cacheSource type="worksheet"><worksheetSource ref="A1:J2" sheet="S1"/></cacheSource>'
                  f'<cacheFields count="10">{fields}</cacheFields></pivotCacheDefinition>')
    body = (f'<pivotCacheRecords xmlns="{h.NS_MAIN}" count="{records}">' + ("<r>" + '<x v="0"/>' * 10 + "</r>") * records
            + "</pivotCacheRecords>")
    parts = [("xl/pivotCache/def1.xml", definition),
             ("xl/pivotCache/_rels/def1.xml.rels",
              f'<Relationships xmlns="{h.NS_PKG}"><Relationship Id="rId1" Type="{h.REL}pivotCacheRecords" '
              'Target="rec1.xml"/></Relationships>'),
             ("xl/pivotCache/rec1.xml", body)]
    types = [f'<Override PartName="/xl/pivotCache/def1.xml" ContentType="{CT}pivotCacheDefinition+xml"/>',
             f'<Override PartName="/xl/pivotCache/rec1.xml" ContentType="{CT}pivotCacheRecords+xml"/>']
    return parts, types


def make_pivot_caches(out, scale):
    """A workbook whose N pivot caches (ids 1 to N) all name one cache definition of 20,000 records."""
    n = NAMES * scale
    parts, types = pivot_parts(20000)
    h.workbook(os.path.join(out, "pivot_caches_one_part.xlsx"), [h.sheet(h.key_row())],
               wb_rels=[("pivotCacheDefinition", "pivotCache/def1.xml")],
               book_tail="<pivotCaches>" + "".join(f'<pivotCache cacheId="{k + 1}" r:id="rId2"/>' for k in range(n))
               + "</pivotCaches>", extra_types=types, extra_parts=parts)
    h.good_workbook(out)


def make_pivot_tables(out, scale):
    """A sheet whose N relationships all name one pivot table part of 1,000 fields."""
    n = NAMES * scale
    parts, types = pivot_parts(10)
    table = (f'<pivotTableDefinition xmlns="{h.NS_MAIN}" name="PT" cacheId="1" dataCaption="Values">'
             '<location ref="L1:L2" firstHeaderRow="1" firstDataRow="1" firstDataCol="0"/>'
             '<pivotFields count="1000">' + '<pivotField showAll="0"/>' * 1000 + "</pivotFields></pivotTableDefinition>")
    parts += [("xl/pivotTables/table1.xml", table),
              ("xl/pivotTables/_rels/table1.xml.rels",
               f'<Relationships xmlns="{h.NS_PKG}"><Relationship Id="rId1" Type="{h.REL}pivotCacheDefinition" '
               'Target="../pivotCache/def1.xml"/></Relationships>')]
    types.append(f'<Override PartName="/xl/pivotTables/table1.xml" ContentType="{CT}pivotTable+xml"/>')
    h.workbook(os.path.join(out, "pivot_tables_one_part.xlsx"), [h.sheet(h.key_row())],
               wb_rels=[("pivotCacheDefinition", "pivotCache/def1.xml")],
               book_tail='<pivotCaches><pivotCache cacheId="1" r:id="rId2"/></pivotCaches>',
               sheet_rels={0: [(f"rIdP{k}", "pivotTable", "../pivotTables/table1.xml") for k in range(n)]},
               extra_types=types, extra_parts=parts)
    h.good_workbook(out)


def make_printer_settings(out, scale):
    """N sheets whose page setups all name one printer-settings part of 1 MB."""
    n = NAMES * scale
    xml = key_sheet('<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
                    '<pageSetup r:id="rIdP"/>')
    h.workbook(os.path.join(out, "printer_settings_shared.xlsx"), [xml] * n,
               sheet_rels={i: [("rIdP", "printerSettings", "../printerSettings/printerSettings1.bin")]
                           for i in range(n)},
               extra_types=['<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.'
                            'spreadsheetml.printerSettings"/>'],
               extra_parts=[("xl/printerSettings/printerSettings1.bin", bytes(range(256)) * 4096)])
    h.good_workbook(out)


INPUTS = {
    "parts_sheets": make_sheets,
    "parts_comments": make_comments,
    "parts_tables": make_tables,
    "parts_xlinks": make_xlinks,
    "parts_charts": make_charts,
    "parts_drawings": make_drawings,
    "parts_vml": make_vml,
    "parts_pivot_caches": make_pivot_caches,
    "parts_pivot_tables": make_pivot_tables,
    "parts_printer_settings": make_printer_settings,
}
# Every package holds the keyword, and the good workbook beside it.
EXPECTED_HITS = {name: (lambda folder: sorted(f for f in os.listdir(folder) if f.endswith(".xlsx")))
                 for name in INPUTS}
# Loaded whole as well (xls_dump): drawings, charts, pivots, comments and links are the model's.
MODEL_INPUTS = set(INPUTS)
