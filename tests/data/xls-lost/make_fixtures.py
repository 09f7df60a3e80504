#!/usr/bin/python3
"""Makes the legacy-workbook fixtures of the tests of what a load loses and tells.

python3-openpyxl writes two small packages; LibreOffice (`soffice --headless --convert-to xls`)
saves the first as BIFF8, Gnumeric (`ssconvert`) the second (LibreOffice drops the rules of a
package written so):

- lo-twenty.xls: sheet "Texts" holds "text 1" .. "text 20" in A1:A20 (LABELSST records, one per
  cell), sheet "After" holds "after sheet" in A1. The tests damage the length of a record of the
  first sheet and check what is read and told.
- gn-rules.xls: sheet "Rules" holds numbers in A1:E10 and five conditional-format blocks
  (CONDFMT) of five rules (CF) each, more than the three a block was once said to hold;
  LibreOffice reads all 25 rules from it (saved back as a package, openpyxl counts them).

Run: /usr/bin/python3 tests/data/xls-lost/make_fixtures.py (needs python3-openpyxl,
libreoffice-calc and gnumeric). Writes lo-twenty.xls and gn-rules.xls beside this script.
"""
import os
import shutil
import subprocess
import tempfile

from openpyxl import Workbook
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Font, PatternFill

HERE = os.path.dirname(os.path.abspath(__file__))


def twenty(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "Texts"
    for r in range(1, 21):
        ws.cell(row=r, column=1, value="text %d" % r)
    wb.create_sheet("After")["A1"] = "after sheet"
    wb.save(path)


def rules(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "Rules"
    for r in range(1, 11):
        for c in range(1, 6):
            ws.cell(row=r, column=c, value=r * c)
    for c, col in enumerate("ABCDE"):
        area = "%s1:%s10" % (col, col)
        for k in range(5):
            ws.conditional_formatting.add(
                area, CellIsRule(operator="equal", formula=[str((k + 1) * (c + 1))], font=Font(bold=True),
                                 fill=PatternFill(start_color="FFFF00", end_color="FFFF00", fill_type="solid")))
    wb.save(path)


def main():
    work = tempfile.mkdtemp(prefix="xls-lost-")
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    try:
        src = os.path.join(work, "lo-twenty.xlsx")
        twenty(src)
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "xls", "--outdir", work, src], check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "lo-twenty.xls"), os.path.join(HERE, "lo-twenty.xls"))
        src = os.path.join(work, "gn-rules.xlsx")
        rules(src)
        subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff8", src,
                        os.path.join(HERE, "gn-rules.xls")], check=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
