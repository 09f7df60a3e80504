"""Inputs of hostile.py that are large in one measure only: relationships whose targets are
kilobytes of escapes naming sheets that are not there, tens of thousands of legacy sheets with
names of the longest length, Boolean and error cells holding megabytes of text, the dump of a
text at the bound, one shared formula followed by a million cells, and a pivot cache field of a
million shared items.

Each workbook holds the keyword in A1 of its first sheet; a small good workbook lies beside it.
hostile.py sets `h` to itself before any input is made (the writers of zip packages and compound
files live there).
"""
import os
import struct

h = None  # the hostile module


def make_missing_sheet_targets(out, scale):
    """5,000 (n) or 20,000 (4n) sheets after the keyword's, each named by a relationship whose
    target is 4 KB of %41 escapes and a number (a part the package does not hold): 20 or 82 MB of
    relationships in a file of 0.1 or 0.4 MB."""
    count = 5000 * scale
    escapes = "%41" * 1362
    entries = "".join(f'<sheet name="M{i}" sheetId="{i + 2}" r:id="rIdM{i}"/>' for i in range(count))

    def rels():
        yield (f'<Relationships xmlns="{h.NS_PKG}"><Relationship Id="rId1" Type="{h.REL}worksheet" '
               'Target="worksheets/sheet1.xml"/>').encode()
        for i in range(count):
            yield (f'<Relationship Id="rIdM{i}" Type="{h.REL}worksheet" '
                   f'Target="worksheets/{escapes}{i:05d}.xml"/>').encode()
        yield b"</Relationships>"

    types = (f'<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             f'<Override PartName="/xl/workbook.xml" ContentType="{h.CT_MAIN}"/>'
             f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{h.CT_SHEET}"/></Types>')
    h.write_zip(os.path.join(out, "missing_sheet_targets.xlsx"), [
        ("[Content_Types].xml", types),
        ("_rels/.rels", f'<Relationships xmlns="{h.NS_PKG}"><Relationship Id="rId1" '
                        f'Type="{h.REL}officeDocument" Target="xl/workbook.xml"/></Relationships>'),
        ("xl/workbook.xml", f'<workbook xmlns="{h.NS_MAIN}" xmlns:r="{h.NS_REL}"><sheets>'
                            f'<sheet name="S1" sheetId="1" r:id="rId1"/>{entries}</sheets></workbook>'),
        ("xl/_rels/workbook.xml.rels", rels()),
        ("xl/worksheets/sheet1.xml", h.sheet(h.key_row())),
    ])
    h.good_workbook(out)


def make_long_sheet_names(out, scale):
    """16,000 (n) or 64,000 (4n) empty legacy sheets (a BOF and an EOF each) after the keyword's,
    each listed with a name of 31 characters, the longest a sheet name has (0.9 or 3.6 MB)."""
    count = 16000 * scale
    names = [b"S1"] + [f"A sheet of a long name {i:08d}".encode() for i in range(count)]
    h.legacy_named_sheets(os.path.join(out, "long_sheet_names.xls"), names)
    h.good_workbook(out)


def make_bool_error_text(out, scale):
    """A Boolean cell and an error cell each holding 3.75 MiB (n) or 15 MiB (4n) of text (kept as
    the cells' text), below the keyword's row."""
    size = (15 << 20) * scale // 4
    text = (b"boolean or error " * (size // 17 + 1))[:size]

    def part():
        yield f'<worksheet xmlns="{h.NS_MAIN}"><sheetData>{h.key_row()}'.encode()
        yield b'<row r="2"><c r="A2" t="b"><v>'
        yield text
        yield b'</v></c><c r="B2" t="e"><v>'
        yield text
        yield b"</v></c></row></sheetData></worksheet>"

    h.workbook(os.path.join(out, "bool_error_text.xlsx"), [part()])
    h.good_workbook(out)


def make_dump_at_bound(out, scale):
    """The texts of text_at_bound (a shared string of exactly 268,435,455 characters ending with the
    keyword; at 4n also an inline string of the same runs), loaded whole and dumped."""
    h.round6_runs.make_text_at_bound(out, scale)
    h.good_workbook(out)


def make_shared_formula_followers(out, scale):
    """One shared formula whose master is followed by 250,000 (n) or 1,000,000 (4n) cells, in a
    package (one column, each follower a cell of its own row) and in a legacy workbook (a SHRFMLA
    record after the master's FORMULA, the followers FORMULA records whose one token points at the
    master, in 16 columns)."""
    count = 250_000 * scale
    last = count + 2  # the master in row 2, its followers below

    def part():
        yield f'<worksheet xmlns="{h.NS_MAIN}"><sheetData>{h.key_row()}'.encode()
        yield (f'<row r="2"><c r="A2"><f t="shared" ref="A2:A{last}" si="0">B2*2+1</f><v>1</v></c></row>').encode()
        for at in range(3, last + 1, 10_000):
            yield "".join(f'<row r="{r}"><c r="A{r}"><f t="shared" si="0"/><v>1</v></c></row>'
                          for r in range(at, min(at + 10_000, last + 1))).encode()
        yield b"</sheetData></worksheet>"

    h.workbook(os.path.join(out, "shared_formula_followers.xlsx"), [part()])

    # Legacy: the master at row 2 (0-based 1), column A; the area 16 columns wide.
    width = 16
    rows = (count + 1 + width - 1) // width
    # R[0]C[1]*2+1 in the shared form: a PtgRefN with both parts relative, column offset 1
    shared = (struct.pack("<BHH", 0x2C, 0, 0xC001) + struct.pack("<BH", 0x1E, 2) + b"\x05"
              + struct.pack("<BH", 0x1E, 1) + b"\x03")
    exp = struct.pack("<BHH", 0x01, 1, 0)  # PtgExp: the master's row and column
    cell = lambda r, c: h.rec(0x0006, struct.pack("<HHHdHIH", r, c, 0, 1.0, 0x0008, 0, len(exp)) + exp)
    shrfmla = h.rec(0x04BC, struct.pack("<HHBBBBH", 1, rows, 0, width - 1, 0, 0, len(shared)) + shared)
    cells = [cell(1, 0) + shrfmla]
    cells += [cell(1 + k // width, k % width) for k in range(1, count + 1)]
    h.biff8_book(os.path.join(out, "shared_formula_followers.xls"), cells)
    h.good_workbook(out)


def make_pivot_shared_items(out, scale):
    """A pivot cache whose one field lists 250,000 (n) or 1,000,000 (4n) distinct shared items
    (texts of 12 characters), used by a pivot table on the first sheet; no records."""
    count = 250_000 * scale
    h.pivot_workbook(os.path.join(out, "pivot_shared_items.xlsx"), f'count="{count}"',
                     (f'<s v="item {i:07d}"/>' for i in range(count)))
    h.good_workbook(out)


INPUTS = {
    "missing_sheet_targets": make_missing_sheet_targets,
    "long_sheet_names": make_long_sheet_names,
    "bool_error_text": make_bool_error_text,
    "dump_at_bound": make_dump_at_bound,
    "shared_formula_followers": make_shared_formula_followers,
    "pivot_shared_items": make_pivot_shared_items,
}
_BOOK = {"missing_sheet_targets": "missing_sheet_targets.xlsx", "long_sheet_names": "long_sheet_names.xls",
         "bool_error_text": "bool_error_text.xlsx", "pivot_shared_items": "pivot_shared_items.xlsx"}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {name: (lambda folder, f=f: sorted(["good.xlsx", f])) for name, f in _BOOK.items()}
EXPECTED_HITS["dump_at_bound"] = lambda folder: sorted(f for f in os.listdir(folder) if f.endswith(".xlsx"))
EXPECTED_HITS["shared_formula_followers"] = lambda folder: sorted(os.listdir(folder))
# Loaded whole as well (xls_dump), their keyword in each dump.
MODEL_INPUTS = set(INPUTS)


def check_followers(lines, warnings):
    """Every follower's formula made from the master's, moved to its own cell, nothing told lost."""
    formulas = [row.split("\t") for row in lines if row.startswith("formula\t")]
    if len(formulas) < 250_001 or (len(formulas) - 1) % 250_000:
        return f"{len(formulas)} formulas"
    for _, _, cell, text in formulas:
        column = cell.rstrip("0123456789")
        following = "".join(chr(ord(c) + 1) for c in column) if column != "Z" else "AA"
        if text != f"{following}{cell[len(column):]}*2+1":
            return f"formula of {cell}: {text}"
    return f"warnings: {warnings[:3]}" if warnings else None


def check_pivot_items(lines, warnings):
    """The field's items all kept, in order, nothing told lost."""
    return h.check_pivot_field(lines, warnings, 250_000,
                               lambda items: items == [f"s:item {i:07d}" for i in range(len(items))])


# What the dump of a workbook must show (hostile.py check).
DUMP_CHECKS = {
    "shared_formula_followers": {"shared_formula_followers.xlsx": check_followers,
                                 "shared_formula_followers.xls": check_followers},
    "pivot_shared_items": {"pivot_shared_items.xlsx": check_pivot_items},
}
