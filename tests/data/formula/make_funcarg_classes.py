#!/usr/bin/python3
"""Makes libreoffice-funcargs.xls, gnumeric-funcargs.xls and funcargs.classes: the operand classes
that LibreOffice Calc and Gnumeric write into a legacy (BIFF8) file for the arguments of the
functions.

For every function with a legacy function number (tools/formula/functions.txt) that takes a
bounded number of arguments, and for each of its argument positions, one cell holds a call with
the area A1:B2 at that position and 1 in every other (as many arguments as the function needs
to reach that position). LibreOffice stores the sheet as "MS Excel 97"; Gnumeric's ssconvert
(Gnumeric_Excel:excel_biff8) converts the same calls, written by python3-openpyxl. This script then
reads the FORMULA records of both files back and, where a call came out as written (the
function's number, the operands in order), writes one line "NAME position class writer" with the
class of the area token the writer chose: ref (tArea), value (tAreaV) or area (tAreaA), and the
writer lo or gnumeric. Calls a writer does not know by that name (it writes something else) give
no line.

Writers: LibreOffice Calc through python3-uno (../xlsx/fixturetools.py), python3-openpyxl and
ssconvert; the records are read with xlrd's compound-file reader.

Run: tests/data/formula/make_funcarg_classes.py (the files are kept; tests read only the .classes)
"""

import os
import shutil
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "xlsx"))
from fixturetools import LibreOffice  # noqa: E402

ANY_COUNT = 254
CLASSES = {0x20: "ref", 0x40: "value", 0x60: "area"}


def functions():
    """(id, name, min, max) of the legacy-numbered functions of bounded argument count."""
    out = []
    with open(os.path.join(ROOT, "tools", "formula", "functions.txt"), encoding="utf-8") as f:
        for line in f:
            cols = line.split()
            if not cols or cols[0].startswith("#"):
                continue
            fid, name, lo, hi = int(cols[0]), cols[1], int(cols[2]), int(cols[3])
            if fid <= 380 and hi != ANY_COUNT and hi > 0:
                out.append((fid, name, lo, hi))
    return out


def cases():
    """(function id, name, position, argument count, formula in Calc's API syntax)."""
    out = []
    for fid, name, lo, hi in functions():
        for pos in range(hi):
            count = max(lo, pos + 1)
            args = ["A1:B2" if k == pos else "1" for k in range(count)]
            out.append((fid, name, pos, count, "=%s(%s)" % (name, ";".join(args))))
    return out


def workbook_stream(path):
    import xlrd.compdoc

    data = open(path, "rb").read()
    doc = xlrd.compdoc.CompDoc(data, logfile=open(os.devnull, "w"))
    return bytes(doc.get_named_stream("Workbook"))


def formulas(stream):
    """{(row, col): token bytes} of the FORMULA records (0x0006) of the stream."""
    out = {}
    pos = 0
    while pos + 4 <= len(stream):
        rtype, size = struct.unpack_from("<HH", stream, pos)
        body = stream[pos + 4:pos + 4 + size]
        if rtype == 0x0006:
            row, col = struct.unpack_from("<HH", body, 0)
            cce = struct.unpack_from("<H", body, 20)[0]
            out[(row, col)] = body[22:22 + cce]
        pos += 4 + size
    return out


def walk(tokens):
    """The operand token ids in order and the function token (id, number, argument count); None
    for a token this small walker does not know."""
    sizes = {0x16: 1, 0x1C: 2, 0x1D: 2, 0x1E: 3, 0x1F: 9, 0x15: 1}
    operands = []
    func = None
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t == 0x19:  # tAttr: a choose table has its jump offsets after it
            grbit = tokens[i + 1]
            i += 4 + (2 * (struct.unpack_from("<H", tokens, i + 2)[0] + 1) if grbit & 0x04 else 0)
            continue
        if t in sizes:
            operands.append(t)
            i += sizes[t]
        elif t & 0x1F == 0x05 and t & 0x60:  # tArea, tAreaV, tAreaA
            operands.append(t)
            i += 9
        elif t & 0x1F == 0x01 and t & 0x60:  # tFunc
            func = (struct.unpack_from("<H", tokens, i + 1)[0], None)
            i += 3
        elif t & 0x1F == 0x02 and t & 0x60:  # tFuncVar
            func = (struct.unpack_from("<H", tokens, i + 2)[0] & 0x7FFF, tokens[i + 1])
            i += 4
        else:
            return None
    return operands, func


def classes(all_cases, path, writer):
    """The lines of one writer's file."""
    written = formulas(workbook_stream(path))
    lines = []
    for n, (fid, name, pos, count, _) in enumerate(all_cases):
        tokens = written.get((n, 3))
        seen = walk(tokens) if tokens is not None else None
        if seen is None:
            continue
        operands, func = seen
        if func is None or func[0] != fid or (func[1] is not None and func[1] != count) or len(operands) != count:
            continue
        cls = CLASSES.get(operands[pos] & 0x60) if operands[pos] & 0x1F == 0x05 else None
        if cls:
            lines.append("%s %d %s %s" % (name, pos, cls, writer))
    return lines


def main():
    import subprocess

    import openpyxl

    out_xls = os.path.join(HERE, "libreoffice-funcargs.xls")
    out_gnumeric = os.path.join(HERE, "gnumeric-funcargs.xls")
    out_classes = os.path.join(HERE, "funcargs.classes")
    all_cases = cases()
    profile = tempfile.mkdtemp(prefix="lo-fixtures-funcargs-")
    try:
        with LibreOffice(profile) as lo:
            doc = lo.new_calc()
            sheet = doc.Sheets.getByIndex(0)
            for n, (_, _, _, _, formula) in enumerate(all_cases):
                sheet.getCellByPosition(3, n).setFormula(formula)
            lo.store(doc, out_xls, "MS Excel 97")
            doc.close(True)
    finally:
        shutil.rmtree(profile, ignore_errors=True)

    work = tempfile.mkdtemp(prefix="funcargs-")
    try:
        wb = openpyxl.Workbook()
        ws = wb.active
        for n, (_, _, _, _, formula) in enumerate(all_cases):
            ws.cell(row=n + 1, column=4, value=formula.replace(";", ","))
        source = os.path.join(work, "calls.xlsx")
        wb.save(source)
        subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:excel_biff8", source, out_gnumeric], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    lo_lines = classes(all_cases, out_xls, "lo")
    gnumeric_lines = classes(all_cases, out_gnumeric, "gnumeric")
    with open(out_classes, "w", encoding="utf-8") as f:
        f.write("# name position class writer: the class a writer gave an area at that argument position\n")
        f.write("# (make_funcarg_classes.py)\n")
        f.write("\n".join(lo_lines + gnumeric_lines) + "\n")
    print(len(all_cases), "calls,", len(lo_lines), "classes from LibreOffice,", len(gnumeric_lines), "from Gnumeric")


if __name__ == "__main__":
    main()
