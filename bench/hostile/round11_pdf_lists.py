"""Inputs of hostile.py aimed at a PDF stream whose /Length is a reference and at list files whose
lines give no row.

- A PDF whose one stream, of /Length "2 0 R" (object 2, after the stream, holds 10), runs from its
  start to its trailer over objects that never end, and one whose reference names an object that
  is nowhere: the count stepped over the stream's data whatever it held, and poppler rebuilt its
  table from the hidden objects (44 MB: 2.7 s, 138 MB). Beside them their ordinary twin: a sound
  one-page PDF of the same size whose unnamed stream of filler lines has its /Length in an object.
- List files of one row naming a good text and then lines that give no row: of two fields, of a
  quoted field over two lines, of empty fields (",,,"), each 12.5 MB; a list whose second row's
  path field is 12.5 MB of doubled quotes; and their ordinary twin, 12.5 MB of rows each naming a
  file that is not there. A record and a message were kept for each line (12.5 MB: 10.2 s, 80 MB).

Each file that holds the keyword is listed in EXPECTED_HITS; a small good file lies beside the
others. List files (.kwslist) are searched by `search_tree --list` (round10_scan.list_runs).
hostile.py sets `h` to itself before any input is made.
"""
import os

h = None  # the hostile module

HIDDEN = 800_000  # objects that never end in the stream at n (10 MB)


def write_referred_length(path, scale, length_object):
    """A PDF whose one stream, of /Length "2 0 R", runs over HIDDEN * scale objects that never end;
    `length_object`: the bytes after the stream's object (object 2 holding the length, or none)."""
    with open(path, "wb") as f:
        f.write(b"%PDF-1.4\n1 0 obj\n<< /Length 2 0 R >>\nstream\n")
        last = HIDDEN * scale + 3
        for start in range(3, last, 100_000):
            f.write(b"".join(b"%d 0 obj [\n" % i for i in range(start, min(start + 100_000, last))))
        f.write(b"endstream\nendobj\n" + length_object + b"trailer\n<< /Root 1 0 R >>\n%%EOF\n")


def make_pdf_referred_length(out, scale):
    """PDFs of 800,000 (n, 10 MB, read whole) or 3,200,000 (4n, 44 MB, read in pieces) hidden
    objects behind a /Length that refers to object 2 (holding 10) or to an object that is nowhere;
    a good PDF."""
    write_referred_length(os.path.join(out, "referred_length.pdf"), scale, b"2 0 obj\n10\nendobj\n")
    write_referred_length(os.path.join(out, "referred_nowhere.pdf"), scale, b"")
    h.round8_pdf.good_pdf(os.path.join(out, "good.pdf"), f"the {h.KEY} here")


def make_pdf_referred_length_twin(out, scale):
    """A sound one-page PDF holding the keyword whose unnamed stream of 10 MB (n) or 44 MB (4n) of
    filler lines has its /Length in the object after it, with its cross-reference table."""
    line = b"filler line of an ordinary stream\n"
    filler = line * ((10_500_000 if scale == 1 else 44_000_000) // len(line))
    more = [b"<< /Length 7 0 R >>\nstream\n" + filler + b"endstream", b"%d" % len(filler)]
    with open(os.path.join(out, "referred_twin.pdf"), "wb") as f:
        f.write(h.round8_pdf.pdfwriter.one_page_pdf(h.round8_pdf.pdfwriter.text_line(f"the {h.KEY} here"),
                                                    more_objects=more))


LIST_BYTES = 12_500_000  # of each list at n


def make_list_no_rows(out, scale):
    """List files of a row naming good.txt, then 12.5 MB (n) or 50 MB (4n) of lines that give no
    row: two fields ("1,short"), a quoted field over two lines, empty fields (",,,"); a list whose
    second row's path field is as many doubled quotes; the good text."""
    good = os.path.join(out, "good.txt")
    with open(good, "w") as f:
        f.write(f"the {h.KEY} here\n")
    head = f"1,{good},1 KB,t\r\n".encode()
    size = LIST_BYTES * scale
    for name, line in (("two_fields", b"1,short\r\n"), ("spanning", b'1,"a\r\nb"\r\n'), ("empty_fields", b",,,\r\n")):
        block = line * (1_000_000 // len(line))
        with open(os.path.join(out, f"{name}.kwslist"), "wb") as f:
            f.write(head)
            for _ in range(size // len(block)):
                f.write(block)
    with open(os.path.join(out, "doubled_quotes.kwslist"), "wb") as f:
        f.write(head + b'2,"' + b'"' * (size - size % 2) + b'",1 KB,t\r\n')


def make_list_no_rows_twin(out, scale):
    """The ordinary twin of list_no_rows: a list of 12.5 MB (n) or 50 MB (4n) of rows, the first
    naming good.txt, each other a file that is not there; the good text."""
    good = os.path.join(out, "good.txt")
    with open(good, "w") as f:
        f.write(f"the {h.KEY} here\n")
    with open(os.path.join(out, "rows.kwslist"), "wb") as f:
        f.write(f"1,{good},1 KB,t\r\n".encode())
        written, n = 0, 2
        while written < LIST_BYTES * scale:
            block = b"".join(b"%d,/nowhere/file%d.txt,1 KB,2026/12/16\r\n" % (k, k) for k in range(n, n + 10_000))
            f.write(block)
            written += len(block)
            n += 10_000


INPUTS = {
    "pdf_referred_length": make_pdf_referred_length,
    "pdf_referred_length_twin": make_pdf_referred_length_twin,
    "list_no_rows": make_list_no_rows,
    "list_no_rows_twin": make_list_no_rows_twin,
}
EXPECTED_HITS = {
    "pdf_referred_length": lambda folder: ["good.pdf"],
    "pdf_referred_length_twin": lambda folder: ["referred_twin.pdf"],
    "list_no_rows": lambda folder: ["good.txt"],
    "list_no_rows_twin": lambda folder: ["good.txt"],
}
