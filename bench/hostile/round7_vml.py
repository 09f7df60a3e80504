"""Inputs of hostile.py aimed at the VML drawing, the comments and the other parts kept as trees:
openers the break filter in front of the drawing's XML reader never sees closed, CDATA sections by
the hundred megabytes that its tree would keep, a comment of the most characters a text holds,
which the search never reads, and core properties and connections by the hundred megabytes.

hostile.py sets `h` to itself before any input is made (the writers of zip packages live there).
"""
import os

import round6_runs

h = None  # the hostile module

VML_HEAD = (b'<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
            b'xmlns:x="urn:schemas-microsoft-com:office:excel">')
SECTION = 16000000  # a CDATA section the tokenizer takes whole (its largest token is 16 MiB)


def vml_book(path, vml_pieces):
    """A package whose sheet holds the keyword in A1 and names a VML drawing made of the byte
    pieces `vml_pieces` yields."""
    xml = h.sheet(h.key_row()).replace("</sheetData>", '</sheetData><legacyDrawing r:id="rIdV"/>')
    xml = xml.replace(f'xmlns="{h.NS_MAIN}"', f'xmlns="{h.NS_MAIN}" xmlns:r="{h.NS_REL}"', 1)

    def part():
        yield from vml_pieces
    h.workbook(path, [xml], sheet_rels={0: [("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml")]},
               extra_types=['<Default Extension="vml" '
                            'ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>'],
               extra_parts=[("xl/drawings/vmlDrawing1.vml", part())])


def repeated(unit, size):
    """`unit` repeated to `size` bytes, 1 MB at a time."""
    per = max(1, (1 << 20) // len(unit))
    for _ in range(size // (per * len(unit))):
        yield unit * per
    yield unit * ((size % (per * len(unit))) // len(unit))


def make_vml_openers(out, scale):
    """VML drawings of 16 MiB (n) or 64 MiB (4n) of one opener repeated and never closed: "<!--",
    "<br x" (no ">"), "<br '" (a quote never closed); the keyword in A1 of each, and a small good
    workbook."""
    size = (16 << 20) * scale
    for name, unit in (("comments", b"<!--"), ("breaks", b"<br x"), ("quotes", b"<br '")):
        vml_book(os.path.join(out, f"open_{name}.xlsx"), [VML_HEAD, *repeated(unit, size)])
    h.good_workbook(out)


def make_vml_cdata(out, scale):
    """A VML drawing whose one shape's text holds 8 (n) or 32 (4n) CDATA sections of 16,000,000
    characters, each in an element of its own; the keyword in A1, and a small good workbook."""
    def pieces():
        yield VML_HEAD + b'<v:shape type="#_x0000_t202">'
        for _ in range(8 * scale):
            yield b"<x:Text><![CDATA["
            yield from repeated(b"c", SECTION)
            yield b"]]></x:Text>"
        yield b"</v:shape></xml>"
    vml_book(os.path.join(out, "vml_cdata.xlsx"), pieces())
    h.good_workbook(out)


def make_comment_at_bound(out, scale):
    """A comment of exactly 268,435,455 characters in 17 runs (the most a text holds) on A1, which
    holds the keyword (n), four such workbooks (4n); and a small good workbook."""
    for i in range(scale):
        round6_runs.comment_book(os.path.join(out, f"comment_at_bound{i}.xlsx"),
                                 round6_runs.long_runs(round6_runs.bound_lengths()))
    h.good_workbook(out)


CORE_HEAD = (b'<?xml version="1.0"?><cp:coreProperties '
             b'xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
             b'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>Ann</dc:creator>')
CORE_REL = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"


def kept_book(path, core=None, connections=None):
    """A package whose sheet holds the keyword in A1, with a core properties part and a connections
    part made of the byte pieces given (either may be left out)."""
    root_rels, wb_rels, parts = [], [], []
    if core is not None:
        root_rels.append((CORE_REL, "docProps/core.xml"))
        parts.append(("docProps/core.xml", core))
    if connections is not None:
        wb_rels.append(("connections", "connections.xml"))
        parts.append(("xl/connections.xml", connections))
    h.workbook(path, [h.sheet(h.key_row())], root_rels=root_rels, wb_rels=wb_rels, extra_parts=parts)


def make_kept_parts(out, scale):
    """Parts the model keeps without reading them, inflating to hundreds of megabytes from a few
    hundred kilobytes: core properties of one text of 128 MiB (n) or 512 MiB (4n), core properties
    of 100 (n) or 400 (4n) texts of 1 MiB, and connections of as many attribute values of 1 MiB;
    the keyword in A1 of each, and a small good workbook."""
    mib = 1 << 20

    def one_text():
        yield CORE_HEAD + b"<cp:keywords>"
        yield from repeated(b"abcdefgh ", 128 * mib * scale)
        yield b"</cp:keywords></cp:coreProperties>"

    def texts():
        yield CORE_HEAD
        for _ in range(100 * scale):
            yield b"<cp:keywords>" + b"k" * mib + b"</cp:keywords>"
        yield b"</cp:coreProperties>"

    def values():
        yield f'<connections xmlns="{h.NS_MAIN}">'.encode()
        for i in range(100 * scale):
            yield f'<connection id="{i + 1}" type="1" name="'.encode() + b"n" * mib + b'"/>'
        yield b"</connections>"
    kept_book(os.path.join(out, "core_one_text.xlsx"), core=one_text())
    kept_book(os.path.join(out, "core_texts.xlsx"), core=texts())
    kept_book(os.path.join(out, "connection_values.xlsx"), connections=values())
    h.good_workbook(out)


def check_kept_dropped(lines, warnings):
    """A kept part past the load's budget is dropped, told as a budget reached."""
    told = [w for w in warnings if "Load budget reached" in w and "dropped" in w]
    return None if told else f"no budget warning names the kept part: {warnings[:3]}"


def check_cdata_dropped(lines, warnings):
    """The drawing's texts past the tree's byte budget: the drawing is dropped, told as a budget
    reached."""
    told = [w for w in warnings if "Load budget reached" in w and "bytes of text" in w]
    return None if told else f"no budget warning names the VML drawing's text: {warnings[:3]}"


def check_openers_told(lines, warnings):
    """Each drawing that cannot be read is told as content lost."""
    told = [w for w in warnings if "VML drawing" in w]
    return None if told else f"no warning names the VML drawing: {warnings[:3]}"


INPUTS = {
    "vml_openers": make_vml_openers,
    "vml_cdata": make_vml_cdata,
    "comment_at_bound": make_comment_at_bound,
    "kept_parts": make_kept_parts,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "vml_openers": lambda folder: ["good.xlsx", "open_breaks.xlsx", "open_comments.xlsx", "open_quotes.xlsx"],
    "vml_cdata": lambda folder: ["good.xlsx", "vml_cdata.xlsx"],
    "comment_at_bound": lambda folder: sorted(f for f in os.listdir(folder) if f.endswith(".xlsx")),
    "kept_parts": lambda folder: ["connection_values.xlsx", "core_one_text.xlsx", "core_texts.xlsx", "good.xlsx"],
}
# Loaded whole as well (xls_dump), their keyword in each dump.
MODEL_INPUTS = {"vml_openers", "vml_cdata", "comment_at_bound", "kept_parts"}
# The comments part of each workbook at the bound inflates to 268 MB: `unzip -p` of it beside the tools.
INFLATED = {f"comment_at_bound{i}.xlsx": "xl/comments1.xml" for i in range(4)}
DUMP_CHECKS = {
    "vml_openers": {f"open_{name}.xlsx": check_openers_told for name in ("comments", "breaks", "quotes")},
    "vml_cdata": {"vml_cdata.xlsx": check_cdata_dropped},
    "kept_parts": {f: check_kept_dropped for f in ("core_one_text.xlsx", "core_texts.xlsx", "connection_values.xlsx")},
}
