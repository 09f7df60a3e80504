#!/usr/bin/python3
"""Makes lo-chartprops.xls and lo-chartprops.lo: legacy charts with their settings as LibreOffice
writes and reads them.

lo-chartprops.xls  LibreOffice (python3-uno) builds a workbook: sheet "Data" with three number
                   columns and a category column, and on it four embedded charts with settings
                   set through the chart API: a line chart (legend on top, category axis with
                   crossing major and inner minor ticks and its labels at the low end, value axis
                   logarithmic and reversed with a fixed minimum, empty cells as zero, hidden
                   cells plotted), a bar chart (legend on the left, categories reversed, value
                   axis without ticks and labels, value labels on its first series, empty cells
                   as gaps), a 3-D column chart in perspective (legend at the bottom) and a pie
                   chart (percent and category labels, legend on the right). It is saved with the
                   "MS Excel 97" filter: every chart becomes an embedded chart sub-stream.
lo-chartprops.lo   LibreOffice loads lo-chartprops.xls again and reads each chart back, in the
                   order of the sheet's charts, one line per value it reads (fields joined by
                   tabs):
                     chart  place legend emptyCells onlyVisibleCells(0/1) perspective(0/1, empty 2-D)
                     axis   place kind(category/value) major minor labels reverse(0/1) value-options
                     labels place series flags(value|percent|category)
                   in the words of xls_dump's biffchart, biffaxis and biffseries lines (value
                   options: those of autoMin, autoMax, autoMajor and logScale that hold).

Run: /usr/bin/python3 tests/data/xls-charts/make_chartprops.py
"""

import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "xlsx"))
from fixturetools import LibreOffice, fill_cells  # noqa: E402

XLS = os.path.join(HERE, "lo-chartprops.xls")
LO = os.path.join(HERE, "lo-chartprops.lo")

LEGEND = {"BOTTOM": "bottom", "TOP": "top", "RIGHT": "right", "LEFT": "left"}
MISSING = {0: "notPlotted", 1: "zero", 2: "interpolated"}
TICKS = ["none", "inside", "outside", "cross"]
LABELPOS = {"OUTSIDE_START": "low", "OUTSIDE_END": "high", "NEAR_AXIS": "nextToAxis",
            "NEAR_AXIS_OTHER_SIDE": "nextToAxis"}


def enum(uno, type_name, value):
    return uno.Enum(type_name, value)


def make(office):
    import uno
    from com.sun.star.awt import Rectangle
    from com.sun.star.table import CellRangeAddress

    doc = office.new_calc()
    sheet = doc.Sheets.getByIndex(0)
    sheet.Name = "Data"
    rows = [["Item", "North", "South", "East"]] + [
        [name, 10 + i * 3, 20 - i * 2, 5 + i * i] for i, name in enumerate(["Apples", "Pears", "Plums", "Figs"])]
    fill_cells(sheet, rows)
    charts = sheet.getCharts()

    def add(name, top, diagram, last_col=3):
        rng = CellRangeAddress(Sheet=0, StartColumn=0, StartRow=0, EndColumn=last_col, EndRow=4)
        charts.addNewByName(name, Rectangle(6000, top, 9000, 6000), (rng,), True, True)
        chart = charts.getByName(name).getEmbeddedObject()
        chart.setDiagram(chart.createInstance(diagram))
        return chart

    c = add("Line", 0, "com.sun.star.chart.LineDiagram")
    c.HasLegend = True
    c.getLegend().Alignment = enum(uno, "com.sun.star.chart.ChartLegendPosition", "TOP")
    d = c.getDiagram()
    d.MissingValueTreatment = 1
    d.IncludeHiddenCells = True
    x = d.getXAxis()
    x.Marks = 3
    x.HelpMarks = 1
    x.LabelPosition = enum(uno, "com.sun.star.chart.ChartAxisLabelPosition", "OUTSIDE_START")
    y = d.getYAxis()
    y.Logarithmic = True
    y.ReverseDirection = True
    y.AutoMin = False
    y.Min = 1.0

    c = add("Bar", 7000, "com.sun.star.chart.BarDiagram")
    c.HasLegend = True
    c.getLegend().Alignment = enum(uno, "com.sun.star.chart.ChartLegendPosition", "LEFT")
    d = c.getDiagram()
    d.MissingValueTreatment = 0
    d.getXAxis().ReverseDirection = True
    y = d.getYAxis()
    y.Marks = 0
    y.HelpMarks = 0
    y.DisplayLabels = False
    d.getDataRowProperties(0).DataCaption = 1  # ChartDataCaption.VALUE

    c = add("Column3D", 14000, "com.sun.star.chart.BarDiagram")
    c.HasLegend = True
    c.getLegend().Alignment = enum(uno, "com.sun.star.chart.ChartLegendPosition", "BOTTOM")
    d = c.getDiagram()
    d.Vertical = False
    d.Dim3D = True
    d.D3DScenePerspective = enum(uno, "com.sun.star.drawing.ProjectionMode", "PERSPECTIVE")

    c = add("Pie", 21000, "com.sun.star.chart.PieDiagram", last_col=1)
    c.HasLegend = True
    c.getLegend().Alignment = enum(uno, "com.sun.star.chart.ChartLegendPosition", "RIGHT")
    c.getDiagram().getDataRowProperties(0).DataCaption = 2 | 4  # PERCENT | TEXT
    office.store(doc, XLS, "MS Excel 97")
    doc.close(True)


def read(office):
    doc = office.load(XLS)
    charts = doc.Sheets.getByName("Data").getCharts()
    lines = []
    for place in range(charts.getCount()):
        c = charts.getByIndex(place).getEmbeddedObject()
        d = c.getDiagram()
        legend = LEGEND.get(c.getLegend().Alignment.value, "") if c.HasLegend else ""
        three_d = d.getPropertySetInfo().hasPropertyByName("Dim3D") and d.Dim3D
        perspective = ("1" if d.D3DScenePerspective.value == "PERSPECTIVE" else "0") if three_d else ""
        lines.append("\t".join(["chart", str(place), legend, MISSING[d.MissingValueTreatment],
                                "0" if d.IncludeHiddenCells else "1", perspective]))
        # A pie chart has no axes in the legacy file; LibreOffice gives its diagram axes anyway.
        pie = d.getDiagramType() == "com.sun.star.chart.PieDiagram"
        kinds = [] if pie or not d.getPropertySetInfo().hasPropertyByName("HasXAxis") else [
            ("category", d.getXAxis() if d.HasXAxis else None), ("value", d.getYAxis() if d.HasYAxis else None)]
        for kind, a in kinds:
            if a is None:
                continue
            labels = LABELPOS[a.LabelPosition.value] if a.DisplayLabels else "none"
            opts = []
            if kind == "value":
                # AutoStepHelp is left out: LibreOffice does not take the file's automatic minor unit.
                for flag, word in (("AutoMin", "autoMin"), ("AutoMax", "autoMax"), ("AutoStepMain", "autoMajor"),
                                   ("Logarithmic", "logScale")):
                    if getattr(a, flag):
                        opts.append(word)
            lines.append("\t".join(["axis", str(place), kind, TICKS[a.Marks], TICKS[a.HelpMarks], labels,
                                    "1" if a.ReverseDirection else "0", "|".join(opts)]))
        n = 0
        while True:
            try:
                p = d.getDataRowProperties(n)
            except Exception:
                break
            words = [w for bit, w in ((1, "value"), (2, "percent"), (4, "category")) if p.DataCaption & bit]
            if words:
                lines.append("\t".join(["labels", str(place), str(n), "|".join(words)]))
            n += 1
    doc.close(True)
    return lines


def main():
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    try:
        with LibreOffice(profile) as office:
            make(office)
            lines = read(office)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    with open(LO, "w") as f:
        f.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    main()
