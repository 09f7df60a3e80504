#!/usr/bin/python3
"""Makes gn-chartsheet-between.xls: a BIFF8 workbook whose chart sheet stands between worksheets.

Gnumeric (ssconvert) writes it from a Gnumeric workbook made here: worksheet "First", then the chart
sheet "Graph" (gnm:SheetType="object") holding a line chart of two series, the first with constant
values {1.5,2.5,3.5} and categories {"north","south","east"}, which Gnumeric keeps in the chart
sheet's own data cache (SIINDEX followed by NUMBER and LABEL records), the second naming
First!$B$1:$B$5; then six worksheets "Third" .. "Eighth". Each worksheet holds five rows of a text
naming its sheet and row in column A and two numbers in B and C, so that a cell read under another
sheet's name shows. The sheet list (BOUNDSHEET) gives each sheet's BOF offset.

The tests damage the length of a NUMBER or LABEL record of the chart sheet's data cache and compare
the worksheets with python3-xlrd's reading of the sound file.

Run: /usr/bin/python3 tests/data/xls-charts/make_chartsheet_between.py (needs gnumeric).
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WORKSHEETS = ["First", "Third", "Fourth", "Fifth", "Sixth", "Seventh", "Eighth"]


def cells(sheet, index):
    out = []
    for r in range(5):
        values = [("%s row %d" % (sheet, r + 1), 60), (str((index + 1) * 100 + r), 40),
                  (str((index + 1) * 1000 + r * 7 + 0.5), 40)]
        for c, (v, t) in enumerate(values):
            out.append('<gnm:Cell Row="%d" Col="%d" ValueType="%d">%s</gnm:Cell>' % (r, c, t, v))
    return "".join(out)


def series(values):
    return ('<GogObject role="Series"><data>'
            '<dimension id="-1" type="GnmGODataScalar">"Cached"</dimension>'
            '<dimension id="0" type="GnmGODataVector">{"north","south","east"}</dimension>'
            '<dimension id="1" type="GnmGODataVector">%s</dimension></data></GogObject>' % values)


def workbook():
    names = WORKSHEETS[:1] + ["Graph"] + WORKSHEETS[1:]
    index = "".join('<gnm:SheetName%s>%s</gnm:SheetName>' % (' gnm:SheetType="object"' if n == "Graph" else "", n)
                    for n in names)
    sheets = []
    for n in names:
        if n == "Graph":
            sheets.append(
                '<gnm:Sheet><gnm:Name>Graph</gnm:Name><gnm:MaxCol>-1</gnm:MaxCol><gnm:MaxRow>-1</gnm:MaxRow>'
                '<gnm:Cells/><gnm:Objects><gnm:SheetObjectGraph ObjectBound="A1:H20" ObjectOffset="0 0 0 0" '
                'Direction="17" Print="1"><GogObject type="GogGraph"><GogObject role="Chart">'
                '<GogObject role="Plot" type="GogLinePlot">%s%s</GogObject></GogObject></GogObject>'
                '</gnm:SheetObjectGraph></gnm:Objects></gnm:Sheet>' %
                (series("{1.5,2.5,3.5}"), series("First!$B$1:$B$5")))
        else:
            sheets.append('<gnm:Sheet><gnm:Name>%s</gnm:Name><gnm:MaxCol>2</gnm:MaxCol><gnm:MaxRow>4</gnm:MaxRow>'
                          '<gnm:Cells>%s</gnm:Cells></gnm:Sheet>' % (n, cells(n, WORKSHEETS.index(n))))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">'
            '<gnm:SheetNameIndex>%s</gnm:SheetNameIndex><gnm:Sheets>%s</gnm:Sheets></gnm:Workbook>\n' %
            (index, "".join(sheets)))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "between.gnumeric")
        with open(src, "w") as f:
            f.write(workbook())
        subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:excel_biff8", src,
                        os.path.join(HERE, "gn-chartsheet-between.xls")], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(main())
