"""Inputs of hostile.py aimed at what the readers learned last: end tags that must close the
element open last (an element nested to the depth bound with long names, the last end tag
differing only past its 40th byte), parts not well-formed halfway that keep what came before the
fault (in many sheets, and after millions of cells), zip directory records that place their
entries past the end of the file, and PDFs whose objects end in part or never, at the size up to
which a PDF is read whole and just past it.

Each file that holds the keyword is listed in EXPECTED_HITS; a small good file lies beside the
others. hostile.py sets `h` to itself before any input is made.
"""
import io
import os
import struct
import zipfile

h = None  # the hostile module

DEPTH = 4000  # under the tokenizer's nesting bound (4096), with the elements around them


def nested_long_names(count, length):
    """COUNT nested elements named by LENGTH bytes each (all alike in their first 40 bytes, told
    apart by their number at the end), closed in order but for the innermost, whose end tag
    differs from its start tag only in its last byte."""
    names = [("x" + "n" * (length - 8) + f"{i:07d}").encode() for i in range(count)]
    yield b"".join(b"<" + n + b">" for n in names)
    yield b"</" + names[-1][:-1] + (b"X" if names[-1][-1:] != b"X" else b"Y") + b">"
    for n in reversed(names[:-1]):
        yield b"</" + n + b">"


def make_deep_long_names(out, scale):
    """A sheet part and a Word main part each holding the keyword, then 4,000 nested elements
    named by 1,000 (n) or 4,000 (4n) bytes whose innermost end tag differs only in its last byte:
    the part is not well-formed there, the keyword before it kept (4 or 16 MB of names each)."""
    length = 1000 * scale

    def part():
        yield f'<worksheet xmlns="{h.NS_MAIN}"><sheetData>{h.key_row()}</sheetData>'.encode()
        yield from nested_long_names(DEPTH, length)
        yield b"</worksheet>"

    h.workbook(os.path.join(out, "deep_long_names.xlsx"), [part()])

    def body():
        yield f"<w:p><w:r><w:t>{h.KEY}</w:t></w:r></w:p>".encode()
        yield from nested_long_names(DEPTH, length)

    h.docx_body(os.path.join(out, "deep_long_names.docx"), body())
    h.good_workbook(out)


def make_many_half_sheets(out, scale):
    """2,000 (n) or 8,000 (4n) sheets, each a row of one cell and then a row closed by the wrong end
    tag (each sheet not well-formed halfway, each a warning); the keyword in the first sheet's
    row before its fault."""
    count = 2000 * scale
    fault = '<row r="2"><c r="A2"><v>2</v></c></rows></sheetData></worksheet>'
    first = f'<worksheet xmlns="{h.NS_MAIN}"><sheetData>{h.key_row()}{fault}'
    other = f'<worksheet xmlns="{h.NS_MAIN}"><sheetData><row r="1"><c r="A1"><v>1</v></c></row>{fault}'
    h.workbook(os.path.join(out, "many_half_sheets.xlsx"), [first] + [other] * (count - 1))
    h.good_workbook(out)


def make_sheet_half_after_cells(out, scale):
    """A sheet of 2,500,000 (n) or 10,000,000 (4n) number cells after the keyword, in rows of 100,
    then a row closed by the wrong end tag: the cells before the fault kept, the fault told."""
    rows = 25_000 * scale

    def part():
        yield f'<worksheet xmlns="{h.NS_MAIN}"><sheetData>{h.key_row()}'.encode()
        row = b"<row>" + b"<c><v>1</v></c>" * 100 + b"</row>"
        for at in range(0, rows, 1000):
            yield row * min(1000, rows - at)
        yield b'<row><c><v>2</v></c></rows></sheetData></worksheet>'

    h.workbook(os.path.join(out, "sheet_half_after_cells.xlsx"), [part()])
    h.good_workbook(out)


def with_records_past_the_end(data, count, name_length):
    """The zip DATA with COUNT more directory records, each naming an entry of NAME_LENGTH bytes
    whose local header it places past the end of the file."""
    end = data.rfind(b"PK\x05\x06")
    entries, size, start = struct.unpack_from("<HII", data, end + 10)
    total = entries + count
    assert total <= 0xFFFF
    past = len(data) + (1 << 30)
    extra = []
    for i in range(count):
        name = (f"xl/media/missing{i:06d}_" + "m" * name_length)[:name_length].encode()
        extra.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, 0, 10, 10,
                                 len(name), 0, 0, 0, 0, 0, past) + name)
    directory = data[start:end] + b"".join(extra)
    eocd = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, total, total, len(directory), start, 0)
    return data[:start] + directory + eocd


def make_zip_records_past_end(out, scale):
    """A workbook and a Word document whose zip directories each list 16,000 (n) or 64,000 (4n)
    more entries of 1,000-byte names, every one placed past the end of the file (16 or 64 MB of
    directory): the entries left out, each told, the parts that are there read."""
    count = 16_000 * scale
    book = io.BytesIO()
    h.workbook(book, [h.sheet(h.key_row())])
    with open(os.path.join(out, "records_past_end.xlsx"), "wb") as f:
        f.write(with_records_past_the_end(book.getvalue(), count, 1000))
    doc = io.BytesIO()
    h.docx_document(doc, [h.KEY])
    with open(os.path.join(out, "records_past_end.docx"), "wb") as f:
        f.write(with_records_past_the_end(doc.getvalue(), count, 1000))
    h.good_workbook(out)


def pdf_objects(f, count, unended_every, head=b"%PDF-1.4\n"):
    """COUNT objects, every UNENDED_EVERY-th of them opening a dictionary and an array that nothing
    closes (no "endobj"), the others ending."""
    f.write(head)
    for i in range(1, count + 1):
        if i % unended_every == 0:
            f.write(b"%d 0 obj\n<< /Type /Page /Contents [ /Filler 12345678 \n" % i)
        else:
            f.write(b"%d 0 obj\n<< /Filler 12345678 >>\nendobj\n" % i)


def make_pdf_half_ended(out, scale):
    """A PDF of 400,000 (n, 20 MB) or 1,600,000 (4n, 80 MB, past what is read whole) objects, every
    other one never ending: as many that end as that do not, so that it is not refused as a PDF of
    endless objects and goes to poppler."""
    with open(os.path.join(out, "half_ended.pdf"), "wb") as f:
        pdf_objects(f, 400_000 * scale, 2)
    h.round8_pdf.good_pdf(os.path.join(out, "good.pdf"), f"the {h.KEY} here")


def make_pdf_deep_unended(out, scale):
    """A PDF of 999 objects (one fewer than are refused) that never end, each opening 5,000 (n) or
    20,000 (4n) arrays, then 2,000 objects that end."""
    with open(os.path.join(out, "deep_unended.pdf"), "wb") as f:
        f.write(b"%PDF-1.4\n")
        for i in range(1, 1000):
            f.write(b"%d 0 obj\n" % i + b"[" * (5000 * scale) + b"\n")
        for i in range(1000, 3000):
            f.write(b"%d 0 obj\n<< /Filler 12345678 >>\nendobj\n" % i)
    h.round8_pdf.good_pdf(os.path.join(out, "good.pdf"), f"the {h.KEY} here")


def make_pdf_endless_at_bound(out, scale):
    """PDFs of objects that never end, one just under the size up to which a PDF is read whole
    (32 MiB) and one just over it (at both sizes of the input)."""
    bound = 32 << 20
    for name, size in (("under.pdf", bound - 100), ("over.pdf", bound + 100)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(b"%PDF-1.4\n")
            i = 1
            while f.tell() < size - 64:
                f.write(b"%d 0 obj\n<< /Type /Page /Contents [ /Filler 12345678 " % i)
                i += 1
            f.write(b" " * (size - f.tell()))
    h.round8_pdf.good_pdf(os.path.join(out, "good.pdf"), f"the {h.KEY} here")

def make_rels_missing_parts(out, scale):
    """A workbook whose relationships name 50,000 (n) or 200,000 (4n) custom XML parts that the
    package does not hold (about 30 MB of relationships at 4n), the keyword in its one sheet."""
    missing = [("customXml", f"../customXml/item{i}.xml") for i in range(50_000 * scale)]
    h.workbook(os.path.join(out, "rels_missing_parts.xlsx"), [h.sheet(h.key_row())], wb_rels=missing)
    h.good_workbook(out)


INPUTS = {
    "deep_long_names": make_deep_long_names,
    "many_half_sheets": make_many_half_sheets,
    "sheet_half_after_cells": make_sheet_half_after_cells,
    "zip_records_past_end": make_zip_records_past_end,
    "pdf_half_ended": make_pdf_half_ended,
    "pdf_deep_unended": make_pdf_deep_unended,
    "pdf_endless_at_bound": make_pdf_endless_at_bound,
    "rels_missing_parts": make_rels_missing_parts,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "deep_long_names": lambda folder: ["deep_long_names.docx", "deep_long_names.xlsx", "good.xlsx"],
    "many_half_sheets": lambda folder: ["good.xlsx", "many_half_sheets.xlsx"],
    "sheet_half_after_cells": lambda folder: ["good.xlsx", "sheet_half_after_cells.xlsx"],
    "zip_records_past_end": lambda folder: ["good.xlsx", "records_past_end.docx", "records_past_end.xlsx"],
    "pdf_half_ended": lambda folder: ["good.pdf"],
    "pdf_deep_unended": lambda folder: ["good.pdf"],
    "pdf_endless_at_bound": lambda folder: ["good.pdf"],
    "rels_missing_parts": lambda folder: ["good.xlsx", "rels_missing_parts.xlsx"],
}
