"""Inputs of hostile.py aimed at the renaming of sheets whose names are one name under case
folding: thousands of sheets named in the case forms of one name, thousands all named alike, in a
package and in a legacy workbook. Each later sheet is renamed with the first free " (k)", which
was sought by trying every k from 2 for every sheet (n^2/2 look-ups).

Each workbook holds the keyword in A1 of its first sheet; a small good workbook lies beside it.
hostile.py sets `h` to itself before any input is made.
"""
import os

h = None  # the hostile module


def case_forms(word, count):
    """The first `count` case forms of `word` (letters only): form i has in upper case the letters
    of i's set bits."""
    assert count <= 1 << len(word)
    return ["".join(c.upper() if i >> b & 1 else c for b, c in enumerate(word)) for i in range(count)]


def named_package(path, names):
    """A package of len(names) sheets named so, the first holding the keyword, the others empty."""
    h.workbook(path, [h.sheet(h.key_row())] + [None] * (len(names) - 1), names=names)


def named_legacy(path, names):
    """A legacy workbook of len(names) sheets named so (a BOF and an EOF each), the keyword in A1 of
    the first."""
    h.legacy_named_sheets(path, [n.encode("latin-1") for n in names])


def make_sheets_alike_in_case(out, scale):
    """10,000 (n) or 40,000 (4n) sheets named in as many case forms of one 16-letter name
    ("sheetsalikeincas", "Sheetsalikeincas", "sHeetsalikeincas", ...), in a package and in a
    legacy workbook: every sheet after the first is renamed."""
    names = case_forms("sheetsalikeincas", 10_000 * scale)
    named_package(os.path.join(out, "sheets_alike_in_case.xlsx"), names)
    named_legacy(os.path.join(out, "sheets_alike_in_case.xls"), names)
    h.good_workbook(out)


def make_sheets_named_alike(out, scale):
    """16,000 (n) or 64,000 (4n, under the 65,535 sheets a workbook may have) sheets all named
    "Sheet1", in a package and in a legacy workbook: every sheet after the first is renamed."""
    names = ["Sheet1"] * (16_000 * scale)
    named_package(os.path.join(out, "sheets_named_alike.xlsx"), names)
    named_legacy(os.path.join(out, "sheets_named_alike.xls"), names)
    h.good_workbook(out)


INPUTS = {
    "sheets_alike_in_case": make_sheets_alike_in_case,
    "sheets_named_alike": make_sheets_named_alike,
}
_BOOKS = {"sheets_alike_in_case": ["sheets_alike_in_case.xls", "sheets_alike_in_case.xlsx"],
          "sheets_named_alike": ["sheets_named_alike.xls", "sheets_named_alike.xlsx"]}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {name: (lambda folder, f=f: sorted(["good.xlsx"] + f)) for name, f in _BOOKS.items()}
# Loaded whole as well (xls_dump), their keyword in each dump.
MODEL_INPUTS = set(INPUTS)


def check_renamed(lines, warnings):
    """Every sheet kept under a name no other sheet has under case folding, every sheet after the
    first renamed with a suffix, told in one warning 3003."""
    sheets = [row.split("\t")[2] for row in lines if row.startswith("sheet\t")]
    if len(sheets) < 10_000:
        return f"{len(sheets)} sheets"
    if len({s.casefold() for s in sheets}) != len(sheets):
        return "two sheets of one name"
    if not all(s.endswith(")") for s in sheets[1:]):
        return f"a sheet not renamed: {[s for s in sheets[1:] if not s.endswith(')')][:3]}"
    renames = [w for w in warnings if "already a sheet with name" in w]
    other = [w for w in warnings if "already a sheet with name" not in w]
    if len(renames) != 1 or other:
        return f"warnings: {warnings[:3]}"
    return None


# What the dump of a workbook must show (hostile.py check).
DUMP_CHECKS = {
    name: {f: check_renamed for f in files} for name, files in _BOOKS.items()
}
