"""Inputs of hostile.py aimed at the compound-file reader's FAT and directory:

- cfb_fat_count: a compound file named .xls (version 3, 512-byte sectors) of 512 MiB (n) or 2 GiB
  (4n), sparse, whose header claims a FAT sector for each of its sectors (1,048,575 or 4,194,303),
  every one listed as sector 0: the header's 109 and those of a DIFAT chain of 8,256 (n) or 33,026
  (4n) sectors, the file's only bytes (4 MB or 16 MB on disk). It holds nothing else and no
  keyword. Twin `fat_twin.xls`: a sound workbook of the same size (its FAT of 8,192 or 32,768
  sectors listed one by one, the rest of the file free sectors that are holes), the keyword in A1.
- cfb_unused_entries: round10_cfb_links.py's workbook with each of its 400,000 (n) or 1,600,000
  (4n) empty streams marked unused (entry type 0): the root's tree one chain of left children
  through them down to the Workbook stream, the keyword in A1. Its twin is cfb_links_twin
  (round11_cfb_directory.py), the same entries in use.

A small good workbook lies beside each. hostile.py sets `h` to itself (and that of the round 10
and 11 modules used here) before any input is made.

    python3 bench/hostile/round12_cfb.py OUT [n|4n]   # writes both inputs under OUT
"""
import os
import struct
import sys

import round10_cfb_links
import round11_cfb_directory

h = None  # the hostile module

SEC = 512
END, FREE, FATSEC, DIFSEC = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFC
PER = SEC // 4  # FAT entries a sector


def header(fat_count, dir_start, difat_start, difat_count, slots):
    """A version 3 header listing `slots` (up to 109 FAT sector ids) in its own DIFAT."""
    slots = list(slots[:109]) + [FREE] * (109 - len(slots[:109]))
    return (bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
            + b"\0" * 6 + struct.pack("<IIIIIIIII", 0, fat_count, dir_start, 0, 4096, END, 0, difat_start,
                                      difat_count)
            + struct.pack("<109I", *slots))


def difat_sectors(first, ids):
    """The DIFAT sectors at `first` on listing `ids` (the FAT sector ids past the header's 109)."""
    count = -(-len(ids) // (PER - 1))
    out = bytearray()
    for d in range(count):
        part = list(ids[d * (PER - 1):(d + 1) * (PER - 1)])
        part += [FREE] * (PER - 1 - len(part))
        out += struct.pack(f"<{PER}I", *part, first + d + 1 if d + 1 < count else END)
    return bytes(out)


def write_fat_count(path, sectors):
    """A file of `sectors` sectors past its header claiming as many FAT sectors, all sector 0."""
    listed = sectors - 109
    count = -(-listed // (PER - 1))
    # Every slot of every DIFAT sector names sector 0, each sector linking to the next.
    zeros = b"\0" * (4 * (PER - 1))
    with open(path, "wb") as f:
        f.write(header(sectors, END, 1, count, [0] * 109))
        f.write(b"\0" * SEC)  # sector 0
        for d in range(count):
            f.write(zeros + struct.pack("<I", 2 + d if d + 1 < count else END))
        f.truncate((1 + sectors) * SEC)


def write_fat_twin(path, stream, sectors):
    """A sound workbook of `sectors` sectors: the Workbook stream from sector 0, the directory,
    the FAT sectors and the DIFAT sectors, then free sectors that are holes."""
    body = stream + b"\0" * (-len(stream) % SEC)
    wb = len(body) // SEC
    dir_start = wb
    fat_secs = -(-sectors // PER)
    first_fat = wb + 1
    difat_secs = -(-(fat_secs - 109) // (PER - 1)) if fat_secs > 109 else 0
    first_difat = first_fat + fat_secs
    used = first_difat + difat_secs
    fat = [i + 1 for i in range(wb - 1)] + [END, END] + [FATSEC] * fat_secs + [DIFSEC] * difat_secs
    fat_ids = list(range(first_fat, first_fat + fat_secs))
    root = entry("Root Entry", 5, FREE, FREE, 1, END, 0)
    book = entry("Workbook", 2, FREE, FREE, FREE, 0, len(stream))
    with open(path, "wb") as f:
        f.write(header(fat_secs, dir_start, first_difat if difat_secs else END, difat_secs, fat_ids))
        f.write(body)
        f.write(root + book + b"\0" * (SEC - 256))
        f.write(struct.pack(f"<{len(fat)}I", *fat))
        f.write(b"\xff" * (4 * (fat_secs * PER - len(fat))))
        f.write(difat_sectors(first_difat, fat_ids[109:]))
        assert f.tell() == (1 + used) * SEC
        f.truncate((1 + sectors) * SEC)


def entry(name, kind, left, right, child, start, size):
    u = name.encode("utf-16-le")
    return (u + b"\0" * (64 - len(u)) + struct.pack("<HBBIII", len(u) + 2, kind, 1, left, right, child)
            + b"\0" * 36 + struct.pack("<IQ", start, size))


def make_cfb_fat_count(out, scale):
    """A FAT sector claimed for each of 1,048,575 (n) or 4,194,303 (4n) sectors, all sector 0, and
    the sound twin of the same size."""
    sectors = (512 << 20) * scale // SEC - 1
    write_fat_count(os.path.join(out, "fat_count.xls"), sectors)
    write_fat_twin(os.path.join(out, "fat_twin.xls"), round11_cfb_directory.workbook_stream(), sectors)
    h.good_workbook(out)


def make_cfb_unused_entries(out, scale):
    """400,000 (n) or 1,600,000 (4n) unused entries in the root's tree, a chain of left children."""
    def unused(entries, at, k):
        entries[at + 0x42] = 0

    round10_cfb_links.left_chain_book(os.path.join(out, "unused_entries.xls"), 400_000 * scale, unused)
    h.good_workbook(out)


INPUTS = {"cfb_fat_count": make_cfb_fat_count, "cfb_unused_entries": make_cfb_unused_entries}
EXPECTED_HITS = {
    "cfb_fat_count": lambda folder: ["fat_twin.xls", "good.xlsx"],
    "cfb_unused_entries": lambda folder: ["good.xlsx", "unused_entries.xls"],
}
# What the search tells of a file it cannot read (search_tree -v): a line of that file holding this.
TOLD = {
    "cfb_fat_count": {"fat_count.xls": "compound file: FAT sector id 0 listed twice (byte offset 80 of the file)"},
}

if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import hostile
    hostile.make(sys.argv[1], list(INPUTS), 4 if sys.argv[2:] == ["4n"] else 1)
