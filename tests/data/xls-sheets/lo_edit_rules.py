#!/usr/bin/python3
"""Edits the rules of sheets-libreoffice.xls in LibreOffice (python3-uno), saves the edit as .xls,
reads it back and writes what LibreOffice then reads to sheets-libreoffice-edited.expect: the same
edit is made through the legacy rule objects by tests/xls/biff/sheetrules_edit_test.cpp.

The edit, on sheet "Rules":
  - the validation of B2:B5 and D2:D5 (whole numbers between 1 and 10): formula 1 "$H$1+1",
    formula 2 "SUM($H$1:$H$3)";
  - the conditional format of A10:A15 (greater than 10): formula 1 "$H$2*2";
  - the conditional format of C10:C15 (an expression): formula 1 "ABS($H$1)>0".

Lines (tab-separated, texts escaped as xls_dump escapes them):
  validation<TAB>area<TAB>formula1<TAB>formula2      for each edited area of a validation
  condformat<TAB>area<TAB>formula1<TAB>formula2      for each edited conditional format

Run: tests/data/xls-sheets/lo_edit_rules.py
"""

import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "xlsx"))
from fixturetools import LibreOffice, escape  # noqa: E402

SOURCE = os.path.join(HERE, "sheets-libreoffice.xls")
EXPECT = os.path.join(HERE, "sheets-libreoffice-edited.expect")
VALIDATION_AREAS = ["B2:B5", "D2:D5"]
CONDFORMATS = {"A10:A15": "$H$2*2", "C10:C15": "ABS($H$1)>0"}


def edit(office, doc):
    sheet = doc.Sheets.getByName("Rules")
    for area in VALIDATION_AREAS:
        r = sheet.getCellRangeByName(area)
        v = r.Validation
        v.setFormula1("$H$1+1")
        v.setFormula2("SUM($H$1:$H$3)")
        r.Validation = v
    for area, formula in CONDFORMATS.items():
        r = sheet.getCellRangeByName(area)
        cf = r.ConditionalFormat
        e = cf.getByIndex(0)
        props = office.props(Operator=e.getOperator(), Formula1=formula, Formula2=e.getFormula2(),
                             StyleName=e.getStyleName())
        cf.clear()
        cf.addNew(props)
        r.ConditionalFormat = cf


def read(doc):
    sheet = doc.Sheets.getByName("Rules")
    lines = []
    for area in VALIDATION_AREAS:
        v = sheet.getCellRangeByName(area).Validation
        lines.append("\t".join(escape(x) for x in ("validation", area, v.getFormula1(), v.getFormula2())))
    for area in CONDFORMATS:
        e = sheet.getCellRangeByName(area).ConditionalFormat.getByIndex(0)
        lines.append("\t".join(escape(x) for x in ("condformat", area, e.getFormula1(), e.getFormula2())))
    return lines


def main():
    profile = tempfile.mkdtemp(prefix="kws-lo-edit-")
    work = tempfile.mkdtemp(prefix="kws-lo-edited-")
    try:
        with LibreOffice(profile) as office:
            doc = office.load(SOURCE)
            edit(office, doc)
            edited = os.path.join(work, "edited.xls")
            office.store(doc, edited, "MS Excel 97")
            doc.close(True)
            doc = office.load(edited)
            lines = read(doc)
            doc.close(True)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
    with open(EXPECT, "w", encoding="utf-8", newline="\n") as out:
        for text in lines:
            out.write(text + "\n")
    print(os.path.relpath(EXPECT, HERE))


if __name__ == "__main__":
    main()
