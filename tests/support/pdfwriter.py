"""The smallest sound PDF the fixture and benchmark scripts need: one A4 page that draws a content
stream with Helvetica as its font /F1, five objects and a cross-reference table, written from the
standard library alone.

Scripts outside this folder import it after putting this folder on their path:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
    import pdfwriter
"""


def one_page_pdf(content, end_of_line=False, more_objects=()):
    """The bytes of a one-page PDF whose page draws `content` (the content stream's bytes). With
    `end_of_line`, a line break stands between the stream's data and "endstream", outside the
    stream's /Length. `more_objects`: the bodies of objects after the page's, that nothing names."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >>"
        b" /Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + (b"\n" if end_of_line else b"") + b"endstream",
    ] + list(more_objects)
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def text_line(text, size=12):
    """A content stream showing one line of ASCII `text` near the top of the page."""
    return b"BT /F1 %d Tf 50 800 Td (%s) Tj ET\n" % (size, text.encode("ascii"))


def write_pdf(path, content, end_of_line=False):
    with open(path, "wb") as f:
        f.write(one_page_pdf(content, end_of_line))
