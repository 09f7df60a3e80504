#!/usr/bin/python3
"""Writes xlrd-functions.tsv: xlrd's table of the legacy function numbers (xlrd.formula.func_defs),
one line per function: number, name, least and most arguments. The function-table test compares
the engine's table with it.

Run with Debian's python3 (python3-xlrd) from any folder.
"""
import os

import xlrd.formula

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    with open(os.path.join(HERE, "xlrd-functions.tsv"), "w", encoding="utf-8", newline="\n") as out:
        for number in sorted(xlrd.formula.func_defs):
            name, least, most = xlrd.formula.func_defs[number][:3]
            out.write("%d\t%s\t%d\t%d\n" % (number, name, least, most))


if __name__ == "__main__":
    main()
