"""Inputs of hostile.py aimed at what a package reader keeps per key a file names many times over:

- pictures of one drawing found by their relationship ids, every picture after the other: a
  drawing of 50,000 pictures naming one picture part (each a further use of the one image), and an
  ordinary workbook whose 16,000 pictures each name a part of their own (the image list was
  scanned whole for each picture);
- relationships by the hundred thousand, in a package of a few hundred kilobytes: package
  relationships each of a type of its own naming the workbook part, package relationships naming
  parts of a type nobody reads (kept packed, eight relationships a part), and a sheet of shared
  formulas each of its own id
  (the figures of a relationship, a kept part and an id against what their strings need).

Each workbook holds the keyword in A1 of its first sheet, and a small good workbook lies beside
it; hostile.py sets `h` to itself before any input is made.
"""
import os

h = None  # the hostile module


# ---- pictures by relationship id -----------------------------------------------------------------

def _picture(k):
    """A picture anchored at row k whose blip names the drawing's relationship rIdP<k>."""
    return h.anchored(f'<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="{k + 2}" name="P{k}"/><xdr:cNvPicPr/></xdr:nvPicPr>'
                      f'<xdr:blipFill><a:blip r:embed="rIdP{k}"/></xdr:blipFill><xdr:spPr/></xdr:pic>', k)


def _pictures_book(path, count, target):
    """A workbook whose one sheet holds the keyword and a drawing of `count` pictures, picture k by
    relationship rIdP<k> of the drawing, naming the part target(k)."""
    def drawing():
        yield (f'<xdr:wsDr xmlns:xdr="{h.NS_XDR}" xmlns:a="{h.NS_A}" '
               f'xmlns:r="{h.NS_REL}">').encode()
        for start in range(0, count, 10_000):
            yield "".join(_picture(k) for k in range(start, min(count, start + 10_000))).encode()
        yield b"</xdr:wsDr>"

    def rels():
        yield f'<Relationships xmlns="{h.NS_PKG}">'.encode()
        for start in range(0, count, 10_000):
            yield "".join(f'<Relationship Id="rIdP{k}" Type="{h.REL}image" Target="{target(k)}"/>'
                          for k in range(start, min(count, start + 10_000))).encode()
        yield b"</Relationships>"

    parts = [("xl/drawings/_rels/drawing1.xml.rels", rels())]
    names = sorted({target(k) for k in range(count)})
    picture = h.png(2, 2)
    parts += [("xl/media/" + n.rsplit("/", 1)[1], picture) for n in names]
    h.drawing_book(path, drawing(), extra_parts=parts,
                   extra_types=['<Default Extension="png" ContentType="image/png"/>'])


def make_pictures_one_part(out, scale):
    """A drawing of 50,000 (n) or 200,000 (4n) pictures, each by a relationship of its own, all
    naming one picture part."""
    _pictures_book(os.path.join(out, "pictures_one_part.xlsx"), 50_000 * scale, lambda k: "../media/image1.png")
    h.good_workbook(out)


def make_pictures_own_parts(out, scale):
    """A drawing of 16,000 (n) or 64,000 (4n, near the 65,535 entries an archive without zip64
    holds, which is all the reader takes) pictures, each naming a part of its own: a sound
    workbook."""
    _pictures_book(os.path.join(out, "pictures_own_parts.xlsx"), 16_000 * scale,
                   lambda k: f"../media/image{k + 1}.png")
    h.good_workbook(out)


def check_pictures(count):
    """Every picture of the drawing kept and holding its image (a 2x2 PNG), nothing told lost."""
    def test(lines, warnings):
        pictures = [row.split("\t") for row in lines if row.startswith("picture\t")]
        with_image = sum(1 for p in pictures if "png" in p)
        if len(pictures) != count or with_image != count:
            return f"{len(pictures)} pictures, {with_image} with their image, of {count}"
        return f"warnings: {warnings[:3]}" if warnings else None
    return test


# ---- relationships, kept parts and shared-formula ids by the hundred thousand ------------------

def make_rels_types_many(out, scale):
    """A workbook whose package relationships give 100,000 (n, 0.6 MB) or 400,000 (4n) more
    relationships to its workbook part, each of a type of its own."""
    count = 100_000 * scale
    h.workbook(os.path.join(out, "rels_types_many.xlsx"), [h.sheet(h.key_row())],
               root_rels=[(f"http://example.com/types/{k:07d}", "xl/workbook.xml") for k in range(count)])
    h.good_workbook(out)


def make_kept_parts_many(out, scale):
    """A workbook whose package relationships, 100,000 (n) or 400,000 (4n) more, name 12,500 or
    50,000 parts of a type nobody reads (eight relationships a part: an archive without zip64
    holds at most 65,535 entries), each relationship kept with its part packed."""
    count = 100_000 * scale
    names = [f"xl/kept/part{k:07d}.xml" for k in range(count // 8)]
    h.workbook(os.path.join(out, "kept_parts_many.xlsx"), [h.sheet(h.key_row())],
               extra_parts=[(n, "<k/>") for n in names],
               root_rels=[("http://example.com/kept", names[k % len(names)]) for k in range(count)])
    h.good_workbook(out)


def make_shared_formula_ids_many(out, scale):
    """A sheet of 100,000 (n) or 400,000 (4n) shared formulas, a master and one follower each, each
    of an id of its own."""
    h.workbook(os.path.join(out, "shared_formula_ids_many.xlsx"),
               [h.round11_keys._shared_masters(range(100_000 * scale))])
    h.good_workbook(out)


INPUTS = {
    "pictures_one_part": make_pictures_one_part,
    "pictures_own_parts": make_pictures_own_parts,
    "rels_types_many": make_rels_types_many,
    "kept_parts_many": make_kept_parts_many,
    "shared_formula_ids_many": make_shared_formula_ids_many,
}
_FILES = {name: [name + ".xlsx"] for name in INPUTS}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {name: (lambda folder, f=f: sorted(["good.xlsx"] + f)) for name, f in _FILES.items()}
# Loaded whole as well (xls_dump): the pictures are read only there.
MODEL_INPUTS = {"pictures_one_part", "pictures_own_parts"}
# What the dump of a workbook must show (hostile.py check, at the small size).
DUMP_CHECKS = {
    "pictures_one_part": {"pictures_one_part.xlsx": check_pictures(50_000)},
    "pictures_own_parts": {"pictures_own_parts.xlsx": check_pictures(16_000)},
}
