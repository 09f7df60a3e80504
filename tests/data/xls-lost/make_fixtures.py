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

- lo-sst-count.xls: LibreOffice's BIFF8 of sheet "Words" ("word 1" .. "word 40" in A1:A40, the
  row number in B1:B40) and sheet "More" ("word 3", "more 1" .. "more 9" in A1:A10), whose
  shared-string table (SST) then has its count of unique strings raised by 7: the table claims
  more strings than it holds, and every string a cell names is there. lo-sst-count.tsv is
  LibreOffice's reading of that patched file (python3-uno): sheet, cell, text, one cell a line.
- lo-link-missing-sheet.xls: LibreOffice's BIFF8 of sheet "Links" whose A1 links to the place
  'Core Mandatory'!B217 (no such sheet), A2 to Other!B2 and A3 to a web address.
  lo-link-missing-sheet.links is python3-xlrd's reading of its hyperlinks: sheet, cell, type
  (workbook, url, ...), address, place in the workbook (textmark), one link a line.

Run: /usr/bin/python3 tests/data/xls-lost/make_fixtures.py (needs python3-openpyxl, python3-xlrd,
python3-uno, libreoffice-calc and gnumeric). Writes the files above beside this script.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from openpyxl import Workbook
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Font, PatternFill
from openpyxl.worksheet.hyperlink import Hyperlink

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "xlsx"))
from fixturetools import LibreOffice, escape, ref  # noqa: E402

SST_EXTRA = 7  # strings the patched table claims beyond those it holds


def new_book(title):
    """A workbook and its first sheet, named title."""
    wb = Workbook()
    wb.active.title = title
    return wb, wb.active


def twenty(path):
    wb, ws = new_book("Texts")
    for r in range(1, 21):
        ws.cell(row=r, column=1, value="text %d" % r)
    wb.create_sheet("After")["A1"] = "after sheet"
    wb.save(path)


def rules(path):
    wb, ws = new_book("Rules")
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


def sst_words(path):
    wb, ws = new_book("Words")
    for r in range(1, 41):
        ws.cell(row=r, column=1, value="word %d" % r)
        ws.cell(row=r, column=2, value=r)
    more = wb.create_sheet("More")
    more["A1"] = "word 3"
    for r in range(2, 11):
        more.cell(row=r, column=1, value="more %d" % (r - 1))
    wb.save(path)


def raise_sst_count(path, extra):
    """Adds `extra` to the unique-string count of the one SST record (id 0x00FC) of the file: the
    record is found by its header and its counts, which LibreOffice writes as 40 + 9 strings."""
    data = bytearray(open(path, "rb").read())
    found = []
    for at in range(len(data) - 12):
        if data[at:at + 2] != b"\xfc\x00":
            continue
        total, unique = struct.unpack_from("<II", data, at + 4)
        if unique == 49 and total >= unique:
            found.append(at)
    if len(found) != 1:
        raise RuntimeError("SST record not found once: %r" % found)
    struct.pack_into("<I", data, found[0] + 8, 49 + extra)
    open(path, "wb").write(bytes(data))


def read_texts_lo(path, out_path):
    """LibreOffice's text of every cell with content, as sheet, cell and text a line."""
    profile = tempfile.mkdtemp(prefix="lo-sst-")
    try:
        with LibreOffice(profile) as office:
            from com.sun.star.sheet.CellFlags import VALUE, STRING

            doc = office.load(path)
            lines = []
            for i in range(doc.Sheets.Count):
                sheet = doc.Sheets.getByIndex(i)
                for a in sheet.queryContentCells(VALUE | STRING).getRangeAddresses():
                    for row in range(a.StartRow, a.EndRow + 1):
                        for col in range(a.StartColumn, a.EndColumn + 1):
                            text = sheet.getCellByPosition(col, row).getString()
                            lines.append("%s\t%s\t%s" % (escape(sheet.Name), ref(row, col), escape(text)))
            doc.close(True)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        out.write("".join(line + "\n" for line in lines))


def links(path):
    wb, ws = new_book("Links")
    ws["A1"] = "to a missing sheet"
    ws["A1"].hyperlink = Hyperlink(ref="A1", location="'Core Mandatory'!B217", display="to a missing sheet")
    ws["A2"] = "to Other"
    ws["A2"].hyperlink = Hyperlink(ref="A2", location="Other!B2", display="to Other")
    ws["A3"] = "web"
    ws["A3"].hyperlink = "https://example.com/a"
    wb.create_sheet("Other")["B2"] = "target"
    wb.save(path)


def read_links_xlrd(path, out_path):
    import xlrd

    book = xlrd.open_workbook(path)
    lines = []
    for sheet in book.sheets():
        for h in sheet.hyperlink_list:
            lines.append("\t".join(escape(x) for x in (sheet.name, ref(h.frowx, h.fcolx), h.type,
                                                       h.url_or_path or "", h.textmark or "")))
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        out.write("".join(line + "\n" for line in lines))


def to_xls(src, work, profile):
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                    "--convert-to", "xls", "--outdir", work, src], check=True, stdout=subprocess.DEVNULL)
    return os.path.splitext(src)[0] + ".xls"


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
        src = os.path.join(work, "lo-sst-count.xlsx")
        sst_words(src)
        target = os.path.join(HERE, "lo-sst-count.xls")
        shutil.copy(to_xls(src, work, profile), target)
        raise_sst_count(target, SST_EXTRA)
        read_texts_lo(target, os.path.join(HERE, "lo-sst-count.tsv"))
        src = os.path.join(work, "lo-link-missing-sheet.xlsx")
        links(src)
        target = os.path.join(HERE, "lo-link-missing-sheet.xls")
        shutil.copy(to_xls(src, work, profile), target)
        read_links_xlrd(target, os.path.join(HERE, "lo-link-missing-sheet.links"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
