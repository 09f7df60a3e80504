#!/usr/bin/python3
"""find_tree.py openpyxl|xlrd FOLDER KEYWORD: the tree benchmark's peer search in one process:
every .xlsx of the folder through openpyxl's read-only mode, or every .xls through xlrd 1.2, each
cell's value as text, letters folded, the first hit per file counted; prints "searched N" and
"hits N"."""
import os
import sys


def main(kind, folder, keyword):
    wanted = keyword.upper()
    ext = ".xlsx" if kind == "openpyxl" else ".xls"
    files = sorted(f for f in os.listdir(folder) if f.endswith(ext))
    hits = 0
    if kind == "openpyxl":
        import openpyxl
        for name in files:
            wb = openpyxl.load_workbook(os.path.join(folder, name), read_only=True, data_only=True)
            if any(v is not None and wanted in str(v).upper()
                   for ws in wb.worksheets for row in ws.iter_rows(values_only=True) for v in row):
                hits += 1
            wb.close()
    else:
        import xlrd
        for name in files:
            book = xlrd.open_workbook(os.path.join(folder, name))
            if any(v != "" and wanted in str(v).upper()
                   for sh in book.sheets() for r in range(sh.nrows) for v in sh.row_values(r)):
                hits += 1
    print("searched %d" % len(files))
    print("hits %d" % hits)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
