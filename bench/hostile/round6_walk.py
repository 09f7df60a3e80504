"""Inputs of hostile.py aimed at the legacy record loop's reading of over-long records and its
resync at the next sheet, and at the folder walk: a deep and wide tree, paths near the system's
limit, a maze of symbolic links, many empty files of mixed modes and many files that cannot be read.

hostile.py sets `h` to itself before any input is made (the compound-file and record writers live
there). The trees are made relative to open folders (`dir_fd`), so that they can go deeper than a
whole path may be long.
"""
import os
import struct

h = None  # the hostile module

LABEL, BOF, EOF, BOUNDSHEET, NUMBER = 0x0204, 0x0809, 0x000A, 0x0085, 0x0203


def label(row, col, text):
    """A LABEL record of 8-bit text; its length is what the text makes it, however long."""
    raw = text.encode("latin-1")
    return h.rec(LABEL, struct.pack("<HHHHB", row, col, 15, len(raw), 0) + raw)


def bof(kind):
    return h.rec(BOF, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))


def legacy_book(path, sheets):
    """A BIFF8 workbook of the sheets given as lists of cell records, each sheet closed by EOF
    and placed by its BOUNDSHEET."""
    names = [f"S{i + 1}".encode() for i in range(len(sheets))]
    bound = lambda pos, name: h.rec(BOUNDSHEET, struct.pack("<IBBBB", pos, 0, 0, len(name), 0) + name)
    at = len(bof(5)) + sum(len(bound(0, n)) for n in names) + 4
    heads, bodies = [], []
    for name, cells in zip(names, sheets):
        body = bof(0x10) + b"".join(cells) + h.rec(EOF, b"")
        heads.append(bound(at, name))
        bodies.append(body)
        at += len(body)
    h.compound(path, {"Workbook": bof(5) + b"".join(heads) + h.rec(EOF, b"") + b"".join(bodies)})


def make_overlong_labels(out, scale):
    """LABEL records of 40,006 bytes (a text of 39,997 characters; a record holds at most 8,224),
    500 (n) or 2,000 (4n) of them in A2 on, one after another: the stream stays in step after each.
    The keyword ends the last one's text; A1 and the cell after them hold other text."""
    count = 500 * scale
    cells = [label(0, 0, "first")]
    for r in range(1, count + 1):
        tail = h.KEY if r == count else "end"
        text = f"row {r} "
        cells.append(label(r, 0, text + "x" * (39997 - len(text) - len(tail)) + tail))
    cells.append(label(count + 1, 0, "after"))
    legacy_book(os.path.join(out, "overlong_labels.xls"), [cells])
    h.good_workbook(out)


def make_resyncs(out, scale):
    """2,500 (n) or 10,000 (4n) sheets, each with a cell and then a record whose length runs over
    the next sheet's BOF, so that the reading of each goes on at the next sheet the list places;
    the keyword in the last sheet."""
    count = 2500 * scale
    sheets = []
    for s in range(count):
        cells = [h.number(0, 0, float(s))]
        if s == count - 1:
            cells.append(label(1, 0, h.KEY))
        else:
            # a NUMBER whose length claims 4,000 bytes: past this sheet's EOF and the next BOF
            cells.append(struct.pack("<HH", NUMBER, 4000) + struct.pack("<HHHd", 1, 0, 15, 1.0))
        sheets.append(cells)
    legacy_book(os.path.join(out, "resyncs.xls"), sheets)


def make_deep_tree(out, scale):
    """A chain of 1,000 (n) or 4,000 (4n) nested folders ("d"), each holding 10 empty text files
    and 10 empty folders: wide at every level, and at 4n deeper than a whole path may be long
    (4,096 bytes), so that the folders past it are told as not listed."""
    fd = os.open(out, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for _ in range(1000 * scale):
            for i in range(10):
                os.close(os.open(f"f{i}.txt", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))
                os.mkdir(f"e{i}", dir_fd=fd)
            os.mkdir("d", dir_fd=fd)
            nxt = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = nxt
    finally:
        os.close(fd)


def make_long_paths(out, scale):
    """Paths near the system's limit: a chain of 16 folders with names of 250 bytes (4,016 bytes
    below the input's folder), the last three of which hold 2,500 (n) or 10,000 (4n) empty text
    files each with names of 100 to 250 bytes: the whole paths of those in the last folder and of
    the longer ones in the folder above it pass 4,096 bytes; and in the last folder a folder of 250
    bytes whose path passes it too."""
    fd = os.open(out, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for level in range(16):
            name = f"{level:02d}" + "p" * 248
            os.mkdir(name, dir_fd=fd)
            nxt = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = nxt
            if level >= 13:
                for i in range(2500 * scale):
                    fname = f"{i:06d}" + "q" * (94 + i % 151) + ".txt"
                    os.close(os.open(fname, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))
        os.mkdir("z" * 250, dir_fd=fd)
        sub = os.open("z" * 250, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(os.open("a.txt", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=sub))
        os.close(sub)
    finally:
        os.close(fd)


def make_link_maze(out, scale):
    """A maze of symbolic links named as searched files, 10,000 (n) or 40,000 (4n) of them in 100
    (400) folders: in each folder chains of links each leading to the next and the last back to
    the first (a loop), links to the folder itself, to its parent and to the input's folder (folder
    cycles), links that lead nowhere, and links to a text file in the next folder that holds the
    keyword (each link is its own listed file)."""
    folders = 100 * scale
    for d in range(folders):
        os.mkdir(os.path.join(out, f"m{d:03d}"))
    for d in range(folders):
        here = os.path.join(out, f"m{d:03d}")
        with open(os.path.join(here, "real.txt"), "w") as f:
            f.write(f"text {h.KEY}\n")
        k = 0
        for chain in range(5):  # five loops of 10 links
            for i in range(10):
                os.symlink(f"c{chain}_{(i + 1) % 10}.txt", os.path.join(here, f"c{chain}_{i}.txt"))
                k += 1
        for name, target in (("self.txt", "."), ("up.txt", ".."), ("root.xlsx", os.path.abspath(out)),
                             ("self_dir", "."), ("up_dir", "..")):
            os.symlink(target, os.path.join(here, name))
            k += 1
        nxt = f"../m{(d + 1) % folders:03d}/real.txt"
        while k < 100:
            target = nxt if k % 2 else f"nowhere{k}.txt"
            os.symlink(target, os.path.join(here, f"l{k:03d}.{'txt' if k % 3 else 'xls'}"))
            k += 1


def make_mixed_modes(out, scale):
    """50,000 (n) or 200,000 (4n) empty files named as searched files, in one folder, with modes
    from none to all (set-user-id, sticky and write-only ones among them)."""
    modes = (0o000, 0o200, 0o400, 0o444, 0o600, 0o644, 0o755, 0o4755, 0o1777, 0o222, 0o111, 0o070)
    exts = (".txt", ".pas", ".xls", ".xlsx", ".doc")
    for i in range(50000 * scale):
        path = os.path.join(out, f"f{i:06d}{exts[i % len(exts)]}")
        os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o600))
        os.chmod(path, modes[i % len(modes)])


def make_unread_files(out, scale):
    """25,000 (n) or 100,000 (4n) named pipes named as text files: every one of them is told as not
    read (the window's report of them is what the window's run measures)."""
    for i in range(25000 * scale):
        os.mkfifo(os.path.join(out, f"pipe{i:06d}.txt"))


INPUTS = {
    "overlong_labels": make_overlong_labels,
    "resyncs": make_resyncs,
    "deep_tree": make_deep_tree,
    "long_paths": make_long_paths,
    "link_maze": make_link_maze,
    "mixed_modes": make_mixed_modes,
    "unread_files": make_unread_files,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "overlong_labels": lambda folder: ["good.xlsx", "overlong_labels.xls"],
    "resyncs": lambda folder: ["resyncs.xls"],
    # each folder's text file, and every link to one (a link that leads nowhere is no hit)
    "link_maze": lambda folder: [
        n for d in os.listdir(folder) for n in os.listdir(os.path.join(folder, d))
        if n == "real.txt" or (n.startswith("l") and n.endswith(".txt") and os.path.exists(os.path.join(folder, d, n)))],
}
BULK_INPUTS = {"deep_tree", "long_paths", "link_maze", "mixed_modes", "unread_files"}
