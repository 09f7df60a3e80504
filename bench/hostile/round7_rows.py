"""Inputs of hostile.py of the seventh round: rows of empty cells by the gigabyte, the array-area
shapes that cost the most (one area over the whole sheet above areas at every pair of the index's
levels; two-cell areas on rows read up and down), fonts that differ only in tint under a million
runs, and a Word 6 document of millions of one-byte runs whose fonts cycle through code pages.

hostile.py sets `h` to itself before any input is made (the writers of zip packages live there).
"""
import os
import struct

import round6_rows
import round6_runs
import round6_word

h = None  # the hostile module

EMPTY_ROW = b"<c/>" * 16384  # every column of a row, each cell empty and unstyled


def make_empty_cell_rows(out, scale):
    """256 MB (n) or 1 GB (4n) of rows of exactly 16,384 empty <c/> cells (no reference, value or
    style: the row full, no cell past its last column), after the keyword's row: 67 million (268
    million) cells that hold nothing."""
    h.workbook(os.path.join(out, "empty_cell_rows.xlsx"),
               [round6_rows.gigabyte_sheet(scale, lambda r: b'<row r="%d">' % r + EMPTY_ROW + b"</row>")])
    h.good_workbook(out)


def make_array_empty_rows(out, scale):
    """As empty_cell_rows, with an array area over the whole sheet but column A (B1:XFD1048576)
    whose master stands beside the keyword: every <c/> from column B on lies in the area."""
    def sheet():
        rows = round6_rows.gigabyte_sheet(scale, lambda r: b'<row r="%d">' % r + EMPTY_ROW + b"</row>")
        head = next(rows)
        end = head.index(b"</row>")
        yield head[:end] + round6_rows.array_cell(0, 1, "B1:XFD1048576").encode() + head[end:]
        yield from rows
    h.workbook(os.path.join(out, "array_empty_rows.xlsx"), [sheet()])
    h.good_workbook(out)


def make_array_whole_sheet_pairs(out, scale):
    """An array area over the whole sheet below the keyword's row, then one at each of the index's
    315 pairs of levels (as array_level_pairs places them, each overlapping the first), and
    400,000 (n) or 1,600,000 (4n) number cells on the rows of those areas: every cell lies where
    live areas overlap."""
    row_spans = round6_rows.level_rows(21, 1 << 20, {0, 1})
    col_spans = round6_rows.level_rows(15, 1 << 14, set())
    rows = {1: [(0, round6_rows.array_cell(1, 0, "A2:XFD1048576"))]}
    for r1, r2 in row_spans:
        for c1, c2 in col_spans:
            ref = f"{h.col_name(c1)}{r1 + 1}:{h.col_name(c2)}{r2 + 1}"
            rows.setdefault(r1, []).append((c1, round6_rows.array_cell(r1, c1, ref)))
    lines = sorted({r for r1, r2 in row_spans for r in (r1, r2)})
    per_row = 400000 * scale // len(lines) + 1
    for r in lines:
        taken = {c for c, _ in rows.get(r, [])}
        cols = [c for c in range(16384) if c not in taken][:per_row]
        rows.setdefault(r, []).extend((c, f'<c r="{h.col_name(c)}{r + 1}"><v>{c}</v></c>') for c in cols)
    cells = [(r, c, x) for r in sorted(rows) for c, x in sorted(rows[r])]
    h.workbook(os.path.join(out, "array_whole_sheet_pairs.xlsx"), [h.sheet(round6_rows.rows_of_cells(cells))])
    h.good_workbook(out)


def make_array_up_down(out, scale):
    """200,000 (n) or 800,000 (4n) array areas of two cells, one above the other, 100 to a pair of
    rows: the masters' rows first, then their children's rows, each half in the order first, last,
    second, second last, ... (rows that go up and down)."""
    pairs = 2000 * scale
    order = [k for i in range(pairs // 2) for k in (i, pairs - 1 - i)]
    out_rows = [h.key_row()]
    for half in (0, 1):
        for k in order:
            r = 2 + 2 * k + half  # 0-based row
            if half == 0:
                cells = "".join(round6_rows.array_cell(r, c, f"{h.col_name(c)}{r + 1}:{h.col_name(c)}{r + 2}")
                                for c in range(100))
            else:
                cells = "".join(f'<c r="{h.col_name(c)}{r + 1}"><v>1</v></c>' for c in range(100))
            out_rows.append(f'<row r="{r + 1}">{cells}</row>')
    h.workbook(os.path.join(out, "array_up_down.xlsx"), [h.sheet("".join(out_rows))])
    h.good_workbook(out)


def make_font_tints(out, scale):
    """A style sheet of 100,000 (n) or 400,000 (4n) fonts alike but for their theme colour's tint,
    all distinct and 1.8 / count apart (so that the tints within 0.0001 of a run's are several
    fonts' at n), and a shared string of 1,000,000 (4,000,000) runs of one character, each with the
    properties of one of the fonts (a different one from the run before)."""
    fonts, runs = 100000 * scale, 1000000 * scale
    tint = lambda k: f"{-0.9 + 1.8 * k / fonts:.7f}"
    styles = (f'<styleSheet xmlns="{h.NS_MAIN}"><fonts count="{fonts}">'
              + "".join(f'<font><sz val="11"/><color theme="4" tint="{tint(k)}"/><name val="Calibri"/></font>'
                        for k in range(fonts))
              + '</fonts><fills count="1"><fill/></fills><borders count="1"><border/></borders>'
              '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellXfs></styleSheet>')

    def items():
        yield b"<si>"
        for first in range(0, runs, 100000):
            yield "".join(f'<r><rPr><sz val="11"/><color theme="4" tint="{tint(k * 7919 % fonts)}"/>'
                          f'<rFont val="Calibri"/></rPr><t>a</t></r>' for k in range(first, min(runs, first + 100000))
                          ).encode()
        yield b"</si>"

    def sst():
        yield f'<sst xmlns="{h.NS_MAIN}">'.encode()
        yield from items()
        yield b"</sst>"
    h.workbook(os.path.join(out, "font_tints.xlsx"),
               [h.sheet(h.key_row() + '<row r="2"><c r="A2" t="s"><v>0</v></c></row>')],
               wb_rels=[("sharedStrings", "sst.xml"), ("styles", "styles.xml")],
               extra_types=[f'<Override PartName="/xl/sst.xml" ContentType="{round6_runs.CT_SST}"/>'],
               extra_parts=[("xl/sst.xml", sst()), ("xl/styles.xml", styles)])
    h.good_workbook(out)


WORD6_FONTS = ((b"Arial", 0), (b"Arial Cyr", 204), (b"Arial CE", 238), (b"Arial Greek", 161))
RUNS_PER_PAGE = 96  # character runs of a property page (FKP): 97 offsets, 96 bytes, 4 property lists


def word6_cycling_runs(path, count):
    """A Word 6.0 document (not fast saved) of `count` characters, each its own run of the character
    property pages, the runs' fonts cycling through fonts of four character sets (Western, Cyrillic,
    Eastern European, Greek: a code page a run), the pages listed by a PlcfbteChpx. The pages come
    first, after the file information block, so that their 16-bit numbers reach 6 million runs."""
    page_count = (count + RUNS_PER_PAGE - 1) // RUNS_PER_PAGE
    if page_count + 1 > 0xFFFF:
        raise ValueError(f"{count} runs need more pages than a page number names")
    word = bytearray(512)
    struct.pack_into("<HHH", word, 0, 0xA5DC, 104, 0)
    struct.pack_into("<H", word, 0x06, 0x0409)
    fc_min = 512 * (1 + page_count)
    # The property lists of a page, one per font: a size byte, then sprmCFtc (93) and the font.
    lists = [bytes([3, 93]) + struct.pack("<H", f) for f in range(len(WORD6_FONTS))]
    fcs, pages = [], []
    for first in range(0, count, RUNS_PER_PAGE):
        runs = min(RUNS_PER_PAGE, count - first)
        page = bytearray(512)
        struct.pack_into(f"<{runs + 1}I", page, 0, *(fc_min + first + i for i in range(runs + 1)))
        at = 4 * (runs + 1) + runs
        at += at & 1
        places = []
        for lst in lists:
            places.append(at // 2)
            page[at:at + len(lst)] = lst
            at += len(lst) + (len(lst) & 1)
        for i in range(runs):
            page[4 * (runs + 1) + i] = places[(first + i) % len(lists)]
        page[511] = runs
        fcs.append(fc_min + first)
        pages.append(len(word) // 512)
        word += page
    word += (b"lorem ipsum dolor sit amet " * (count // 27 + 1))[:count]
    fc_mac = len(word)
    fcs.append(fc_mac)
    table = b""
    for name, charset in WORD6_FONTS:
        body = struct.pack("<BHBB", 0x22, 400, charset, 0) + name + b"\0"
        table += bytes([len(body)]) + body
    fonts_at = len(word)
    word += struct.pack("<H", len(table) + 2) + table
    plc_at = len(word)
    word += struct.pack(f"<{len(fcs)}I", *fcs) + struct.pack(f"<{len(pages)}H", *pages)
    struct.pack_into("<II", word, 0x18, fc_min, fc_mac)
    struct.pack_into("<I", word, 0x34, count)
    struct.pack_into("<II", word, 0xB8, plc_at, len(word) - plc_at)
    struct.pack_into("<II", word, 0xD0, fonts_at, len(table) + 2)
    word += b"\0" * (-len(word) % 512)
    struct.pack_into("<I", word, 0x20, len(word))  # cbMac
    h.compound(path, {"WordDocument": bytes(word)})


def make_doc_cycling_runs(out, scale):
    """A Word 6 document of 1,500,000 (n) or 6,000,000 (4n) characters, each its own run of the
    property pages, the runs' code pages cycling through four, and a good .doc holding the keyword
    (6,000,000 runs fill nearly every page number a page table names)."""
    word6_cycling_runs(os.path.join(out, "cycling_runs.doc"), 1500000 * scale)
    round6_word.good_doc(out)


INPUTS = {
    "empty_cell_rows": make_empty_cell_rows,
    "array_empty_rows": make_array_empty_rows,
    "doc_cycling_runs": make_doc_cycling_runs,
    "font_tints": make_font_tints,
    "array_whole_sheet_pairs": make_array_whole_sheet_pairs,
    "array_up_down": make_array_up_down,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "empty_cell_rows": lambda folder: ["empty_cell_rows.xlsx", "good.xlsx"],
    "array_empty_rows": lambda folder: ["array_empty_rows.xlsx", "good.xlsx"],
    "doc_cycling_runs": lambda folder: ["good.doc"],
    "font_tints": lambda folder: ["font_tints.xlsx", "good.xlsx"],
    "array_whole_sheet_pairs": lambda folder: ["array_whole_sheet_pairs.xlsx", "good.xlsx"],
    "array_up_down": lambda folder: ["array_up_down.xlsx", "good.xlsx"],
}


def check_empty_cell_rows(lines, warnings):
    """The empty cells hold nothing and take no place in the model: its one cell is the keyword's."""
    cells = [line for line in lines if line.startswith("cell\t")]
    return None if len(cells) == 1 and h.KEY in cells[0] else f"{len(cells)} cells in the model: {cells[:3]}"


def work_empty_cell_rows(counts):
    """The rows of empty cells are read a run at a time: of the millions of cells read, no more are
    handed to the reader's per-cell step one by one than there are rows (the keyword's cell is)."""
    if counts.get("cells", 0) < 16384 * 1000:
        return f"{counts.get('cells')} cells read, not the rows' millions"
    if counts.get("one_by_one", 1 << 62) > counts.get("rows", 0):
        return f"{counts.get('one_by_one')} cells handed on one by one in {counts.get('rows')} rows"
    return None


def check_array_empty_rows(lines, warnings):
    """The empty cells in the array area are not its children: the model holds the keyword's cell
    and the area's master."""
    cells = [line for line in lines if line.startswith("cell\t")]
    return None if len(cells) == 2 and h.KEY in cells[0] else f"{len(cells)} cells in the model: {cells[:3]}"


# What the reader's work must be, told from xlsx_sheet_work's counts (a count, not a time).
WORK_CHECKS = {"empty_cell_rows": {"empty_cell_rows.xlsx": work_empty_cell_rows}}
# What the model of a workbook must hold, told from its xls_dump lines (a count, not a time).
DUMP_CHECKS = {"empty_cell_rows": {"empty_cell_rows.xlsx": check_empty_cell_rows},
               "array_empty_rows": {"array_empty_rows.xlsx": check_array_empty_rows}}
# Workbooks also loaded whole through xls_dump.
DUMPED = {"empty_cell_rows.xlsx", "array_empty_rows.xlsx", "array_whole_sheet_pairs.xlsx", "array_up_down.xlsx"}
# Workbooks whose sheet part inflates to a gigabyte, with that part: `unzip -p` of it is timed beside.
INFLATED = {"empty_cell_rows.xlsx": "xl/worksheets/sheet1.xml", "array_empty_rows.xlsx": "xl/worksheets/sheet1.xml"}
