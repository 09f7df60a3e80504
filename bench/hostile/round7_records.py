"""Inputs of hostile.py aimed at the legacy reader's tables: workbook streams whose globals repeat
one record (or a group of three) by the ten thousand, as bench/hostile/record_hunt.py found them
costly: external references (SUPBOOK, EXTERNSHEET, NAME), palettes, cell formats (XF), shared-string
tables (SST), and a sheet list of empty sheets. Each workbook holds the keyword in A1 of its first sheet, so the search must
find it; a small good workbook lies beside them.

hostile.py sets `h` to itself before any input is made (the record and compound-file writers live
there).
"""
import os
import struct

h = None  # the hostile module


def legacy_book(path, globals_records, empty_sheets=0):
    """A BIFF8 workbook: `globals_records` in its globals, then the sheet S1 (the keyword in A1) and
    `empty_sheets` sheets of a BOF and an EOF only, each listed at its own stream offset."""
    h.legacy_named_sheets(path, [b"S1"] + [f"E{i}".encode() for i in range(empty_sheets)], globals_records)


# SUPBOOK of this workbook (one sheet), EXTERNSHEET of one entry, NAME "Total" over that entry's
# A1 (PtgRef3d): the group the hunt found quadratic (each EXTERNSHEET reserved the table's exact
# size, so the table was copied for every record).
SUPBOOK_SELF = struct.pack("<HHHH", 0x01AE, 4, 1, 0x0401)
EXTERNSHEET_ONE = struct.pack("<HHHHHH", 0x0017, 8, 1, 0, 0, 0)
NAME_TOTAL = (struct.pack("<HHHBBHHHBBBB", 0x0018, 27, 0, 0, 5, 7, 0, 0, 0, 0, 0, 0) + b"\x00Total"
              + struct.pack("<BHHH", 0x3A, 0, 0, 0))


def make_extern_refs(out, scale):
    """SUPBOOK, EXTERNSHEET and NAME repeated 50,000 (n) or 200,000 (4n) times (2.9 or 11.6 MB)."""
    legacy_book(os.path.join(out, "extern_refs.xls"), (SUPBOOK_SELF + EXTERNSHEET_ONE + NAME_TOTAL) * 50000 * scale)
    h.good_workbook(out)


def make_palettes(out, scale):
    """PALETTE records of 56 colours repeated 36,000 (n) or 144,000 (4n) times (8.4 or 33 MB): each
    added its 64 colours to the palette's list."""
    palette = h.rec(0x0092, struct.pack("<H56I", 56, *range(0x010101, 0x010101 + 56)))
    legacy_book(os.path.join(out, "palettes.xls"), palette * 36000 * scale)
    h.good_workbook(out)


def make_cell_formats_repeated(out, scale):
    """BIFF8 XF records repeated 250,000 (n) or 1,000,000 (4n) times (6 or 24 MB): those past the
    65,535 a cell can hold are dropped with one warning."""
    xf = h.rec(0x00E0, bytes(20))
    legacy_book(os.path.join(out, "cell_formats_repeated.xls"), xf * 250000 * scale)
    h.good_workbook(out)


def make_shared_strings(out, scale):
    """SST records that announce 50,000 strings and hold one, repeated 40,000 (n) or 160,000 (4n)
    times (0.8 or 3.2 MB): each made room for its count again and moved the table."""
    sst = h.rec(0x00FC, struct.pack("<IIHB", 50000, 50000, 1, 0) + b"a")
    legacy_book(os.path.join(out, "shared_strings.xls"), sst * 40000 * scale)
    h.good_workbook(out)


def make_sheet_list(out, scale):
    """16,000 (n) or 64,000 (4n) empty sheets, each listed (0.5 or 2 MB): a sheet's objects cost
    what they cost (several kB each), in proportion, up to the 65,535 a file names."""
    legacy_book(os.path.join(out, "sheet_list.xls"), b"", 16000 * scale)
    h.good_workbook(out)


def check_formats_told(lines, warnings):
    """The cell formats past those a cell can hold are told once."""
    told = [w for w in warnings if "cell formats (XF) are kept" in w]
    return None if len(told) == 1 else f"cell formats dropped told {len(told)} times: {warnings[:3]}"


INPUTS = {
    "records_extern_refs": make_extern_refs,
    "records_palettes": make_palettes,
    "records_cell_formats": make_cell_formats_repeated,
    "records_shared_strings": make_shared_strings,
    "records_sheet_list": make_sheet_list,
}
_BOOK = {"records_extern_refs": "extern_refs.xls", "records_palettes": "palettes.xls",
         "records_cell_formats": "cell_formats_repeated.xls",
         "records_shared_strings": "shared_strings.xls", "records_sheet_list": "sheet_list.xls"}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {name: (lambda folder, f=f: sorted(["good.xlsx", f])) for name, f in _BOOK.items()}
# Loaded whole as well (xls_dump), their keyword in each dump.
MODEL_INPUTS = set(INPUTS)
DUMP_CHECKS = {"records_cell_formats": {"cell_formats_repeated.xls": check_formats_told}}
