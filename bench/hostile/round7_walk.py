"""Inputs of hostile.py aimed at the folder walk and the name masks: a deep chain with more folders
beside each step than the walk holds open, links to the machine's root in every folder, and mask
lists a user can type (thousands of masks; masks of hundreds of characters over long names).

hostile.py sets `h` to itself before any input is made. An input that is searched with masks of its
own writes them to the file MASKS_FILE in its folder (a name no mask of its own takes), which
hostile.py hands to search_tree in place of its usual masks.
"""
import os

h = None  # the hostile module

MASKS_FILE = ".masks"


def make_deep_siblings(out, scale):
    """A chain of 475 (n) or 1,900 (4n) nested folders ("d"), each holding 17 folders (one more
    than the walk holds open) with a text file each; the keyword in the deepest chain folder's
    last file."""
    levels = 475 * scale
    fd = os.open(out, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for level in range(levels):
            for i in range(17):
                os.mkdir(f"s{i:02d}", dir_fd=fd)
                sub = os.open(f"s{i:02d}", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                f = os.open("f.txt", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=sub)
                if level == levels - 1 and i == 16:
                    os.write(f, f"text {h.KEY}\n".encode())
                os.close(f)
                os.close(sub)
            os.mkdir("d", dir_fd=fd)
            nxt = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = nxt
    finally:
        os.close(fd)


def make_links_to_root(out, scale):
    """250 (n) or 1,000 (4n) folders, each with a text file that holds the keyword and links named
    as folders to the machine's root, to /usr and to the input's folder: none is entered, so the
    search finds each folder's file and nothing of the machine."""
    for d in range(250 * scale):
        here = os.path.join(out, f"f{d:04d}")
        os.mkdir(here)
        with open(os.path.join(here, "real.txt"), "w") as f:
            f.write(f"text {h.KEY}\n")
        for name, target in (("root", "/"), ("usr", "/usr"), ("top", os.path.abspath(out))):
            os.symlink(target, os.path.join(here, name))


def make_many_masks(out, scale):
    """3,500 (n) or 14,000 (4n) masks of a star and a tail ("*.1a2f"), then "*.txt", over 15,000
    (n) or 60,000 (4n) empty text files and one that holds the keyword."""
    count = 3500 * scale
    masks = [f"*.{i:x}" for i in range(1, count + 1)] + ["*.txt"]
    with open(os.path.join(out, MASKS_FILE), "w") as f:
        f.write(",".join(masks))
    for i in range(15000 * scale):
        os.close(os.open(os.path.join(out, f"f{i:06d}.txt"), os.O_CREAT | os.O_WRONLY, 0o644))
    with open(os.path.join(out, "key.txt"), "w") as f:
        f.write(f"text {h.KEY}\n")


def make_long_masks(out, scale):
    """100 (n) or 400 (4n) masks of a star, 200 a's, "?" and "b", over 500 (n) or 2,000 (4n) files
    whose names are 230 a's, a number and "b" (none taken: the character before the "b" is a digit
    where the mask wants an a before it), then "*.txt" over one text file that holds the keyword."""
    masks = ["*" + "a" * 200 + "?b"] * (100 * scale) + ["*.txt"]
    with open(os.path.join(out, MASKS_FILE), "w") as f:
        f.write(",".join(masks))
    for i in range(500 * scale):
        os.close(os.open(os.path.join(out, "a" * 230 + f"{i:05d}b"), os.O_CREAT | os.O_WRONLY, 0o644))
    with open(os.path.join(out, "key.txt"), "w") as f:
        f.write(f"text {h.KEY}\n")


INPUTS = {
    "deep_siblings": make_deep_siblings,
    "links_to_root": make_links_to_root,
    "many_masks": make_many_masks,
    "long_masks": make_long_masks,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "deep_siblings": lambda folder: ["f.txt"],
    "links_to_root": lambda folder: ["real.txt"] * len(os.listdir(folder)),
    "many_masks": lambda folder: ["key.txt"],
    "long_masks": lambda folder: ["key.txt"],
}
BULK_INPUTS = set(INPUTS)


def read_or(folder, name, default):
    """The text of the file `name` in the folder, or `default` where it has none."""
    try:
        with open(os.path.join(folder, name)) as f:
            return f.read()
    except FileNotFoundError:
        return default


def masks_of(folder, default):
    """The masks the input's folder is searched with."""
    return read_or(folder, MASKS_FILE, default)
