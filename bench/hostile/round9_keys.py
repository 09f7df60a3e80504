"""Inputs of hostile.py aimed at what the model finds by key: sheets looked up by name (a
workbook of tens of thousands of sheets and as many defined names naming them; thousands of
sheets beside twenty times as many names naming sheets the workbook lacks), and a pivot
field's distinct values made to share one place of the hash the value list had before it was
seeded (a fixed, invertible mixer of the number's bits: any place can be filled at will).

Each workbook holds the keyword in A1 of its first sheet; a small good workbook lies beside it.
hostile.py sets `h` to itself before any input is made.
"""
import math
import os
import struct

h = None  # the hostile module



def make_sheets_by_name(out, scale):
    """16,000 (n) or 64,000 (4n, under the 65,535 sheets a workbook may have) empty sheets and as
    many workbook-wide defined names, each naming a cell of its own sheet by the sheet's name in
    other letter case ("s123!$A$1" for the sheet "S123"): every name's sheet is looked up once."""
    count = 16_000 * scale
    names = "".join(f'<definedName name="N{k}">s{k}!$A$1</definedName>' for k in range(1, count + 1))
    sheets = [h.sheet(h.key_row())] + [None] * (count - 1)
    h.workbook(os.path.join(out, "sheets_by_name.xlsx"), sheets, book_tail=f"<definedNames>{names}</definedNames>")
    h.good_workbook(out)


def make_names_of_missing_sheets(out, scale):
    """20,000 (n) or 80,000 (4n) workbook-wide defined names, each naming a cell of a sheet the
    workbook does not have ("T123!$A$1" beside the sheets S1, S2, ...), and a twentieth as many
    empty sheets (1,000 or 4,000): every name's sheet is looked for and not found."""
    sheets = 1_000 * scale
    names = "".join(f'<definedName name="M{k}">T{k}!$A$1</definedName>' for k in range(1, 20 * sheets + 1))
    h.workbook(os.path.join(out, "names_of_missing_sheets.xlsx"), [h.sheet(h.key_row())] + [None] * (sheets - 1),
               book_tail=f"<definedNames>{names}</definedNames>")
    h.good_workbook(out)


MASK64 = (1 << 64) - 1


def _inverse(c):
    """The inverse of an odd number modulo 2^64."""
    y = c
    for _ in range(6):
        y = (y * (2 - c * y)) & MASK64
    return y


def _unmix(x):
    """The word that the value list's former mixer (murmur3's 64-bit finalizer) took to x."""
    x ^= x >> 33
    x = (x * _inverse(0xC4CEB9FE1A85EC53)) & MASK64
    x ^= x >> 33
    x = (x * _inverse(0xFF51AFD7ED558CCD)) & MASK64
    x ^= x >> 33
    return x


def crowded_numbers(count):
    """COUNT distinct finite numbers whose former 32-bit hash (the mix of the kind's constant and
    the number's bits, its low 32 bits kept) is one value: each took the place of every one before
    it, and their table's probes walked past all of them."""
    kind = (4 * 0x9E3779B97F4A7C15) & MASK64  # the numeric kind's constant
    numbers = []
    high = 1
    while len(numbers) < count:
        bits = _unmix((high << 32) | 0x5EED1234) ^ kind
        high += 1
        d = struct.unpack("<d", struct.pack("<Q", bits))[0]
        if math.isfinite(d) and d != 0:
            numbers.append(d)
    return numbers


def make_pivot_crowded_numbers(out, scale):
    """A pivot cache whose one field lists 20,000 (n) or 80,000 (4n) distinct numbers that all had
    one hash under the value list's former fixed mixer, used by a pivot table on the first sheet;
    no records."""
    numbers = crowded_numbers(20_000 * scale)
    h.pivot_workbook(os.path.join(out, "pivot_crowded_numbers.xlsx"),
                     f'containsNumber="1" containsSemiMixedTypes="0" containsString="0" count="{len(numbers)}"',
                     (f'<n v="{d!r}"/>' for d in numbers))
    h.good_workbook(out)


INPUTS = {
    "sheets_by_name": make_sheets_by_name,
    "names_of_missing_sheets": make_names_of_missing_sheets,
    "pivot_crowded_numbers": make_pivot_crowded_numbers,
}
_BOOK = {"sheets_by_name": "sheets_by_name.xlsx", "names_of_missing_sheets": "names_of_missing_sheets.xlsx",
         "pivot_crowded_numbers": "pivot_crowded_numbers.xlsx"}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {name: (lambda folder, f=f: sorted(["good.xlsx", f])) for name, f in _BOOK.items()}
# Loaded whole as well (xls_dump), their keyword in each dump.
MODEL_INPUTS = set(INPUTS)


def check_names(lines, warnings):
    """Every defined name kept and compiled to its own sheet's cell (the sheet's name as the
    workbook has it, past the 256th sheet too), nothing told lost."""
    names = [row.split("\t") for row in lines if row.startswith("name\t")]
    if not names or len(names) % 16_000:
        return f"{len(names)} names"
    for row in names:
        if len(row) != 4 or row[1] or row[3] != f"S{row[2][1:]}!$A$1":
            return f"name {row}"
    return f"warnings: {warnings[:3]}" if warnings else None


def check_missing_sheets(lines, warnings):
    """Every defined name kept as the file writes it (its sheet is not in the workbook), told only
    as a definition that does not compile."""
    names = [row.split("\t") for row in lines if row.startswith("name\t")]
    if not names or len(names) % 20_000:
        return f"{len(names)} names"
    for row in names:
        if len(row) != 4 or row[1] or not row[2][1:].isdigit() or row[3] != f"T{row[2][1:]}!$A$1":
            return f"name {row}"
    other = [w for w in warnings if "Invalid sheet name" not in w]
    return f"warnings: {other[:3]}" if other else None


def check_numbers(lines, warnings):
    """The field's numbers all kept (the dump shows each in general form), nothing told lost."""
    return h.check_pivot_field(lines, warnings, 20_000, lambda items: all(i.startswith("n:") for i in items))


# What the dump of a workbook must show (hostile.py check).
DUMP_CHECKS = {
    "sheets_by_name": {"sheets_by_name.xlsx": check_names},
    "names_of_missing_sheets": {"names_of_missing_sheets.xlsx": check_missing_sheets},
    "pivot_crowded_numbers": {"pivot_crowded_numbers.xlsx": check_numbers},
}
