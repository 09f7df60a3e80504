"""Inputs of hostile.py aimed at the Word binary reader's runs, as bench/hostile/doc_hunt.py's hunt
led to them: a stretch of text cut into runs of one byte whose properties take turns, named again
and again by pieces at running character positions (up to the main text's limit of 32 Mi
characters), so that a reader that looks up each run afresh, or decodes each run's bytes anew,
does that work for every character of the story. A Word 97 document whose every other byte is
deleted text, and a Word 6.0 document whose runs take turns between a Hebrew and a Japanese font
(code pages whose converter is called for each run).

hostile.py sets `h` to itself before any input is made (the compound-file writer lives there).
"""
import os
import struct

h = None  # the hostile module

CRUN = 101  # runs of a character property page (FKP), the most it holds
PIECES = 160  # pieces naming the stretch, one after another


def stretch(size):
    return (b"lorem ipsum dolor sit amet " * (size // 27 + 1))[:size]


def page_of(fc, runs, places, props):
    """A character property page: `runs` runs of one byte from `fc`, the run r's properties at
    the place `places[r % len(places)]` (half the offset in the page), each place's properties
    from `props` ({place: bytes})."""
    page = bytearray(512)
    for r in range(runs + 1):
        struct.pack_into("<I", page, 4 * r, fc + r)
    for r in range(runs):
        page[4 * (runs + 1) + r] = places[r % len(places)]
    for place, chpx in props.items():
        page[2 * place:2 * place + len(chpx)] = chpx
    page[511] = runs
    return bytes(page)


def deleted_runs_doc(path, pages):
    """A Word 97 document: `pages` property pages of 101 runs of one byte over its text, every
    other run deleted (sprmCFRMarkDel 1), the text named by 160 pieces one after another."""
    size = CRUN * pages
    word = h.doc_fib()
    fc = len(word)
    word += stretch(size)
    word += b"\0" * (-len(word) % 512)
    first = len(word) // 512
    for p in range(pages):
        word += page_of(fc + p * CRUN, CRUN, [0, 0xF8], {0xF8: b"\x03\x00\x08\x01"})
    struct.pack_into("<I", word, 0x4C, size * PIECES)
    cps = [i * size for i in range(PIECES + 1)]
    plc = struct.pack(f"<{len(cps)}I", *cps) + struct.pack("<HIH", 0, (fc * 2) | 0x40000000, 0) * PIECES
    table = b"\x02" + struct.pack("<I", len(plc)) + plc
    bte = len(table)
    table += struct.pack(f"<{pages + 1}I", *[fc + p * CRUN for p in range(pages + 1)])
    table += struct.pack(f"<{pages}I", *range(first, first + pages))
    struct.pack_into("<II", word, 0x9A + 12 * 8, bte, len(table) - bte)
    struct.pack_into("<II", word, 0x9A + 33 * 8, 0, bte)
    h.compound(path, {"WordDocument": bytes(word), "1Table": table})


def code_page_runs_doc(path, pages):
    """A fast-saved Word 6.0 document: `pages` property pages of 101 runs of one byte over its
    text, the runs taking turns between a font of the Hebrew character set (Windows-1255) and one
    of the Japanese (Shift JIS), the text named by 160 pieces one after another."""
    size = CRUN * pages
    word = bytearray(0x300)
    struct.pack_into("<HHH", word, 0, 0xA5DC, 104, 0)
    struct.pack_into("<H", word, 0x06, 0x0409)
    struct.pack_into("<H", word, 0x0A, 0x0004)  # fComplex
    fc = len(word)
    word += stretch(size)
    # The font table: a 16-bit size, then fonts (a byte one less than the font's size, family,
    # weight, character set, alternative name, the name and a 0).
    fonts = b"".join(bytes([6, 0, 0, 0, charset, 0]) + b"F\0" for charset in (177, 128))
    fonts_at = len(word)
    word += struct.pack("<H", len(fonts) + 2) + fonts
    word += b"\0" * (-len(word) % 512)
    first = len(word) // 512
    for p in range(pages):
        # sprmCFtc (93) with font 0, then with font 1
        word += page_of(fc + p * CRUN, CRUN, [0xF0, 0xF2], {0xF0: bytes([3, 93, 0, 0]), 0xF2: bytes([3, 93, 1, 0])})
    bte = len(word)
    word += struct.pack(f"<{pages + 1}I", *[fc + p * CRUN for p in range(pages + 1)])
    word += struct.pack(f"<{pages}H", *range(first, first + pages))
    clx = len(word)
    cps = [i * size for i in range(PIECES + 1)]
    plc = struct.pack(f"<{len(cps)}I", *cps) + struct.pack("<HIH", 0, fc, 0) * PIECES
    word += b"\x02" + struct.pack("<I", len(plc)) + plc
    struct.pack_into("<II", word, 0x18, fc, fc + size)
    struct.pack_into("<I", word, 0x34, size * PIECES)
    struct.pack_into("<II", word, 0xB8, bte, clx - bte)  # PlcfbteChpx
    struct.pack_into("<II", word, 0xD0, fonts_at, len(fonts) + 2)  # the font table
    struct.pack_into("<II", word, 0x160, clx, len(word) - clx)  # the Clx
    word += b"\0" * (-len(word) % 512)
    struct.pack_into("<I", word, 0x20, len(word))  # cbMac
    h.compound(path, {"WordDocument": bytes(word)})


def make_deleted_runs(out, scale):
    """500 (n) or 2,000 (4n) pages of runs (0.3 or 1.2 MB), 8 or 32 Mi characters of text."""
    deleted_runs_doc(os.path.join(out, "deleted_runs.doc"), 500 * scale)
    h.round6_word.good_doc(out)


def make_code_page_runs(out, scale):
    """500 (n) or 2,000 (4n) pages of runs (0.3 or 1.2 MB), 8 or 32 Mi characters of text."""
    code_page_runs_doc(os.path.join(out, "code_page_runs.doc"), 500 * scale)
    h.round6_word.good_doc(out)


INPUTS = {
    "doc_deleted_runs_read_again": make_deleted_runs,
    "doc_code_page_runs_read_again": make_code_page_runs,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {name: (lambda folder: ["good.doc"]) for name in INPUTS}
