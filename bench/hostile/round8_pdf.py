"""Inputs of hostile.py aimed at the PDF routine: a PDF of objects that never end (each "N 0 obj"
opens a dictionary and an array that nothing closes, and no "endobj" follows), which poppler
parses each into the objects after it and tells a fault at nearly every token of (1.83 s for the
search and 6.9 s for pdftotext at 10 MB before the routine counted the objects first), with a
small good PDF beside it that holds the keyword.

hostile.py sets `h` to itself before any input is made.
"""
import os

h = None  # the hostile module


def good_pdf(path, text):
    """A sound one-page PDF showing `text` (ASCII) in Helvetica, with its cross-reference table."""
    content = b"BT /F1 12 Tf 50 800 Td (%s) Tj ET\n" % text.encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >>"
        b" /Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def make_pdf_endless_objects(out, scale):
    """200,000 (n, 11 MB) or 800,000 (4n, 45 MB) objects that never end, and a good PDF."""
    with open(os.path.join(out, "endless_objects.pdf"), "wb") as f:
        f.write(b"%PDF-1.4\n")
        for i in range(1, 200_000 * scale + 1):
            f.write(b"%d 0 obj\n<< /Type /Page /Contents [ /Filler 12345678 " % i)
    good_pdf(os.path.join(out, "good.pdf"), f"the {h.KEY} here")


INPUTS = {
    "pdf_endless_objects": make_pdf_endless_objects,
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {
    "pdf_endless_objects": lambda folder: ["good.pdf"],
}
