"""Inputs of hostile.py aimed at the keywords a user can type: a long list pasted into the search
field (thousands of keywords of ten letters, none of them in the files) over a text file of random
letters, a workbook of 200,000 text cells and a .docx of random words, each with a small good file
beside it that holds one of the keywords and must be found.

hostile.py sets `h` to itself before any input is made. An input searched with keywords of its own
writes them to the file KEYWORDS_FILE in its folder (a name no mask takes), which hostile.py hands
to search_tree in place of its usual keyword.
"""
import os
import random

h = None  # the hostile module

KEYWORDS_FILE = ".keywords"
# The letters of the files' text and of the keywords that are not found: none of KEY's ("needle").
FILLER = "abcfghijkmoprstu"


def write_keywords(out, scale, seed):
    """1,000 (n) or 4,000 (4n) keywords of ten letters of the files' own (FILLER), so that each of
    their bytes is common in the text and a search of one keyword after another stops at every
    few bytes; none of them is in a file here (the check finds only the good files), and the good
    files' keyword is among them."""
    r = random.Random(seed)
    keys = ["".join(r.choice(FILLER) for _ in range(10)) for _ in range(1000 * scale)]
    keys.insert(len(keys) // 2, h.KEY)
    with open(os.path.join(out, KEYWORDS_FILE), "w") as f:
        f.write(",".join(keys))


def words(r, count):
    """Random words of 2 to 9 letters of FILLER."""
    return ("".join(r.choice(FILLER) for _ in range(r.randint(2, 9))) for _ in range(count))


def make_many_keywords_text(out, scale):
    """A 2 MB text file of random letters and the keywords (see write_keywords)."""
    r = random.Random(7)
    with open(os.path.join(out, "letters.txt"), "w") as f:
        f.write("".join(r.choice(FILLER) for _ in range(2_000_000)))
    with open(os.path.join(out, "good.txt"), "w") as f:
        f.write(f"text with the {h.KEY} in it\n")
    write_keywords(out, scale, 1)


def make_many_keywords_workbook(out, scale):
    """A workbook of 200,000 cells of distinct words (shared strings) and the keywords."""
    r = random.Random(8)
    texts = [" ".join(words(r, 2)) + f" {i}" for i in range(200_000)]
    rows = "".join(f'<row r="{row + 1}">' + "".join(
        f'<c r="{h.col_name(c)}{row + 1}" t="s"><v>{row * 4 + c}</v></c>' for c in range(4)) + "</row>"
        for row in range(50_000))
    h.workbook(os.path.join(out, "cells.xlsx"), [h.sheet(rows)], sst=[f"<t>{t}</t>" for t in texts])
    h.workbook(os.path.join(out, "good.xlsx"), [h.sheet(h.key_row())])
    write_keywords(out, scale, 2)


def make_many_keywords_docx(out, scale):
    """A .docx of 20,000 paragraphs of random words (about 1.2 MB of text) and the keywords."""
    r = random.Random(9)
    h.docx_document(os.path.join(out, "words.docx"), (" ".join(words(r, 12)) for _ in range(20_000)))
    h.docx_document(os.path.join(out, "good.docx"), ["some text", f"the {h.KEY} here"])
    write_keywords(out, scale, 3)


INPUTS = {
    "many_keywords_text": make_many_keywords_text,
    "many_keywords_workbook": make_many_keywords_workbook,
    "many_keywords_docx": make_many_keywords_docx,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "many_keywords_text": lambda folder: ["good.txt"],
    "many_keywords_workbook": lambda folder: ["good.xlsx"],
    "many_keywords_docx": lambda folder: ["good.docx"],
}


def keywords_of(folder, default):
    """The keywords the input's folder is searched with."""
    return h.round7_walk.read_or(folder, KEYWORDS_FILE, default)
