"""Inputs of hostile.py aimed at the compound-file reader's links out of range: a legacy workbook
whose directory holds 400,000 (n) or 1,600,000 (4n) empty streams in one chain of left children,
each naming an id past the directory as its right sibling (a 51 MB file at n). Every such link is
left out and counted; the first is kept and told, once.

The workbook holds the keyword in A1 of its sheet; a small good workbook lies beside it.
hostile.py sets `h` to itself before any input is made.
"""
import os
import struct

h = None  # the hostile module


def left_chain_book(path, count, patch):
    """hostile.py's workbook of `count` empty streams more in one chain of left children, each of
    their entries (128 bytes, a bytearray slice's offset `at`) changed by patch(entries, at, k)."""
    h.biff8_book(path, [h.number(1 + i // 10, i % 10, i) for i in range(500)], left_chain=count)
    with open(path, "r+b") as f:
        dir_start = struct.unpack_from("<I", f.read(512), 0x30)[0]
        # The writer's layout: 4096-byte sectors after a header sector, the directory's sectors
        # one after another; entry 0 the root, 1 the Workbook, then the empty streams.
        base = (dir_start + 1) * 4096 + 2 * 128
        f.seek(base)
        entries = bytearray(f.read(128 * count))
        for k in range(count):
            patch(entries, 128 * k, k)
        f.seek(base)
        f.write(entries)


def make_cfb_links_out_of_range(out, scale):
    """400,000 (n) or 1,600,000 (4n) directory links out of range, one an entry."""
    left_chain_book(os.path.join(out, "links_out_of_range.xls"), 400_000 * scale,
                    lambda entries, at, k: struct.pack_into("<I", entries, at + 0x48, 0x7FFF0000 + k))
    h.good_workbook(out)


INPUTS = {"cfb_links_out_of_range": make_cfb_links_out_of_range}
EXPECTED_HITS = {"cfb_links_out_of_range": lambda folder: ["good.xlsx", "links_out_of_range.xls"]}
