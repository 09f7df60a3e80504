"""Inputs of hostile.py aimed at the shared-string table's hash, the bound of a text, zip64 local
headers, cells past the last column and folders of many files.

hostile.py sets `h` to itself before any input is made (the writers of zip packages live there).
"""
import os
import random
import struct
import zipfile

h = None  # the hostile module

CT_SST = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"


def texts(count, seed):
    """`count` different texts of 8 lower-case letters (a fixed seed)."""
    rnd = random.Random(seed)
    seen = set()
    while len(seen) < count:
        seen.add("".join(rnd.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(8)))
    return sorted(seen)


def make_crowded_keys(out, scale):
    """Texts of 8 characters whose hash keys could be chosen to crowd were the key fixed: 100,000
    (n) or 400,000 (4n) different ones as inline strings, as str cells and as legacy LABEL
    records; and a shared-strings part holding one text 100,000 (400,000) times, then one inline
    cell (the table's hash made over every copy)."""
    count = 100000 * scale
    words = texts(count, 71)
    rows = [h.key_row()]
    for kind, col in (("inlineStr", "A"), ("str", "B")):
        cells = "".join(
            f'<row r="{r + 2}"><c r="{col}{r + 2}" t="{kind}">'
            + (f"<is><t>{w}</t></is>" if kind == "inlineStr" else f"<v>{w}</v>") + "</c></row>"
            for r, w in enumerate(words))
        h.workbook(os.path.join(out, f"crowded_{kind}.xlsx"), [h.sheet(rows[0] + cells)])
    # LABEL: row, column, format, then the text (its length and an 8-bit flag)
    label = lambda r, text: h.rec(0x0204, struct.pack("<HHHHB", 1 + r % 65000, r // 65000, 15, len(text), 0)
                                  + text.encode())
    h.biff8_book(os.path.join(out, "crowded_labels.xls"), [label(r, w) for r, w in enumerate(words)])
    h.workbook(os.path.join(out, "copies_then_inline.xlsx"),
               [h.sheet(h.key_row() + '<row r="2"><c r="A2" t="inlineStr"><is><t>other</t></is></c></row>')],
               sst=["<t>same</t>"] * count)
    h.good_workbook(out)


def make_long_rich_text(out, scale):
    """A shared-strings part whose second item is 17 (n) or 64 (4n) rich runs of 16,000,000
    characters (each run one token), 272 or 1,024 million characters against the bound of
    268,435,455, between two items the cells show; the keyword in the item after it. (68 runs
    would make a part past the 1 GiB a zip entry may inflate to: the whole package refused.)"""
    run = b"<r><rPr><b/></rPr><t>" + b"a" * 16000000 + b"</t></r>"

    def part():
        yield f'<sst xmlns="{h.NS_MAIN}"><si><t>first</t></si><si>'.encode()
        for _ in range(17 if scale == 1 else 64):
            yield run
        yield f"</si><si><t>{h.KEY}</t></si></sst>".encode()
    cells = ('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
             '<c r="C1" t="s"><v>2</v></c></row>')
    h.workbook(os.path.join(out, "long_rich_text.xlsx"), [h.sheet(cells)], wb_rels=[("sharedStrings", "sst.xml")],
               extra_types=[f'<Override PartName="/xl/sst.xml" ContentType="{CT_SST}"/>'],
               extra_parts=[("xl/sst.xml", part())])


def make_zip64_local(out, scale):
    """Packages whose entries have zip64 local headers as streaming writers leave them (sizes
    0xFFFFFFFF, the sizes in the zip64 extra field), holding the keyword: 100 (n) or 400 (4n)
    of them, each of 1,000 cells."""
    for i in range(100 * scale):
        plain = os.path.join(out, f"plain{i}.tmp")
        h.workbook(plain, [h.sheet(h.key_row() + h.numbers(2, 1000))])
        path = os.path.join(out, f"zip64_{i:03d}.xlsx")
        with zipfile.ZipFile(plain) as zin, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as zout:
            for item in zin.infolist():
                with zout.open(item.filename, "w", force_zip64=True) as f:
                    f.write(zin.read(item.filename))
        os.remove(plain)
        with open(path, "r+b") as f:
            data = bytearray(f.read())
            at = 0
            while (at := data.find(b"PK\x03\x04", at)) >= 0:
                struct.pack_into("<II", data, at + 18, 0xFFFFFFFF, 0xFFFFFFFF)
                at += 4
            f.seek(0)
            f.write(data)


def make_empty_cells(out, scale):
    """A row of 100 MB (n) or 400 MB (4n) of `<c/>` after the keyword's cell (142 KB on disk at
    n): the cells past the last column hold nothing."""
    head = (h.sheet('<row r="1"><c r="A1" t="inlineStr"><is><t>' + h.KEY + "</t></is></c>")
            .split("</sheetData>")[0].encode())
    h.workbook(os.path.join(out, "empty_cells.xlsx"),
               [h.repeated(head, b"<c/>", (100 << 20) // 4 * scale, b"</row></sheetData></worksheet>")])
    h.good_workbook(out)


def make_files_one_folder(out, scale):
    """50,000 (n) or 200,000 (4n) empty text files in one folder."""
    for i in range(50000 * scale):
        open(os.path.join(out, f"f{i:06d}.txt"), "wb").close()


def make_wide_tree(out, scale):
    """A tree of 1,000 (n) or 4,000 (4n) folders of 50 empty text files each."""
    for d in range(1000 * scale):
        folder = os.path.join(out, f"d{d:04d}")
        os.mkdir(folder)
        for i in range(50):
            open(os.path.join(folder, f"f{i:02d}.txt"), "wb").close()


INPUTS = {
    "crowded_keys": make_crowded_keys,
    "long_rich_text": make_long_rich_text,
    "zip64_local": make_zip64_local,
    "empty_cells": make_empty_cells,
    "files_one_folder": make_files_one_folder,
    "wide_tree": make_wide_tree,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "long_rich_text": lambda folder: ["long_rich_text.xlsx"],
    "zip64_local": lambda folder: sorted(f for f in os.listdir(folder) if f.startswith("zip64_")),
    "empty_cells": lambda folder: ["empty_cells.xlsx", "good.xlsx"],
}
BULK_INPUTS = {"files_one_folder", "wide_tree", "zip64_local"}
