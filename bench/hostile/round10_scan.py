"""Inputs of hostile.py aimed at the scans that step over what a file holds: a zip without its
directory whose scan, past a damaged entry whose sizes follow its data, meets near-signatures
("PK\\3\\4" and zeros: local headers that name nothing) or damaged entries one after the other (a
fresh window of 64 KB read per candidate before: 10 MB 1.1 s); a PDF whose one stream, far longer
than the /Length it gives, hides objects that never end (handed to poppler, which rebuilt its table
from them: 20 MB 4.6 s); and list files of nothing but quotes or commas (16 bytes kept per quote:
50 MB 910 MB), beside one whose row names a file with "%00" in its URL (searched as the file named
up to the NUL before).

Each file that holds the keyword is listed in EXPECTED_HITS; a small good file lies beside the
others. List files (.kwslist) are searched by `search_tree --list` (list_runs). hostile.py sets `h`
to itself before any input is made.
"""
import os
import struct

h = None  # the hostile module


def damaged_descriptor_entry(name):
    """A deflated entry whose sizes follow its data: one byte, a final block of the reserved type,
    then its data descriptor."""
    name = name.encode()
    return (struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8, 8, 0, 0, 0, 0, 0, len(name), 0) + name + b"\x07"
            + struct.pack("<IIII", 0x08074B50, 0, 1, 0))


def make_zip_near_signatures(out, scale):
    """A zip without its directory named .xlsx: one damaged entry, then 10 MB (n) or 40 MB (4n) of
    "PK\\3\\4" and 26 zeros (local headers without a name); a good workbook."""
    with open(os.path.join(out, "near_signatures.xlsx"), "wb") as f:
        f.write(damaged_descriptor_entry("xl/workbook.xml"))
        block = (b"PK\x03\x04" + b"\x00" * 26) * 35_000  # about 1 MB
        for _ in range(10 * scale):
            f.write(block)
    h.good_workbook(out)


def make_zip_damaged_descriptors(out, scale):
    """A zip without its directory named .xlsx: 16,000 (n) or 64,000 (4n) damaged entries whose
    sizes follow their data, one after the other; a good workbook."""
    with open(os.path.join(out, "damaged_descriptors.xlsx"), "wb") as f:
        f.write(b"".join(damaged_descriptor_entry(f"xl/e{i}.xml") for i in range(16_000 * scale)))
    h.good_workbook(out)


def make_pdf_overrun_stream(out, scale):
    """A PDF whose one stream, of /Length 10, runs from its start to its trailer over 800,000 (n,
    10 MB, read whole) or 3,200,000 (4n, 44 MB, read in pieces) objects that never end; a good PDF."""
    with open(os.path.join(out, "overrun_stream.pdf"), "wb") as f:
        f.write(b"%PDF-1.4\n1 0 obj\n<< /Length 10 >>\nstream\n")
        for start in range(2, 800_000 * scale + 2, 100_000):
            f.write(b"".join(b"%d 0 obj [\n" % i for i in range(start, min(start + 100_000, 800_000 * scale + 2))))
        f.write(b"endstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")
    h.round8_pdf.good_pdf(os.path.join(out, "good.pdf"), f"the {h.KEY} here")


def make_list_quotes(out, scale):
    """List files of 12.5 MB (n) or 50 MB (4n) of double quotes, and of commas, each with a row
    naming a good text first; a list whose row names "x%00.txt" where the file x holds the
    keyword (it must be told, not searched as x), and the good text."""
    good = os.path.join(out, "good.txt")
    with open(good, "w") as f:
        f.write(f"the {h.KEY} here\n")
    with open(os.path.join(out, "x"), "w") as f:
        f.write(f"the {h.KEY} in x\n")
    head = f"1,{good},1 KB,t\r\n".encode()
    for name, byte in (("quotes", b'"'), ("commas", b",")):
        with open(os.path.join(out, f"{name}.kwslist"), "wb") as f:
            f.write(head)
            for _ in range(25 * scale // 2):
                f.write(byte * 1_000_000)
    with open(os.path.join(out, "nul_row.kwslist"), "wb") as f:
        f.write(head + f"2,file://{os.path.join(out, 'x%00.txt')},1 KB,t\r\n".encode())


def list_runs(folder, bindir):
    """search_tree over each list file of the folder."""
    return [(f"search_tree --list {f}", [os.path.join(bindir, "search_tree"), "--list", os.path.join(folder, f), h.KEY])
            for f in sorted(os.listdir(folder)) if f.endswith(".kwslist")]


INPUTS = {
    "zip_near_signatures": make_zip_near_signatures,
    "zip_damaged_descriptors": make_zip_damaged_descriptors,
    "pdf_overrun_stream": make_pdf_overrun_stream,
    "list_quotes": make_list_quotes,
}
EXPECTED_HITS = {
    "zip_near_signatures": lambda folder: ["good.xlsx"],
    "zip_damaged_descriptors": lambda folder: ["good.xlsx"],
    "pdf_overrun_stream": lambda folder: ["good.pdf"],
    "list_quotes": lambda folder: ["good.txt"],
}
