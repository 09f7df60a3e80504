"""Inputs of hostile.py aimed at the tables of keys a file chooses that stood on the standard
library's unseeded hash, and at the zip name index's hash, beside a twin of ordinary keys in each
folder (the same count and sizes, keys that scatter):

- zip names that differ only in bit 0x20 of units no letter ("[" and "{", "@" and "`", "À" and
  "à"), which the name index hashed alike under every seed (its compare folds a-z only);
- relationship types (the package's kept types), all of one hash under libstdc++'s string hash
  (its 64-bit murmur: two 8-byte blocks whose mixes differ in the top bit alone flip the state's
  top bit, the multiply keeps it there, and an even count of such flips cancels: one hash for any
  seed);
- names of parts kept packed, upper-cased (the container keeps them so), likewise of one hash;
- legacy merged areas and shared-formula ids whose keys are multiples of the bucket count the
  standard containers reach at that size (a number hashes to itself there);
- a zip without its directory whose entries' sizes follow their data, each inflating to 1 GiB
  (the scan inflated every one to its end), beside the same entries with a directory.

Each workbook holds the keyword in A1 of its first sheet; hostile.py sets `h` to itself before any
input is made.
"""
import os
import random
import struct
import zlib

h = None  # the hostile module

MASK = (1 << 64) - 1
MUL = (0xC6A4A793 << 32) + 0x5BD1E995  # libstdc++'s _Hash_bytes multiplier (64-bit)


def _shift_mix(v):
    return v ^ (v >> 47)


def _inverse(c):
    """The inverse of an odd number modulo 2^64."""
    y = c
    for _ in range(6):
        y = (y * (2 - c * y)) & MASK
    return y


MUL_INV = _inverse(MUL)


def std_hash(data, seed=0xC70F6907):
    """libstdc++'s std::hash of `data`'s bytes (std::_Hash_bytes on a 64-bit system)."""
    n = len(data)
    hv = (seed ^ (n * MUL)) & MASK
    whole = n & ~7
    for i in range(0, whole, 8):
        d = _shift_mix(int.from_bytes(data[i:i + 8], "little") * MUL & MASK) * MUL & MASK
        hv = ((hv ^ d) * MUL) & MASK
    if n & 7:
        hv = ((hv ^ int.from_bytes(data[whole:], "little")) * MUL) & MASK
    hv = _shift_mix(hv) * MUL & MASK
    return _shift_mix(hv)


def _unmix(y):
    """The 8-byte block whose mix (shift_mix(k * MUL) * MUL) is y."""
    return _shift_mix(y * MUL_INV & MASK) * MUL_INV & MASK


def _block_pairs(count, allowed, rnd):
    """`count` pairs of 8-byte blocks (4 UTF-16 units each, every unit `allowed`) whose mixes
    differ in the top bit alone."""
    pairs = []
    while len(pairs) < count:
        x = rnd.getrandbits(64)
        a, b = _unmix(x).to_bytes(8, "little"), _unmix(x ^ (1 << 63)).to_bytes(8, "little")
        units = struct.unpack("<4H", a) + struct.unpack("<4H", b)
        if all(allowed(u) for u in units):
            pairs.append((a.decode("utf-16-le"), b.decode("utf-16-le")))
    return pairs


def std_crowded_texts(count, stem, tail, allowed, seed=11):
    """`count` distinct texts stem + blocks + tail (stem a multiple of 4 units) that share one
    libstdc++ hash of their UTF-16 units: block i taken from pair i, an even count of second
    choices."""
    assert len(stem) % 4 == 0
    rnd = random.Random(seed)
    blocks = max(2, (count - 1).bit_length() + 1)
    pairs = _block_pairs(blocks, allowed, rnd)
    texts = []
    for k in range(count):
        choice = [(k >> i) & 1 for i in range(blocks - 1)]
        choice.append(sum(choice) & 1)  # an even count of second choices
        texts.append(stem + "".join(p[c] for p, c in zip(pairs, choice)) + tail)
    return texts


def _plain_unit(u):
    """A unit any attribute value or part name may hold as it is: no control, markup, path or
    escape character, no letter a-z (a name upper-cased stays itself), no surrogate."""
    return (u >= 0x100 and not 0xD800 <= u <= 0xDFFF and u < 0xFFF0) or (
        0x21 <= u < 0x7F and chr(u) not in '<>&"\'/\\%#?:*' and not 0x61 <= u <= 0x7A)


def ordinary_texts(count, stem, tail, width):
    """`count` texts of the crowded ones' length whose hashes scatter."""
    return [stem + f"{k:0{width}d}" + tail for k in range(count)]


# ---- zip names alike but for bit 0x20 ------------------------------------------------------------

_CASE_PAIRS = [("[", "{"), ("@", "`"), ("]", "}"), ("^", "~"), ("\u00c0", "\u00e0"), ("\u00c1", "\u00e1"),
               ("\u00c2", "\u00e2"), ("\u00c3", "\u00e3"), ("\u00c4", "\u00e4"), ("\u00c5", "\u00e5"),
               ("\u00c6", "\u00e6"), ("\u00c7", "\u00e7"), ("\u00c8", "\u00e8"), ("\u00c9", "\u00e9"),
               ("\u00ca", "\u00ea"), ("\u00cb", "\u00eb")]


def make_zip_names_case_bit(out, scale):
    """A workbook with 16,000 (n) or 64,000 (4n) more entries named "xl/media/" and 14 or 16
    units each taken from a pair that differs in bit 0x20 alone (no letter a-z); its twin, as many
    entries named by their number."""
    count = 16_000 * scale
    width = 14 if scale == 1 else 16
    names = ["xl/media/" + "".join(_CASE_PAIRS[i][(k >> i) & 1] for i in range(width)) for k in range(count)]
    h.workbook(os.path.join(out, "names_case_bit.xlsx"), [h.sheet(h.key_row())],
               extra_parts=[(n, b"") for n in names])
    h.workbook(os.path.join(out, "names_case_bit_twin.xlsx"), [h.sheet(h.key_row())],
               extra_parts=[(f"xl/media/{k:0{width}d}", b"") for k in range(count)])


# ---- relationship types and kept part names -------------------------------------------------------

def make_rels_types_std_hash(out, scale):
    """A workbook whose package relationships give 8,000 (n) or 32,000 (4n) more relationships to
    its workbook part, each of a type of its own, all of one libstdc++ hash; its twin, types
    numbered."""
    count = 8_000 * scale
    stem = "http://example.com/types/"[:24]
    types = std_crowded_texts(count, stem, "", _plain_unit)
    h.workbook(os.path.join(out, "rels_types.xlsx"), [h.sheet(h.key_row())],
               root_rels=[(t, "xl/workbook.xml") for t in types])
    plain = ordinary_texts(count, stem, "", len(types[0]) - len(stem))
    h.workbook(os.path.join(out, "rels_types_twin.xlsx"), [h.sheet(h.key_row())],
               root_rels=[(t, "xl/workbook.xml") for t in plain])


def make_kept_parts_std_hash(out, scale):
    """A workbook whose package relationships name 4,000 (n) or 16,000 (4n) more parts of a type
    nobody reads (kept packed, by upper-cased name), all of one libstdc++ hash as upper-cased; its
    twin, parts numbered."""
    count = 4_000 * scale
    stem, tail = "XL/KEPT/", ".XML"
    names = std_crowded_texts(count, stem, tail, _plain_unit, seed=12)
    other = "http://example.com/kept"
    h.workbook(os.path.join(out, "kept_parts.xlsx"), [h.sheet(h.key_row())],
               extra_parts=[(n, "<k/>") for n in names], root_rels=[(other, n) for n in names])
    plain = ordinary_texts(count, stem, tail, len(names[0]) - len(stem) - len(tail))
    h.workbook(os.path.join(out, "kept_parts_twin.xlsx"), [h.sheet(h.key_row())],
               extra_parts=[(n, "<k/>") for n in plain], root_rels=[(other, n) for n in plain])


# ---- numbers that are multiples of the standard containers' bucket count ------------------------

def _bucket_count(n):
    """The bucket count of libstdc++'s unordered containers after n insertions (its prime list
    from 13 on, the count at least doubled at each growth)."""
    steps = [(13, 13), (29, 29), (59, 59), (127, 127), (257, 257), (541, 541), (1109, 1109), (2357, 2357),
             (5087, 5087), (10273, 10273), (20753, 20753), (42043, 42043), (85229, 85229), (172933, 172933),
             (351061, 351061), (712697, 712697)]
    for limit, buckets in steps:
        if n <= limit:
            return buckets
    raise ValueError(n)


def crowded_areas(count, crowded=True, seed=13):
    """`count` distinct merged areas (r1 <= r2, c1 = c2 <= 255) whose keys (r1 | r2 << 16 | c1 << 32
    | c2 << 48) are multiples of the bucket count at `count`; not crowded: r1 drawn at random."""
    p = _bucket_count(count)
    rnd = random.Random(seed)
    areas = []
    for c in range(256):
        for r2 in range(65536):
            base = r2 << 16 | c << 32 | c << 48
            r1 = (-base) % p if crowded else rnd.randrange(p)
            if r1 <= r2:
                areas.append((r1, r2, c, c))
                if len(areas) == count:
                    return areas
    raise ValueError(count)


def merged_records(areas):
    return b"".join(h.rec(0x00E5, struct.pack("<H", len(areas[i:i + 1000]))
                          + b"".join(struct.pack("<HHHH", *a) for a in areas[i:i + 1000]))
                    for i in range(0, len(areas), 1000))


def make_merged_areas_std_hash(out, scale):
    """A legacy workbook of 40,000 (n, 0.3 MB) or 160,000 (4n, 1.3 MB) merged areas whose keys are
    multiples of the bucket count the standard set of them reaches; its twin, areas of the same
    shapes whose keys scatter."""
    count = 40_000 * scale
    h.biff8_book(os.path.join(out, "merged_areas.xls"), [merged_records(crowded_areas(count))])
    h.biff8_book(os.path.join(out, "merged_areas_twin.xls"), [merged_records(crowded_areas(count, crowded=False))])


def _shared_masters(ids):
    rows = [h.key_row()]
    for k, si in enumerate(ids):
        r = k + 2
        rows.append(f'<row r="{r}"><c r="A{r}"><f t="shared" ref="A{r}:B{r}" si="{si}">C{r}*2</f><v>0</v></c>'
                    f'<c r="B{r}"><f t="shared" si="{si}"/><v>0</v></c></row>')
    return h.sheet("".join(rows))


def make_shared_formula_ids(out, scale):
    """A workbook of 10,000 (n, 0.8 MB of sheet) or 40,000 (4n) shared formulas, each a master and
    one follower, whose ids are multiples of the bucket count the standard map of them reaches;
    its twin, ids counted from 0."""
    count = 10_000 * scale
    p = _bucket_count(count)
    h.workbook(os.path.join(out, "shared_formula_ids.xlsx"), [_shared_masters([k * p for k in range(count)])])
    h.workbook(os.path.join(out, "shared_formula_ids_twin.xlsx"), [_shared_masters(range(count))])


# ---- a zip without its directory whose entries each inflate to 1 GiB -----------------------------

_GIB = 1 << 30
_ZEROS = None  # the deflate data of 1 GiB of zeros and its CRC-32, made once


def _zeros_deflated():
    global _ZEROS
    if _ZEROS is None:
        comp = zlib.compressobj(9, zlib.DEFLATED, -15)
        piece = bytes(64 << 20)
        data, crc = [], 0
        for _ in range(_GIB // len(piece)):
            data.append(comp.compress(piece))
            crc = zlib.crc32(piece, crc)
        data.append(comp.flush())
        _ZEROS = (b"".join(data), crc)
    return _ZEROS


def _descriptor_entry(name, packed, crc, size):
    """A deflated local entry whose sizes follow its data (flag bit 3), then its signed descriptor."""
    name = name.encode()
    return (struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8, 8, 0, 0, 0, 0, 0, len(name), 0) + name + packed
            + struct.pack("<IIII", 0x08074B50, crc, len(packed), size))


def make_zip_scan_gigabytes(out, scale):
    """A workbook whose zip has lost its directory, its parts written as a streaming writer leaves
    them (sizes after the data), then 5 (n, 4.9 MB) or 20 (4n, 19.4 MB) more such entries each
    inflating to 1 GiB of zeros; its twin, the same entries with their directory."""
    packed, crc = _zeros_deflated()
    with_dir = os.path.join(out, "scan_gigabytes_twin.xlsx")
    h.workbook(with_dir, [h.sheet(h.key_row())])
    import zipfile
    with zipfile.ZipFile(with_dir) as z:
        parts = [(i.filename, z.read(i)) for i in z.infolist()]
    body = b""
    for name, data in parts:
        comp = zlib.compressobj(6, zlib.DEFLATED, -15)
        body += _descriptor_entry(name, comp.compress(data) + comp.flush(), zlib.crc32(data), len(data))
    with open(os.path.join(out, "scan_gigabytes.xlsx"), "wb") as f:
        f.write(body)
        for k in range(5 * scale):
            f.write(_descriptor_entry(f"xl/media/zeros{k}.bin", packed, crc, _GIB))
    # The twin: the same entries, sizes after their data, and the directory after them.
    entries, offsets = [], []
    with open(with_dir, "wb") as f:
        for name, data in parts:
            comp = zlib.compressobj(6, zlib.DEFLATED, -15)
            entries.append((name, comp.compress(data) + comp.flush(), zlib.crc32(data), len(data)))
        entries += [(f"xl/media/zeros{k}.bin", packed, crc, _GIB) for k in range(5 * scale)]
        pos = 0
        for name, data, c, size in entries:
            offsets.append(pos)
            rec = _descriptor_entry(name, data, c, size)
            f.write(rec)
            pos += len(rec)
        start = pos
        for (name, data, c, size), at in zip(entries, offsets):
            raw = name.encode()
            f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 8, 8, 0, 0, c, len(data), size, len(raw), 0, 0,
                                0, 0, 0, at) + raw)
            pos += 46 + len(raw)
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), pos - start, start, 0))


INPUTS = {
    "zip_names_case_bit": make_zip_names_case_bit,
    "rels_types_std_hash": make_rels_types_std_hash,
    "kept_parts_std_hash": make_kept_parts_std_hash,
    "merged_areas_std_hash": make_merged_areas_std_hash,
    "shared_formula_ids": make_shared_formula_ids,
    "zip_scan_gigabytes": make_zip_scan_gigabytes,
}
_FILES = {
    "zip_names_case_bit": ["names_case_bit.xlsx", "names_case_bit_twin.xlsx"],
    "rels_types_std_hash": ["rels_types.xlsx", "rels_types_twin.xlsx"],
    "kept_parts_std_hash": ["kept_parts.xlsx", "kept_parts_twin.xlsx"],
    "merged_areas_std_hash": ["merged_areas.xls", "merged_areas_twin.xls"],
    "shared_formula_ids": ["shared_formula_ids.xlsx", "shared_formula_ids_twin.xlsx"],
    "zip_scan_gigabytes": ["scan_gigabytes.xlsx", "scan_gigabytes_twin.xlsx"],
}
# The files that hold the keyword (the search must find exactly these).
EXPECTED_HITS = {name: (lambda folder, f=f: sorted(f)) for name, f in _FILES.items()}
