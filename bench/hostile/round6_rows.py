"""Inputs of hostile.py aimed at the reader's index of array-formula areas and at sheet parts that
inflate to a gigabyte: full rows, a cell past the last column on every row, skipped content full
of namespace declarations.

hostile.py sets `h` to itself before any input is made (the writers of zip packages live there).
"""
import os

h = None  # the hostile module

# The index of array areas once placed a key by the top bits of (key + 1) times this constant
# (mod 2^64), the same for every load; its keys are (row << 14 | column) for an area of one cell.
OLD_MULTIPLIER = 0x9E3779B97F4A7C15
KEY_BITS = 34  # 20 bits of row, 14 of column


def crowded_cells(count):
    """At least `count` cells (row, column) whose keys the old placement put next to each other:
    (key + 1) * OLD_MULTIPLIER mod 2^64 below a bound W, so that every table size puts them in its
    first few places. The products of k = 1..2^34 with the multiplier form a lattice with the
    multiples of 2^64; its points in the box k <= 2^34, product < W are found from a reduced basis
    (scaled so that the box is square), about 2^34 * W / 2^64 of them."""
    m, k_max = 1 << 64, 1 << KEY_BITS
    w = 2 * count * m // k_max
    # points (k * w, y * k_max) of the scaled lattice: the box is then [0, k_max * w] squared
    u, v = (w, OLD_MULTIPLIER * k_max), (0, m * k_max)
    dot = lambda a, b: a[0] * b[0] + a[1] * b[1]
    while True:  # Lagrange-Gauss reduction
        if dot(u, u) > dot(v, v):
            u, v = v, u
        q = round(dot(u, v) / dot(u, u)) if dot(u, u) else 0
        if q == 0:
            break
        v = (v[0] - q * u[0], v[1] - q * u[1])
    det = u[0] * v[1] - u[1] * v[0]
    side = k_max * w
    # the box's corners in the basis' coordinates bound the combinations to try
    coords = []
    for x, y in ((0, 0), (side, 0), (0, side), (side, side)):
        coords.append(((x * v[1] - y * v[0]) / det, (u[0] * y - u[1] * x) / det))
    a_lo, a_hi = int(min(c[0] for c in coords)) - 2, int(max(c[0] for c in coords)) + 2
    b_lo, b_hi = int(min(c[1] for c in coords)) - 2, int(max(c[1] for c in coords)) + 2
    keys = set()
    for a in range(a_lo, a_hi + 1):
        for b in range(b_lo, b_hi + 1):
            x = a * u[0] + b * v[0]
            if x <= 0 or x > side or x % w:
                continue
            k = x // w
            if (k * OLD_MULTIPLIER) % m < w:
                keys.add(k - 1)
    cells = sorted((key >> 14, key & 0x3FFF) for key in keys)
    if len(cells) < count:
        raise RuntimeError(f"only {len(cells)} crowded keys found")
    return cells[:count]


def array_cell(row, col, ref=None):
    """An array-formula master at (row, col) (0-based) over `ref` (its own cell when None)."""
    name = f"{h.col_name(col)}{row + 1}"
    return f'<c r="{name}"><f t="array" ref="{ref or name}">1</f><v>1</v></c>'


def rows_of_cells(cells):
    """Row elements holding the cells (row, column, xml) in order, the keyword's row first."""
    out = [h.key_row()]
    at = 0
    while at < len(cells):
        row = cells[at][0]
        end = at
        while end < len(cells) and cells[end][0] == row:
            end += 1
        out.append(f'<row r="{row + 1}">' + "".join(c[2] for c in cells[at:end]) + "</row>")
        at = end
    return "".join(out)


def make_array_crowded_chain(out, scale):
    """25,000 (n) or 100,000 (4n) one-cell array formulas at cells whose keys the index's old,
    fixed placement put in one run of places (walked whole by each insertion: n^2/2 steps)."""
    cells = [(r, c, array_cell(r, c)) for r, c in crowded_cells(25000 * scale) if r > 0]
    h.workbook(os.path.join(out, "array_crowded_chain.xlsx"), [h.sheet(rows_of_cells(cells))])
    h.good_workbook(out)


def make_array_one_cell_areas(out, scale):
    """1,000,000 (n) or 4,000,000 (4n) one-cell array formulas, 16 to a row."""
    count = 1000000 * scale
    width = 16

    def rows():
        yield h.sheet(h.key_row()).split("</sheetData>")[0].encode()
        for r in range(1, count // width + 1):
            yield (f'<row r="{r + 1}">' + "".join(array_cell(r, c) for c in range(width)) + "</row>").encode()
        yield b"</sheetData></worksheet>"
    h.workbook(os.path.join(out, "array_one_cell_areas.xlsx"), [rows()])
    h.good_workbook(out)


def level_rows(levels, limit, avoid):
    """Per level L (0..levels-1) two neighbouring lines whose numbers differ in bit width L (one
    line at level 0), no line used twice nor in `avoid`: [(first, last)]."""
    used = set(avoid)
    spans = []
    for level in range(levels):
        if level == 0:
            first = last = next(i for i in range(3, limit) if i not in used and i - 1 not in used and i + 1 not in used)
        else:
            step = 1 << (level - 1)  # a line m = step * odd, then (m - 1) ^ m has bit width `level`
            m = next(step * j for j in range(1, limit, 2)
                     if step * j + 1 < limit and not {step * j - 2, step * j - 1, step * j, step * j + 1} & used)
            first, last = m - 1, m
        used.update(range(first - 1, last + 2))
        spans.append((first, last))
    return spans


def make_array_level_pairs(out, scale):
    """An array area at every pair of row and column levels of the index (21 x 15 = 315 areas of
    one to four cells, in the first half of the sheet), one area over the last columns of the
    second half, then 250,000 (n) or 1,000,000 (4n) one-cell areas (so that the index is larger
    than the processor's caches) and as many number cells, all after the areas: each cell is
    looked for in every pair of levels in use."""
    row_spans = level_rows(21, 1 << 20, {0})
    col_spans = level_rows(15, 1 << 14, set())
    cells = []
    for r1, r2 in row_spans:
        for c1, c2 in col_spans:
            ref = f"{h.col_name(c1)}{r1 + 1}:{h.col_name(c2)}{r2 + 1}"
            cells.append((r1, c1, array_cell(r1, c1, ref)))
    half = 1 << 19
    cells.append((half + 1, 16000, array_cell(half + 1, 16000, f"{h.col_name(16000)}{half + 2}:XFD1048576")))
    count = 250000 * scale
    row = half + 2
    for i in range(0, count, 100):  # the one-cell areas, 100 to a row
        cells.extend((row, c, array_cell(row, c)) for c in range(100, 200))
        row += 1
    for i in range(0, count, 1000):  # the number cells, 1,000 to a row
        cells.extend((row, c, f'<c r="{h.col_name(c)}{row + 1}"><v>{c}</v></c>') for c in range(200, 1200))
        row += 1
    cells.sort(key=lambda c: (c[0], c[1]))
    h.workbook(os.path.join(out, "array_level_pairs.xlsx"), [h.sheet(rows_of_cells(cells))])
    h.good_workbook(out)


def gigabyte_sheet(scale, row_xml):
    """The keyword's row, then rows `row_xml(r)` (bytes) up to 256 MB (n) or 1 GB (4n): the part
    stays within the 1 GiB a zip entry may inflate to."""
    head = h.sheet(h.key_row()).split("</sheetData>")[0].encode()
    tail = b"</sheetData></worksheet>"
    room = (256 << 20) * scale - len(head) - len(tail)
    yield head
    r = 2
    while len(row := row_xml(r)) <= room:
        yield row
        room -= len(row)
        r += 1
    yield tail


FULL_ROW = b"<c><v>1</v></c>" * 16384  # every column of a row, each cell a number


def make_full_rows(out, scale):
    """256 MB (n) or 1 GB (4n) of rows whose 16,384 cells (no reference: each the next column)
    hold a number: 16 million (67 million) cells."""
    h.workbook(os.path.join(out, "full_rows.xlsx"),
               [gigabyte_sheet(scale, lambda r: b'<row r="%d">' % r + FULL_ROW + b"</row>")])
    h.good_workbook(out)


def make_full_rows_fractions(out, scale):
    """As full_rows, each cell holding 0.25 (a number with decimals, which the reader parses and
    the cell store packs as hundredths, not as a small whole number): 15 million (63 million)
    cells."""
    row = b"<c><v>0.25</v></c>" * 16384
    h.workbook(os.path.join(out, "full_rows_fractions.xlsx"),
               [gigabyte_sheet(scale, lambda r: b'<row r="%d">' % r + row + b"</row>")])
    h.good_workbook(out)


def make_cell_past_last_column(out, scale):
    """256 MB (n) or 1 GB (4n) of full rows as full_rows has them, each with one more cell past the
    last column."""
    h.workbook(os.path.join(out, "cell_past_last_column.xlsx"),
               [gigabyte_sheet(scale, lambda r: b'<row r="%d">' % r + FULL_ROW + b"<c><v>2</v></c></row>")])
    h.good_workbook(out)


def make_skipped_namespaces(out, scale):
    """A sheet whose cells are followed by an element the reader does not know holding 256 MB (n)
    or 1 GB (4n) of elements that declare namespaces (each start tag a declaration or two, empty
    elements and nested ones), the keyword's row before it."""
    unit = (b'<p:a xmlns:p="urn:hostile:p"><q:b xmlns:q="urn:hostile:q" xmlns="urn:hostile:d"/>'
            b'<c xmlns:r="urn:hostile:r"><r:d/></c></p:a>')
    head = h.sheet(h.key_row()).split("</worksheet>")[0].encode() + b'<x:unknown xmlns:x="urn:hostile:x">'
    tail = b"</x:unknown></worksheet>"
    h.workbook(os.path.join(out, "skipped_namespaces.xlsx"),
               [h.repeated(head, unit, ((256 << 20) * scale - len(head) - len(tail)) // len(unit), tail)])
    h.good_workbook(out)


INPUTS = {
    "array_crowded_chain": make_array_crowded_chain,
    "array_one_cell_areas": make_array_one_cell_areas,
    "array_level_pairs": make_array_level_pairs,
    "full_rows": make_full_rows,
    "full_rows_fractions": make_full_rows_fractions,
    "cell_past_last_column": make_cell_past_last_column,
    "skipped_namespaces": make_skipped_namespaces,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {name: (lambda folder, name=name: sorted([f"{name}.xlsx", "good.xlsx"])) for name in INPUTS}
# Workbooks also loaded whole through xls_dump.
DUMPED = {"array_crowded_chain.xlsx", "array_one_cell_areas.xlsx", "array_level_pairs.xlsx", "full_rows.xlsx"}
# Workbooks whose sheet part inflates to a gigabyte, with that part: `unzip -p` of it is timed beside.
INFLATED = {book: "xl/worksheets/sheet1.xml"
            for book in ("full_rows.xlsx", "full_rows_fractions.xlsx", "cell_past_last_column.xlsx", "skipped_namespaces.xlsx")}
