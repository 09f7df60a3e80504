"""Inputs of hostile.py aimed at a zip read by its local headers (no directory): entries whose
sizes follow their data in a descriptor, so that each one's end is found by inflating it, by the
ten thousand and of a gigabyte.

hostile.py sets `h` to itself before any input is made (the writers of zip packages live there).
"""
import io
import os
import struct
import zipfile

h = None  # the hostile module

ENTRIES = 16250  # n; 4n is 65,000, about the most entries a zip without zip64 holds
BIG = 256 << 20  # n; 4n is 1 GiB


class Unseekable(io.RawIOBase):
    """A file that cannot seek back, so that zipfile writes each entry's CRC-32 and sizes in a data
    descriptor after its data (flag bit 3), as streaming writers do."""

    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, b):
        return self.f.write(b)

    def flush(self):
        self.f.flush()


def descriptor_zip(path, parts, directory=True):
    """A zip of deflated entries with data descriptors; parts: (name, bytes or an iterable of bytes).
    Without `directory` the central directory and the end record are cut off: the entries are
    found by their local headers only."""
    with open(path, "wb") as raw:
        with zipfile.ZipFile(Unseekable(raw), "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
            for name, data in parts:
                with z.open(name, "w") as f:
                    for piece in ([data] if isinstance(data, (bytes, str)) else data):
                        f.write(piece.encode() if isinstance(piece, str) else piece)
    if not directory:
        with open(path, "r+b") as f:
            f.seek(-22, os.SEEK_END)
            end = f.read(22)
            assert end[:4] == b"PK\x05\x06"
            f.truncate(struct.unpack_from("<I", end, 16)[0])


def book_parts():
    """The parts of a workbook holding the keyword in A1 of its one sheet."""
    return [
        ("[Content_Types].xml",
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         f'<Override PartName="/xl/workbook.xml" ContentType="{h.CT_MAIN}"/>'
         f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{h.CT_SHEET}"/></Types>'),
        ("_rels/.rels", f'<Relationships xmlns="{h.NS_PKG}"><Relationship Id="rId1" '
         f'Type="{h.REL}officeDocument" Target="xl/workbook.xml"/></Relationships>'),
        ("xl/workbook.xml", f'<workbook xmlns="{h.NS_MAIN}" xmlns:r="{h.NS_REL}"><sheets>'
         '<sheet name="S1" sheetId="1" r:id="rId1"/></sheets></workbook>'),
        ("xl/_rels/workbook.xml.rels", f'<Relationships xmlns="{h.NS_PKG}"><Relationship Id="rId1" '
         f'Type="{h.REL}worksheet" Target="worksheets/sheet1.xml"/></Relationships>'),
        ("xl/worksheets/sheet1.xml", h.sheet(h.key_row())),
    ]


def make_descriptor_entries(out, scale):
    """A workbook without its zip directory, every entry with a data descriptor: its parts, then
    16,250 (n) or 65,000 (4n) entries of empty deflate data (two bytes each)."""
    empty = [(f"customXml/item{i}.xml", b"") for i in range(ENTRIES * scale)]
    descriptor_zip(os.path.join(out, "descriptor_entries.xlsx"), book_parts() + empty, directory=False)


def make_descriptor_gigabyte(out, scale):
    """A workbook without its zip directory, every entry with a data descriptor, whose last entry
    (named by no relationship) inflates to 256 MiB (n) or 1 GiB (4n) of zeros; beside it the same
    archive with its directory as .zip (no mask takes it), for `unzip -p` of that entry."""
    def zeros():
        for _ in range(BIG * scale // (1 << 20)):
            yield bytes(1 << 20)
    for name, directory in (("descriptor_gigabyte.xlsx", False), ("descriptor_gigabyte.zip", True)):
        descriptor_zip(os.path.join(out, name), book_parts() + [("xl/media/big.bin", zeros())], directory)


INPUTS = {
    "descriptor_entries": make_descriptor_entries,
    "descriptor_gigabyte": make_descriptor_gigabyte,
}

EXPECTED_HITS = {
    "descriptor_entries": lambda folder: ["descriptor_entries.xlsx"],
    "descriptor_gigabyte": lambda folder: ["descriptor_gigabyte.xlsx"],
}

# The entry inflated by `unzip -p` beside the tools, from the sound copy of the archive.
INFLATED = {"descriptor_gigabyte.xlsx": ("xl/media/big.bin", "descriptor_gigabyte.zip")}
