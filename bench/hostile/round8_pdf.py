"""Inputs of hostile.py aimed at the PDF routine, each with a small good PDF beside it that holds
the keyword: a PDF of objects that never end (each "N 0 obj" opens a dictionary and an array that
nothing closes, and no "endobj" follows), which poppler parses each into the objects after it and
tells a fault at nearly every token of (1.83 s for the search and 6.9 s for pdftotext at 10 MB
before the routine counted the objects first); and a folder of tens of thousands of empty (0-byte)
PDFs.

hostile.py sets `h` to itself before any input is made.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import pdfwriter  # noqa: E402

h = None  # the hostile module


def good_pdf(path, text):
    """A sound one-page PDF showing `text` (ASCII) in Helvetica, with its cross-reference table."""
    pdfwriter.write_pdf(path, pdfwriter.text_line(text))


def make_pdf_endless_objects(out, scale):
    """200,000 (n, 11 MB) or 800,000 (4n, 45 MB) objects that never end, and a good PDF."""
    with open(os.path.join(out, "endless_objects.pdf"), "wb") as f:
        f.write(b"%PDF-1.4\n")
        for i in range(1, 200_000 * scale + 1):
            f.write(b"%d 0 obj\n<< /Type /Page /Contents [ /Filler 12345678 " % i)
    good_pdf(os.path.join(out, "good.pdf"), f"the {h.KEY} here")


def make_empty_pdfs(out, scale):
    """25,000 (n) or 100,000 (4n) files of no bytes named .pdf in one folder, and a good PDF."""
    for i in range(25_000 * scale):
        open(os.path.join(out, f"empty{i:06d}.pdf"), "wb").close()
    good_pdf(os.path.join(out, "good.pdf"), f"the {h.KEY} here")


INPUTS = {
    "pdf_endless_objects": make_pdf_endless_objects,
    "empty_pdfs": make_empty_pdfs,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "pdf_endless_objects": lambda folder: ["good.pdf"],
    "empty_pdfs": lambda folder: ["good.pdf"],
}
# Inputs of thousands of files: timed through the search alone (and grep -rl beside it).
BULK_INPUTS = {"empty_pdfs"}
