"""Inputs of hostile.py aimed at what a package or a PDF names beside what it holds: worksheet
relationships whose targets lie outside the package (TargetMode="External"), sound PDFs whose
stream data holds lines that read as objects, Word packages of many relationships to parts they
lack (without their zip directory, and with it beside as many content-type overrides), a workbook
without content types whose package relationships name themselves and the folders around them,
and a folder of empty files of every searched kind.

Each file that holds the keyword is listed in EXPECTED_HITS; a small good file lies beside the
others. hostile.py sets `h` to itself before any input is made.
"""
import io
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import pdfwriter  # noqa: E402

h = None  # the hostile module


def make_sheet_external_targets(out, scale):
    """A workbook of 2,000 (n) or 8,000 (4n) sheets whose relationships name "/etc/passwd" with
    TargetMode="External" (and an entry of that name in the package), then a sheet of the keyword:
    each external one an empty sheet, told, the last sheet read."""
    count = 2000 * scale
    rels, sheets, types = [], [], []
    for i in range(count):
        rels.append(f'<Relationship Id="rIdX{i}" Type="{h.REL}worksheet" Target="/etc/passwd" TargetMode="External"/>')
        sheets.append(f'<sheet name="X{i}" sheetId="{i + 2}" r:id="rIdX{i}"/>')
    rels.append(f'<Relationship Id="rIdK" Type="{h.REL}worksheet" Target="worksheets/key.xml"/>')
    sheets.append(f'<sheet name="K" sheetId="{count + 2}" r:id="rIdK"/>')
    types.append(f'<Override PartName="/xl/worksheets/key.xml" ContentType="{h.CT_SHEET}"/>')
    h.write_zip(os.path.join(out, "sheet_external_targets.xlsx"), [
        ("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         f'<Override PartName="/xl/workbook.xml" ContentType="{h.CT_MAIN}"/>' + "".join(types) + "</Types>"),
        ("_rels/.rels", f'<Relationships xmlns="{h.NS_PKG}"><Relationship Id="rId1" Type="{h.REL}officeDocument" '
         'Target="xl/workbook.xml"/></Relationships>'),
        ("xl/workbook.xml", f'<workbook xmlns="{h.NS_MAIN}" xmlns:r="{h.NS_REL}"><sheets>' + "".join(sheets)
         + "</sheets></workbook>"),
        ("xl/_rels/workbook.xml.rels", f'<Relationships xmlns="{h.NS_PKG}">' + "".join(rels) + "</Relationships>"),
        ("xl/worksheets/key.xml", h.sheet(h.key_row())),
        ("etc/passwd", "root:x:0:0:root:/root:/bin/sh\n"),
    ])
    h.good_workbook(out)


def pdf_with_stream(path, text, stream_data):
    """A sound one-page PDF showing `text` (ASCII), with one more stream object that nothing names
    holding `stream_data`, and its cross-reference table."""
    stream = b"<< /Length %d >>\nstream\n" % len(stream_data) + stream_data + b"\nendstream"
    with open(path, "wb") as f:
        f.write(pdfwriter.one_page_pdf(pdfwriter.text_line(text), more_objects=[stream]))


def make_pdf_stream_object_lines(out, scale):
    """Sound PDFs (their cross-reference tables whole) whose one stream that nothing names holds
    lines "N 0 obj" opening a dictionary and an array that nothing closes: 1,000 lines, and 350,000
    (n, 10 MB, read whole) or 1,400,000 (4n, 42 MB, past what is read whole) lines; the keyword on
    each one's page."""
    line = lambda i: b"%d 0 obj\n<< /A [ 12345678\n" % (100 + i)
    for name, count in (("thousand_lines.pdf", 1000), ("many_lines.pdf", 350_000 * scale)):
        pdf_with_stream(os.path.join(out, name), f"the {h.KEY} here", b"".join(line(i) for i in range(count)))
    h.round8_pdf.good_pdf(os.path.join(out, "good.pdf"), f"the {h.KEY} here")


def docx_parts(rels_count, overrides=0):
    """A Word package's parts: the keyword in its main part, whose relationships name
    `rels_count` media parts the package lacks; `overrides` content-type overrides of parts it
    lacks too."""
    types = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             f'<Override PartName="/word/document.xml" ContentType="{h.CT_DOC}"/>'
             + "".join(f'<Override PartName="/word/missing{i}.xml" ContentType="application/xml"/>'
                       for i in range(overrides)) + "</Types>")
    rels = (f'<Relationships xmlns="{h.NS_PKG}">'
            + "".join(f'<Relationship Id="rId{i}" Type="{h.REL}image" Target="media/image{i}.png"/>'
                      for i in range(rels_count)) + "</Relationships>")
    return [("[Content_Types].xml", types),
            ("_rels/.rels", f'<Relationships xmlns="{h.NS_PKG}"><Relationship Id="rId1" '
             f'Type="{h.REL}officeDocument" Target="word/document.xml"/></Relationships>'),
            ("word/document.xml", f'<w:document xmlns:w="{h.NS_W}"><w:body><w:p><w:r><w:t>{h.KEY}</w:t></w:r></w:p>'
             "</w:body></w:document>"),
            ("word/_rels/document.xml.rels", rels)]


def make_docx_many_relationships(out, scale):
    """Word packages whose main part's relationships name 50,000 (n) or 200,000 (4n) parts they
    lack: one without its zip directory (cut before it: its entries found by their local headers,
    the parts it lacks told), one whole with as many content-type overrides of parts it lacks."""
    count = 50_000 * scale
    cut = io.BytesIO()
    h.write_zip(cut, docx_parts(count))
    data = cut.getvalue()
    directory = struct.unpack_from("<I", data, data.rfind(b"PK\x05\x06") + 16)[0]
    with open(os.path.join(out, "rels_no_directory.docx"), "wb") as f:
        f.write(data[:directory])
    h.write_zip(os.path.join(out, "rels_and_overrides.docx"), docx_parts(count, count))
    h.good_workbook(out)


def make_rels_naming_themselves(out, scale):
    """A workbook without [Content_Types].xml whose package relationships name, beside its
    workbook, the relationships part itself, ".", ".." and "/" 50,000 (n) or 200,000 (4n) times
    each; the keyword in its one sheet."""
    count = 50_000 * scale
    targets = ("_rels/.rels", ".", "..", "/")
    rels = "".join(f'<Relationship Id="rIdS{i}_{k}" Type="{h.REL}customXml" Target="{t}"/>'
                   for i in range(count) for k, t in enumerate(targets))
    h.write_zip(os.path.join(out, "rels_naming_themselves.xlsx"), [
        ("_rels/.rels", f'<Relationships xmlns="{h.NS_PKG}"><Relationship Id="rId1" Type="{h.REL}officeDocument" '
         f'Target="xl/workbook.xml"/>{rels}</Relationships>'),
        ("xl/workbook.xml", f'<workbook xmlns="{h.NS_MAIN}" xmlns:r="{h.NS_REL}"><sheets>'
         '<sheet name="S1" sheetId="1" r:id="rId1"/></sheets></workbook>'),
        ("xl/_rels/workbook.xml.rels", f'<Relationships xmlns="{h.NS_PKG}"><Relationship Id="rId1" '
         f'Type="{h.REL}worksheet" Target="worksheets/sheet1.xml"/></Relationships>'),
        ("xl/worksheets/sheet1.xml", h.sheet(h.key_row())),
    ])
    h.good_workbook(out)


EMPTY_KINDS = (".xlsx", ".xls", ".doc", ".docx", ".wps", ".txt", ".pas")


def make_empty_files_mixed(out, scale):
    """25,000 (n) or 100,000 (4n) files of no bytes named .pdf beside 15,000 (n) or 60,000 (4n) of
    the other searched kinds, in one folder, and a good PDF."""
    for i in range(25_000 * scale):
        open(os.path.join(out, f"empty{i:06d}.pdf"), "wb").close()
    for i in range(15_000 * scale):
        open(os.path.join(out, f"other{i:06d}{EMPTY_KINDS[i % len(EMPTY_KINDS)]}"), "wb").close()
    h.round8_pdf.good_pdf(os.path.join(out, "good.pdf"), f"the {h.KEY} here")


INPUTS = {
    "sheet_external_targets": make_sheet_external_targets,
    "pdf_stream_object_lines": make_pdf_stream_object_lines,
    "docx_many_relationships": make_docx_many_relationships,
    "rels_naming_themselves": make_rels_naming_themselves,
    "empty_files_mixed": make_empty_files_mixed,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "sheet_external_targets": lambda folder: ["good.xlsx", "sheet_external_targets.xlsx"],
    "pdf_stream_object_lines": lambda folder: ["good.pdf", "many_lines.pdf", "thousand_lines.pdf"],
    "docx_many_relationships": lambda folder: ["good.xlsx", "rels_and_overrides.docx", "rels_no_directory.docx"],
    "rels_naming_themselves": lambda folder: ["good.xlsx", "rels_naming_themselves.xlsx"],
    "empty_files_mixed": lambda folder: ["good.pdf"],
}
# Inputs of thousands of files: timed through the search alone (and grep -rl beside it).
BULK_INPUTS = {"empty_files_mixed"}
