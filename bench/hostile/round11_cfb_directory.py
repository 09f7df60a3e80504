"""Inputs of hostile.py aimed at the compound-file reader's directory, each beside a twin of ordinary
entries that holds the same workbook:

- cfb_directory_loop: a legacy workbook (version 3, 512-byte sectors) whose directory chain runs
  250,000 sectors (n) or 1,000,000 (4n) and then loops back to its first sector. Past the first
  sector every entry is unused: the sectors are holes of the file (a sparse 122 MB or 488 MB). The
  twin holds the same workbook with a directory of one sector.
- cfb_links_twin: the twin of round10_cfb_links.py's input, the 400,000 (n) or 1,600,000 (4n) empty
  streams in one chain of left children with no link out of range.

Each workbook holds the keyword in A1 of its sheet; a small good workbook lies beside it.
hostile.py sets `h` to itself before any input is made.

    python3 bench/hostile/round11_cfb_directory.py OUT [n|4n]   # writes both inputs under OUT
"""
import os
import struct
import sys

h = None  # the hostile module

SEC = 512
END, FREE, FATSEC, DIFSEC = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFC


def workbook_stream():
    """The "Workbook" stream of hostile.py's small BIFF8 workbook (keyword in A1, 500 numbers)."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "book.xls")
        h.biff8_book(path, [h.number(1 + i // 10, i % 10, i) for i in range(500)])
        blob = open(path, "rb").read()
    # hostile.compound's layout: version 4, the streams from sector 0, entry 1 the workbook
    sec = 1 << struct.unpack_from("<H", blob, 0x1E)[0]
    dir_start = struct.unpack_from("<I", blob, 0x30)[0]
    entry = (dir_start + 1) * sec + 128
    start, size = struct.unpack_from("<IQ", blob, entry + 0x74)
    return blob[(start + 1) * sec:(start + 1) * sec + size]


def entry(name, kind, left, right, child, start, size):
    u = name.encode("utf-16-le")
    return (u + b"\0" * (64 - len(u)) + struct.pack("<HBBIII", len(u) + 2, kind, 1, left, right, child)
            + b"\0" * 36 + struct.pack("<IQ", start, size))


def write_v3(path, stream, dir_sectors, loop):
    """A version 3 file: the workbook stream from sector 0, then `dir_sectors` directory sectors
    (the root and the workbook in the first, the others holes), then the FAT and the DIFAT; the
    directory's last sector links back to its first when `loop`, else ends its chain."""
    body = stream + b"\0" * (-len(stream) % SEC)
    wb = len(body) // SEC
    dir_start = wb
    data = wb + dir_sectors
    fat_secs, difat_secs = 1, 0
    while True:
        difat_secs = max(0, -(-(fat_secs - 109) // (SEC // 4 - 1)))
        if fat_secs * (SEC // 4) >= data + fat_secs + difat_secs:
            break
        fat_secs += 1
    first_fat = data
    first_difat = data + fat_secs
    total = first_difat + difat_secs
    fat = [i + 1 for i in range(wb - 1)] + [END]
    fat += [dir_start + i + 1 for i in range(dir_sectors - 1)] + [dir_start if loop else END]
    fat += [FATSEC] * fat_secs + [DIFSEC] * difat_secs
    fat += [FREE] * (fat_secs * (SEC // 4) - len(fat))
    fat_ids = list(range(first_fat, first_fat + fat_secs))
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
              + b"\0" * 6 + struct.pack("<IIIIIIIII", 0, fat_secs, dir_start, 0, 4096, END, 0,
                                        first_difat if difat_secs else END, difat_secs)
              + struct.pack("<109I", *(fat_ids[:109] + [FREE] * (109 - len(fat_ids[:109])))))
    difat = b""
    rest = fat_ids[109:]
    for d in range(difat_secs):
        ids = rest[d * 127:(d + 1) * 127]
        ids += [FREE] * (127 - len(ids))
        difat += struct.pack("<128I", *ids, first_difat + d + 1 if d + 1 < difat_secs else END)
    root = entry("Root Entry", 5, FREE, FREE, 1, END, 0)
    book = entry("Workbook", 2, FREE, FREE, FREE, 0, len(stream))
    with open(path, "wb") as f:
        f.write(header)
        f.write(body)
        f.write(root + book)  # the other entries of the directory are holes: unused
        f.seek((1 + first_fat) * SEC)
        f.write(struct.pack(f"<{len(fat)}I", *fat))
        f.write(difat)
        f.truncate((1 + total) * SEC)


def make_cfb_directory_loop(out, scale):
    """A directory chain of 250,000 (n) or 1,000,000 (4n) sectors looping back at its end, and its
    twin of one directory sector."""
    stream = workbook_stream()
    write_v3(os.path.join(out, "directory_loop.xls"), stream, 250_000 * scale, True)
    write_v3(os.path.join(out, "directory_twin.xls"), stream, 1, False)
    h.good_workbook(out)


def make_cfb_links_twin(out, scale):
    """round10_cfb_links.py's 400,000 (n) or 1,600,000 (4n) empty streams, no link out of range."""
    h.biff8_book(os.path.join(out, "links_twin.xls"), [h.number(1 + i // 10, i % 10, i) for i in range(500)],
                 left_chain=400_000 * scale)
    h.good_workbook(out)


INPUTS = {"cfb_directory_loop": make_cfb_directory_loop, "cfb_links_twin": make_cfb_links_twin}
EXPECTED_HITS = {
    "cfb_directory_loop": lambda folder: ["directory_loop.xls", "directory_twin.xls", "good.xlsx"],
    "cfb_links_twin": lambda folder: ["good.xlsx", "links_twin.xls"],
}

if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import hostile
    h = hostile
    scale = 4 if len(sys.argv) > 2 and sys.argv[2] == "4n" else 1
    for name, make in INPUTS.items():
        folder = os.path.join(sys.argv[1], name)
        os.makedirs(folder, exist_ok=True)
        make(folder, scale)
