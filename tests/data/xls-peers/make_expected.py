#!/usr/bin/python3
"""Writes the expected readings of the legacy workbooks of this folder, which other programs wrote.

Source of the workbooks: the tests/ folder of the calamine project (github.com/tafia/calamine),
MIT licence (LICENSE-MIT.md beside them), copied unchanged:

  capitalized_wbook_stream.xls          a BIFF8 workbook whose workbook stream is named "BOOK"
  optional_records.xls                  a name (wrn.RollDetail.) whose definition holds an array
                                        constant; a _FilterDatabase name without filter records
  gh548_incorrect_sst_unique_count.xls  _FilterDatabase names on sheets without filter records; a
                                        shared-string table announcing more strings than it holds

Expected lines, in the form of xls_dump (bench/xlsdump/README.md):
  NAME.dump  book, sheet, name, cell as python3-xlrd 1.2 reads the file (../make_dump_expected.py's
             reading); xlrd cannot read gh548_incorrect_sst_unique_count.xls (it asserts on the
             string count), which gets none
  NAME.lo    LibreOffice's reading through python3-uno (this LibreOffice does not open
             capitalized_wbook_stream.xls): sheet (index, name, state), autofilter
             (the sheet's filter range: its unnamed database range with an autofilter) and
             "cells<TAB>sheet<TAB>count" (the cells with content on each sheet); it reads no
             autofilter from these files (gh548's _FilterDatabase names point at a broken
             reference)
  NAME.filters
             "filterinfo<TAB>sheet<TAB>drop-down count" per AUTOFILTERINFO record, from a walk of the
             workbook stream's records (xlrd's compound-file reader, sheets by their BOUNDSHEET
             order): the sheets that hold filter records, and the width of each filter

Run: tests/data/xls-peers/make_expected.py
"""

import glob
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "xls"))
sys.path.insert(0, os.path.join(HERE, "..", "xlsx"))
from fixturetools import LibreOffice, ref  # noqa: E402
from make_dump_expected import expected_from_xlrd, line, write_lines  # noqa: E402

STATES = {0: "visible", 1: "hidden", 2: "veryHidden"}


def cell_count(sheet):
    from com.sun.star.sheet.CellFlags import VALUE, DATETIME, STRING, FORMULA

    ranges = sheet.queryContentCells(VALUE | DATETIME | STRING | FORMULA)
    count = 0
    for a in ranges.getRangeAddresses():
        count += (a.EndRow - a.StartRow + 1) * (a.EndColumn - a.StartColumn + 1)
    return count


def read_lo(doc):
    lines = []
    sheets = doc.Sheets
    for i in range(sheets.getCount()):
        s = sheets.getByIndex(i)
        state = 0 if s.IsVisible else 1
        lines.append(line("sheet", i, s.Name, "work", STATES[state]))
    unnamed = doc.getPropertyValue("UnnamedDatabaseRanges")
    for i in range(sheets.getCount()):
        s = sheets.getByIndex(i)
        if unnamed.hasByTable(i):
            r = unnamed.getByTable(i)
            if r.AutoFilter:
                a = r.DataArea
                lines.append(line("autofilter", s.Name,
                                  ref(a.StartRow, a.StartColumn) + ":" + ref(a.EndRow, a.EndColumn)))
        lines.append(line("cells", s.Name, cell_count(s)))
    return lines


def filter_infos(path):
    import struct
    from xlrd import compdoc

    with open(path, "rb") as f:
        doc = compdoc.CompDoc(f.read())
    mem, base, size = doc.locate_named_stream("Workbook")
    if mem is None:
        mem, base, size = doc.locate_named_stream("Book")
    data = mem[base:base + size]
    names, lines, sheet, pos = [], [], -1, 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack("<HH", data[pos:pos + 4])
        body = data[pos + 4:pos + 4 + length]
        if rid == 0x0085:  # BOUNDSHEET (BIFF8): name length at 6, flag at 7
            n, wide = body[6], body[7] & 1
            names.append(body[8:8 + n * 2].decode("utf-16-le") if wide else body[8:8 + n].decode("latin-1"))
        elif rid == 0x0809 and struct.unpack("<H", body[2:4])[0] in (0x10, 0x20):
            sheet += 1
        elif rid == 0x009D:
            lines.append(line("filterinfo", names[sheet], struct.unpack("<H", body[:2])[0]))
        pos += 4 + length
    return lines


def main():
    files = sorted(glob.glob(os.path.join(HERE, "*.xls")))
    for path in files:
        write_lines(path[:-4] + ".filters", filter_infos(path))
    for path in files:
        try:
            with open(path, "rb") as f:
                write_lines(path[:-4] + ".dump", expected_from_xlrd(f.read()))
        except AssertionError:
            print(os.path.basename(path), "not read by xlrd")
    profile = tempfile.mkdtemp(prefix="kws-xls-peers-")
    try:
        with LibreOffice(profile) as office:
            for path in files:
                # Type detection does not take every file for a workbook: the filter is named.
                doc = office.desktop.loadComponentFromURL(
                    "file://" + path, "_blank", 0, office.props(Hidden=True, FilterName="MS Excel 97"))
                if doc is None:
                    print(os.path.basename(path), "not read by LibreOffice")
                    continue
                write_lines(path[:-4] + ".lo", read_lo(doc))
                doc.close(True)
                print(os.path.basename(path))
    finally:
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
