#!/usr/bin/python3
"""Copies of a real package whose named parts are damaged as real copies are, every one of them
with its entry's data inflating to its end (so that the damage shows at the CRC-32 alone), for the
tests of what a reader tells of a part it read from such bytes and for measuring a search over them.

  damaged_copies.py PACKAGE OUTDIR SEED PART [PART ...]

For each PART:
  flip-N   one byte of the deflate data flipped (one bit, from the seeded generator) at 48 places
           spread over the data; kept only where the data still inflates to its end, to the
           entry's size, and to other bytes than the sound part's
  cut      the part's XML cut in half, deflated again, with a CRC-32 that does not match
  ns       the last letter of the document element's namespace URI changed, deflated again, with the
           sound part's CRC-32 (so that it does not match)
  crc      the part's bytes as written, its CRC-32 field flipped
Writes OUTDIR/<stem>-<part>-<kind>.<ext> and prints one line a copy, tab-separated: the file
name, the part, the kind, and "ok" where lxml's strict parse (no recovery) reads the part's
inflated bytes, "not-utf8" where it refuses them only for bytes that are not UTF-8, else "bad".

Needs python3-lxml.
"""

import os
import random
import struct
import sys
import zipfile
import zlib

from lxml import etree


def raw_deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def inflate_whole(packed):
    """The inflated bytes when the data inflates to its end, else None."""
    d = zlib.decompressobj(-15)
    try:
        out = d.decompress(packed) + d.flush()
    except zlib.error:
        return None
    return out if d.eof else None


def strict_reading(xml):
    """"ok" where lxml's strict parse reads the bytes; "not-utf8" where it refuses them only for
    bytes that are not UTF-8 (they read where taken as Latin-1); else "bad"."""
    parser = etree.XMLParser(recover=False, resolve_entities=False, huge_tree=True)
    try:
        etree.fromstring(xml, parser)
        return "ok"
    except etree.XMLSyntaxError:
        pass
    try:
        xml.decode("utf-8")
        return "bad"
    except UnicodeDecodeError:
        pass
    try:
        etree.fromstring(xml.decode("latin-1").encode("utf-8"), parser)
        return "not-utf8"
    except etree.XMLSyntaxError:
        return "bad"


def write_zip(path, entries):
    """entries: (name, method, packed, crc, size) in order; a plain archive, no extras."""
    out = bytearray()
    central = bytearray()
    for name, method, packed, crc, size in entries:
        n = name.encode()
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x21, crc, len(packed), size, len(n), 0)
        out += n + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0x21, crc, len(packed),
                               size, len(n), 0, 0, 0, 0, 0, offset)
        central += n
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(out), 0)
    with open(path, "wb") as f:
        f.write(bytes(out + central + end))


def main():
    package, outdir, seed, parts = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    rng = random.Random(seed)
    stem, ext = os.path.splitext(os.path.basename(package))
    with open(package, "rb") as f:
        raw = f.read()
    z = zipfile.ZipFile(package)
    entries = []
    for info in z.infolist():
        start = info.header_offset
        name_len, extra_len = struct.unpack("<HH", raw[start + 26:start + 30])
        data = start + 30 + name_len + extra_len
        entries.append([info.filename, info.compress_type, raw[data:data + info.compress_size], info.CRC,
                        info.file_size])
    os.makedirs(outdir, exist_ok=True)

    def emit(part, kind, packed, crc, size, xml):
        tag = part.replace("/", "_").replace(".xml", "")
        name = "%s-%s-%s%s" % (stem, tag, kind, ext)
        copy = [list(e) for e in entries]
        for e in copy:
            if e[0] == part:
                e[1:] = [8, packed, crc, size]
        write_zip(os.path.join(outdir, name), copy)
        print("%s\t%s\t%s\t%s" % (name, part, kind, strict_reading(xml)))

    for part in parts:
        entry = next(e for e in entries if e[0] == part)
        _, method, packed, crc, size = entry
        assert method == 8, part
        sound = zlib.decompress(packed, -15)
        places = 48
        for k in range(places):
            at = len(packed) * k // places + rng.randrange(max(1, len(packed) // places))
            at = min(at, len(packed) - 1)
            bit = 1 << rng.randrange(8)
            damaged = bytearray(packed)
            damaged[at] ^= bit
            out = inflate_whole(bytes(damaged))
            if out is None or len(out) != size or out == sound:
                continue
            emit(part, "flip%d" % k, bytes(damaged), crc, size, out)
        cut = sound[:len(sound) // 2]
        emit(part, "cut", raw_deflate(cut), zlib.crc32(cut) ^ 1, len(cut), cut)
        ns = etree.QName(etree.fromstring(sound)).namespace.encode()
        uri = sound.find(b'"' + ns + b'"') + len(ns)  # its last letter
        renamed = sound[:uri] + bytes([sound[uri] ^ 1]) + sound[uri + 1:]
        emit(part, "ns", raw_deflate(renamed), crc, size, renamed)
        emit(part, "crc", packed, crc ^ 1, size, sound)


if __name__ == "__main__":
    main()
