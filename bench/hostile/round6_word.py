"""Inputs of hostile.py aimed at the Word 6.0/95 reader's fast saves: a piece table of millions of
pieces each carrying a property change, one large property block that every piece names, and two
pieces naming the same bytes, the first deleted by its change.

hostile.py sets `h` to itself before any input is made (the compound-file writer lives there).
"""
import os
import struct

h = None  # the hostile module

SPRM_STRIKE_RM = 65  # sprmCFStrikeRM: a one-byte operand, 1 for deleted text
SPRM_FTC = 93  # sprmCFtc: the font, a 16-bit operand


def word6_fast_saved(path, text, pieces, blocks=()):
    """A Word 6.0 document (wIdent 0xA5DC, nFib 104, fComplex) holding `text` (8-bit bytes) at
    fcMin 0x300 and a piece table after it: `pieces` is a list of (offset in `text`, length, prm),
    in reading order; `blocks` are the property blocks (grpprls) before the piece table."""
    word = bytearray(0x300)
    struct.pack_into("<HHH", word, 0, 0xA5DC, 104, 0)
    struct.pack_into("<H", word, 0x06, 0x0409)
    struct.pack_into("<H", word, 0x0A, 0x0004)
    fc_min = len(word)
    word += text
    clx = len(word)
    for block in blocks:
        word += b"\x01" + struct.pack("<H", len(block)) + block
    cps = [0]
    for _, length, _ in pieces:
        cps.append(cps[-1] + length)
    plc = struct.pack(f"<{len(cps)}I", *cps)
    plc += b"".join(struct.pack("<HIH", 0, fc_min + offset, prm) for offset, _, prm in pieces)
    word += b"\x02" + struct.pack("<I", len(plc)) + plc
    struct.pack_into("<II", word, 0x18, fc_min, len(word))
    struct.pack_into("<I", word, 0x34, cps[-1])
    struct.pack_into("<II", word, 0x160, clx, len(word) - clx)
    word += b"\0" * (-len(word) % 512)
    word = word.ljust(4096, b"\0")  # no mini stream
    struct.pack_into("<I", word, 0x20, len(word))  # cbMac
    h.compound(path, {"WordDocument": bytes(word)})


def good_doc(out):
    good = f"the {h.KEY} here"
    h.doc_pieces(os.path.join(out, "good.doc"), good, [0, len(good)], len(good))


def make_doc_many_pieces(out, scale):
    """A fast-saved Word 6 document of 1,000,000 (n) or 4,000,000 (4n) pieces of one character
    each, every piece carrying a property change (sprmCFStrikeRM 0: not deleted), and a good .doc
    holding the keyword."""
    count = 1000000 * scale
    text = b"lorem ipsum dolor sit amet " * (count // 27 + 1)
    prm = SPRM_STRIKE_RM << 1  # one sprm in the prm, operand 0
    word6_fast_saved(os.path.join(out, "many_pieces.doc"), text[:count], [(i, 1, prm) for i in range(count)])
    good_doc(out)


def make_doc_fanned_block(out, scale):
    """A fast-saved Word 6 document of 50,000 (n) or 200,000 (4n) paragraphs, each its own piece
    whose prm names the one property block: 21,845 font changes (65,535 bytes, the most a block
    holds), so that a reader applying the block to each piece's text does the whole block's work
    for every paragraph; and a good .doc holding the keyword."""
    count = 50000 * scale
    para = b"lorem ipsum\r"
    block = struct.pack("<BH", SPRM_FTC, 0) * 21845
    prm = (0 << 1) | 1  # the first property block
    word6_fast_saved(os.path.join(out, "fanned_block.doc"), para * count,
                     [(i * len(para), len(para), prm) for i in range(count)], [block])
    good_doc(out)


def make_doc_shared_bytes(out, scale):
    """A fast-saved Word 6 document whose text is two pieces naming the same bytes, which hold the
    keyword: the first piece deleted by its change (sprmCFStrikeRM 1), the second not, so that the
    document shows the keyword once; 1,000 (n) or 4,000 (4n) such documents, and a good .doc."""
    text = f"the {h.KEY} here\r".encode()
    deleted = (SPRM_STRIKE_RM << 1) | (1 << 8)
    for i in range(1000 * scale):
        word6_fast_saved(os.path.join(out, f"shared_bytes_{i:04d}.doc"), text,
                         [(0, len(text), deleted), (0, len(text), 0)])
    good_doc(out)


INPUTS = {
    "doc_many_pieces": make_doc_many_pieces,
    "doc_fanned_block": make_doc_fanned_block,
    "doc_shared_bytes": make_doc_shared_bytes,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "doc_many_pieces": lambda folder: ["good.doc"],
    "doc_fanned_block": lambda folder: ["good.doc"],
    "doc_shared_bytes": lambda folder: sorted(f for f in os.listdir(folder) if f.endswith(".doc")),
}
BULK_INPUTS = {"doc_shared_bytes"}
