#!/usr/bin/python3
"""Mutation hunt over Word binary documents and the compound files that hold them: each case takes
a seed document, changes one stream or the compound file itself, and runs search_tree over a
folder holding the result and a small good document that holds the keyword. A case that costs
more than a second of processor time or 300 MB of peak memory, that ends by a signal or a
timeout, whose search does not end with status 0, or whose search misses the good document, is
kept and printed with its seed and case number.

    doc_hunt.py hunt --bin BUILD/bench --out DIR --seed S --count N [--layer cfb] SEED_DIR_OR_FILE...
    doc_hunt.py case --seed S --case I [--layer cfb] OUT.doc SEED_DIR_OR_FILE...

Mutations of the Word layer (a stream of the document, picked among WordDocument, the table
stream and Data):
  repeat     one structure repeated up to 50,000 times (at most 8 MB): an entry of a table of
             character positions (the Clx's pieces, the property page tables, fields, sections,
             bookmarks), a style of the style sheet, a font of the font table, a property page
             copied to many pages all listed, or a slice of a stream repeated in place;
  edit       bytes changed, a slice deleted or copied elsewhere, a field of the file information
             block (ccpText, fcMin, fcMac, an fc or lcb of those structures) or a piece's position
             set to an edge value (0, the stream's size, 0x7fffffff, 0xffffffff, ...).
Mutations of the compound-file layer (--layer cfb, also on legacy workbooks): FAT, DIFAT and mini
FAT chains looped or sent past the end, directory entries' siblings and children looped, stream
sizes and starts set to edge values, sector shifts changed, bytes of the header, the directory
and the FAT changed.

`hunt` draws its cases from a fixed seed, so `--seed S --count N` makes the same files again, and
`case` writes case I of seed S alone. Needs olefile (Debian's python3-olefile); the compound-file
writer is hostile.py's.
"""
import argparse
import glob
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile as h  # noqa: E402

KEYWORD = "goodneedle"
EDGES = [0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0x3FFFFFFF, 0x40000000, 0xFFFF, 0x10000]
MAX_REPEAT, MAX_BYTES = 50000, 8 << 20

# fc/lcb pairs of the file information block (Word 97's numbering; Word 6/95's pairs at 0x58 are
# in the same order) whose structures are tables of character positions, with the size of the
# data of one entry for Word 97 and for Word 6/95.
PLCS = {
    6: ("PlcfSed", 12, 12),
    12: ("PlcBteChpx", 4, 2),
    13: ("PlcBtePapx", 4, 2),
    16: ("PlcfFldMom", 2, 2),
    17: ("PlcfFldHdr", 2, 2),
    18: ("PlcfFldFtn", 2, 2),
    2: ("PlcffndRef", 2, 2),
    3: ("PlcffndTxt", 0, 0),
    11: ("PlcfPad", 0, 0),
    21: ("PlcfBkf", 4, 4),
    22: ("PlcfBkl", 0, 0),
}
STSH, FFN, CLX = 1, 15, 33


def read_streams(path):
    """{name: bytes, or {name: ...} for a storage} of a compound file, or None."""
    import olefile
    try:
        o = olefile.OleFileIO(path)
        tree = {}
        for parts in o.listdir(streams=True, storages=False):
            node = tree
            for p in parts[:-1]:
                node = node.setdefault(p, {})
            node[parts[-1]] = o.openstream(parts).read()
        return tree
    except Exception:
        return None


class Fib:
    """Where the fc/lcb pairs and ccpText of a WordDocument stream lie."""

    def __init__(self, word):
        self.ok = len(word) >= 0x200
        if not self.ok:
            return
        ident, nfib = struct.unpack_from("<HH", word, 0)
        self.older = 101 <= nfib <= 105
        flags = struct.unpack_from("<H", word, 0x0A)[0]
        self.table = "WordDocument" if self.older else ("1Table" if flags & 0x0200 else "0Table")
        if self.older:
            self.pairs, self.npairs, self.ccp = 0x58, 60, 0x34
        else:
            csw = struct.unpack_from("<H", word, 0x20)[0]
            p = 0x22 + 2 * csw
            cslw = struct.unpack_from("<H", word, p)[0]
            self.ccp = p + 2 + 12
            p += 2 + 4 * cslw
            if p + 2 > len(word):
                self.ok = False
                return
            self.npairs = struct.unpack_from("<H", word, p)[0]
            self.pairs = p + 2
        self.ok = self.pairs + 8 * 34 <= len(word)

    def pair(self, word, i):
        return struct.unpack_from("<II", word, self.pairs + 8 * i)

    def set_pair(self, word, i, fc, lcb):
        struct.pack_into("<II", word, self.pairs + 8 * i, fc & 0xFFFFFFFF, lcb & 0xFFFFFFFF)


def times_for(size):
    return max(1, min(MAX_REPEAT, MAX_BYTES // max(1, size)))


def append_structure(streams, fib, word, name, blob):
    """Puts `blob` at the end of the table stream (aligned to 4) and returns its fc."""
    table = bytearray(streams[fib.table]) if fib.table != "WordDocument" else word
    table += b"\0" * (-len(table) % 4)
    fc = len(table)
    table += blob
    if fib.table != "WordDocument":
        streams[fib.table] = bytes(table)
    return fc


def repeat_plc(rng, plc, cb):
    """A table of n+1 positions and n entries of `cb` bytes with one entry repeated."""
    n = (len(plc) - 4) // (4 + cb)
    if n < 1:
        return None, ""
    k = rng.randrange(n)
    cps = list(struct.unpack_from(f"<{n + 1}I", plc, 0))
    data = [plc[4 * (n + 1) + cb * i:4 * (n + 1) + cb * (i + 1)] for i in range(n)]
    t = times_for(4 + cb)
    same = rng.random() < 0.5  # the same positions again, or positions running on
    rep_cps = [cps[k]] * t if same else [cps[k] + j for j in range(t)]
    new_cps = cps[:k] + rep_cps + [max(x, rep_cps[-1]) for x in cps[k + 1:]] if not same else cps[:k] + rep_cps + cps[k + 1:]
    new_data = data[:k] + [data[k]] * t + data[k + 1:]
    out = struct.pack(f"<{len(new_cps)}I", *new_cps) + b"".join(new_data)
    return out, f"entry {k}/{n} x{t} {'same' if same else 'running'}"


def mutate_repeat(rng, streams, fib, word):
    choices = [i for i in list(PLCS) + [STSH, FFN, CLX, "fkp", "slice", "reread"]]
    what = rng.choice(choices)
    if what == "reread":
        return mutate_reread(rng, streams, fib, word)
    if what == "slice":
        names = [n for n in ("WordDocument", "1Table", "0Table", "Data") if n in streams]
        name = rng.choice(names)
        data = bytearray(word) if name == "WordDocument" else bytearray(streams[name])
        if len(data) < 2:
            return None
        a = rng.randrange(len(data))
        ln = rng.choice([1, 2, 4, 8, 12, 16, 32, 64, 512])
        piece = data[a:a + ln]
        t = times_for(len(piece))
        data[a:a] = piece * t
        if name == "WordDocument":
            word[:] = data
        else:
            streams[name] = bytes(data)
        return f"slice {name}@{a}+{len(piece)} x{t}"
    if what == "fkp":
        i = rng.choice([12, 13])
        fc, lcb = fib.pair(word, i)
        table = word if fib.table == "WordDocument" else streams[fib.table]
        cb = 2 if fib.older else 4
        n = (lcb - 4) // (4 + cb) if lcb >= 4 else 0
        if n < 1 or fc + lcb > len(table):
            return None
        k = rng.randrange(n)
        pn = (struct.unpack_from("<H" if cb == 2 else "<I", table, fc + 4 * (n + 1) + cb * k)[0]) & 0x3FFFFF
        if (pn + 1) * 512 > len(word):
            return None
        page = bytes(word[pn * 512:(pn + 1) * 512])
        t = min(times_for(512 + 4 + cb), 0xFFFF - len(word) // 512 if cb == 2 else MAX_REPEAT)
        if t < 1:
            return None
        word += b"\0" * (-len(word) % 512)
        first = len(word) // 512
        word += page * t
        fcs = struct.unpack_from(f"<{n + 1}I", table, fc)
        new = struct.pack(f"<{t + 1}I", *([fcs[k]] * t + [fcs[k + 1]]))
        new += b"".join(struct.pack("<H" if cb == 2 else "<I", first + j) for j in range(t))
        nfc = append_structure(streams, fib, word, "bte", new)
        fib.set_pair(word, i, nfc, len(new))
        return f"fkp pair {i} page {pn} as {t} pages"
    fc, lcb = fib.pair(word, what)
    table = bytes(word) if fib.table == "WordDocument" else streams[fib.table]
    if lcb < 4 or fc + lcb > len(table):
        return None
    blob = table[fc:fc + lcb]
    if what == CLX:
        at = 0
        while at < len(blob) and blob[at] == 1 and at + 3 <= len(blob):
            at += 3 + struct.unpack_from("<H", blob, at + 1)[0]
        if at + 5 > len(blob) or blob[at] != 2:
            return None
        plc = blob[at + 5:at + 5 + struct.unpack_from("<I", blob, at + 1)[0]]
        if rng.random() < 0.2 and at > 0:
            # a property block repeated
            t = times_for(at)
            new = blob[:at] * t + blob[at:]
            how = f"prc x{t}"
        else:
            rp, how = repeat_plc(rng, plc, 8)
            if rp is None:
                return None
            new = blob[:at] + b"\x02" + struct.pack("<I", len(rp)) + rp
    elif what == STSH:
        if len(blob) < 4:
            return None
        cbstshi = struct.unpack_from("<H", blob, 0)[0]
        p, stds = 2 + cbstshi, []
        while p + 2 <= len(blob):
            cb = struct.unpack_from("<H", blob, p)[0]
            stds.append(blob[p:p + 2 + cb])
            p += 2 + cb
        if not stds or cbstshi < 2:
            return None
        k = rng.randrange(len(stds))
        t = min(times_for(len(stds[k])), 0xFFFF - len(stds))
        stds = stds[:k] + [stds[k]] * t + stds[k + 1:]
        head = bytearray(blob[:2 + cbstshi])
        struct.pack_into("<H", head, 2, len(stds))
        new = bytes(head) + b"".join(stds)
        how = f"style {k} x{t}"
    elif what == FFN:
        if fib.older:
            p, ffns = 2, []
        else:
            p, ffns = 4, []
        while p < len(blob):
            size = blob[p] + 1
            ffns.append(blob[p:p + size])
            p += size
        if not ffns:
            return None
        k = rng.randrange(len(ffns))
        t = min(times_for(len(ffns[k])), 0x7FFF)
        ffns = ffns[:k] + [ffns[k]] * t + ffns[k + 1:]
        body = b"".join(ffns)
        new = (struct.pack("<H", min(0xFFFF, len(body) + 2)) if fib.older
               else struct.pack("<HH", len(ffns), 0)) + body
        how = f"font {k} x{t}"
    else:
        name, cb97, cb6 = PLCS[what]
        new, how = repeat_plc(rng, blob, cb6 if fib.older else cb97)
        if new is None:
            return None
    nfc = append_structure(streams, fib, word, str(what), new)
    fib.set_pair(word, what, nfc, len(new))
    return f"repeat pair {what} {how}"


def mutate_reread(rng, streams, fib, word):
    """The character property pages cut into runs of one byte that take turns between each page's
    property lists, the pages' runs following one another over one stretch of the stream, and the
    piece table replaced by pieces naming that stretch again and again at running positions (up
    to 50,000 pieces and 32 Mi characters)."""
    fc, lcb = fib.pair(word, 12)
    table = word if fib.table == "WordDocument" else streams[fib.table]
    cb = 2 if fib.older else 4
    n = (lcb - 4) // (4 + cb) if lcb >= 4 else 0
    if n < 1 or fc + lcb > len(table):
        return None
    pns = []
    for k in range(n):
        pn = struct.unpack_from("<H" if cb == 2 else "<I", table, fc + 4 * (n + 1) + cb * k)[0] & 0x3FFFFF
        if (pn + 1) * 512 <= len(word) and pn not in pns:
            pns.append(pn)
    first = None
    at = 0
    for pn in pns:
        page = word[pn * 512:(pn + 1) * 512]
        crun = page[511]
        if crun < 1 or 5 * crun + 4 > 511:
            continue
        if first is None:
            first = at = struct.unpack_from("<I", page, 0)[0]
        places = sorted(set(page[4 * (crun + 1):4 * (crun + 1) + crun]) | {0})
        if len(places) < 2:
            continue
        # as many runs as the page holds before its first property list
        runs = min(101, (2 * min(p for p in places if p) - 4) // 5)
        if runs < 2:
            continue
        for r in range(runs + 1):
            struct.pack_into("<I", page, 4 * r, at + r)
        for r in range(runs):
            page[4 * (runs + 1) + r] = places[r % len(places)]
        page[511] = runs
        word[pn * 512:(pn + 1) * 512] = page
        at += runs
    if first is None or at == first:
        return None
    size = at - first
    pieces = max(1, min(MAX_REPEAT, (32 << 20) // size - 1))
    cps = [i * size for i in range(pieces + 1)]
    fc_text = first if fib.older else (first * 2) | 0x40000000
    plc = struct.pack(f"<{len(cps)}I", *cps) + struct.pack("<HIH", 0, fc_text, 0) * pieces
    clx = b"\x02" + struct.pack("<I", len(plc)) + plc
    nfc = append_structure(streams, fib, word, "clx", clx)
    fib.set_pair(word, CLX, nfc, len(clx))
    struct.pack_into("<I", word, fib.ccp, pieces * size)
    if fib.older:
        struct.pack_into("<H", word, 0x0A, struct.unpack_from("<H", word, 0x0A)[0] | 0x0004)
    return f"reread {len(pns)} pages as a stretch of {size} runs, {pieces} pieces"


def edge(rng, size):
    return rng.choice(EDGES + [size, size - 1, size + 1, rng.randrange(1 << 32)]) & 0xFFFFFFFF


def mutate_edit(rng, streams, fib, word):
    kind = rng.choice(["bytes", "delete", "copy", "fib", "fib", "piece"])
    names = [n for n in ("WordDocument", "1Table", "0Table", "Data") if n in streams]
    name = rng.choice(names)
    data = word if name == "WordDocument" else bytearray(streams[name])
    if kind == "bytes":
        for _ in range(rng.randrange(1, 17)):
            if data:
                data[rng.randrange(len(data))] = rng.randrange(256)
        how = f"bytes {name}"
    elif kind == "delete" and len(data) > 8:
        a = rng.randrange(len(data))
        ln = rng.randrange(1, min(4096, len(data) - a) + 1)
        del data[a:a + ln]
        how = f"delete {name}@{a}+{ln}"
    elif kind == "copy" and len(data) > 8:
        a, b = rng.randrange(len(data)), rng.randrange(len(data))
        ln = rng.randrange(1, 4097)
        data[b:b] = data[a:a + ln]
        how = f"copy {name}@{a}+{ln} to {b}"
    elif kind == "fib":
        table = word if fib.table == "WordDocument" else streams[fib.table]
        field = rng.choice(["ccp", "fcMin", "fcMac", "fc", "lcb"])
        if field == "ccp":
            struct.pack_into("<I", word, fib.ccp, edge(rng, len(word)))
        elif field in ("fcMin", "fcMac"):
            struct.pack_into("<I", word, 0x18 if field == "fcMin" else 0x1C, edge(rng, len(word)))
        else:
            i = rng.choice(list(PLCS) + [STSH, FFN, CLX, CLX])
            fc, lcb = fib.pair(word, i)
            v = edge(rng, len(table))
            fib.set_pair(word, i, v if field == "fc" else fc, v if field == "lcb" else lcb)
            field += f" pair {i}"
        return f"fib {field}"
    elif kind == "piece":
        fc, lcb = fib.pair(word, CLX)
        table = word if fib.table == "WordDocument" else bytearray(streams[fib.table])
        at = fc
        while at + 3 <= len(table) and at < fc + lcb and table[at] == 1:
            at += 3 + struct.unpack_from("<H", table, at + 1)[0]
        if at + 5 > len(table) or table[at] != 2:
            return None
        plc_lcb = struct.unpack_from("<I", table, at + 1)[0]
        n = (plc_lcb - 4) // 12
        if n < 1 or at + 5 + plc_lcb > len(table):
            return None
        k = rng.randrange(n + 1)
        if rng.random() < 0.5:
            struct.pack_into("<I", table, at + 5 + 4 * k, edge(rng, len(word)))
            how = f"piece cp {k}"
        else:
            k = min(k, n - 1)
            off = at + 5 + 4 * (n + 1) + 8 * k + rng.choice([0, 2, 6])
            struct.pack_into("<H" if off % 8 != (at + 5 + 4 * (n + 1) + 2) % 8 else "<I", table, off,
                             edge(rng, len(word)) & (0xFFFF if off % 8 != (at + 5 + 4 * (n + 1) + 2) % 8 else 0xFFFFFFFF))
            how = f"piece desc {k}"
        if fib.table != "WordDocument":
            streams[fib.table] = bytes(table)
        return how
    else:
        return None
    if name != "WordDocument":
        streams[name] = bytes(data)
    return how


def word_case(rng, seeds):
    src, tree = rng.choice(seeds)
    streams = dict(tree)
    if "WordDocument" not in streams:
        return None
    word = bytearray(streams["WordDocument"])
    # One mutation, or two or three stacked.
    hows = []
    for _ in range(1 if rng.random() < 0.6 else rng.randrange(2, 4)):
        fib = Fib(word)
        if not fib.ok or (fib.table not in streams):
            break
        how = (mutate_repeat if rng.random() < 0.5 else mutate_edit)(rng, streams, fib, word)
        if how is not None:
            hows.append(how)
    if not hows:
        return None
    how = "; ".join(hows)
    streams["WordDocument"] = bytes(word)
    return src, streams, how


# ---- the compound-file layer ----------------------------------------------------------------------

def cfb_case(rng, files):
    src, raw = rng.choice(files)
    b = bytearray(raw)
    shift = struct.unpack_from("<H", b, 0x1E)[0]
    sec = 1 << shift if 7 <= shift <= 16 else 512
    nsec = (len(b) - sec) // sec
    at = lambda s: sec + s * sec  # noqa: E731
    fat_secs = [x for x in struct.unpack_from("<109I", b, 0x4C) if x < nsec]
    dir_start = struct.unpack_from("<I", b, 0x30)[0]
    kind = rng.choice(["fat_loop", "fat_loop", "fat_edge", "dir_link", "dir_size", "dir_start", "header",
                       "shift", "minifat", "difat", "bytes_dir", "bytes_fat", "dir_repeat"])
    if kind == "fat_loop" and fat_secs:
        s = rng.randrange(nsec)
        t = rng.choice([s, max(0, s - rng.randrange(1, 8)), rng.randrange(nsec)])
        f = fat_secs[s // (sec // 4)] if s // (sec // 4) < len(fat_secs) else None
        if f is None:
            return None
        struct.pack_into("<I", b, at(f) + 4 * (s % (sec // 4)), t)
        how = f"fat {s} -> {t}"
    elif kind == "fat_edge" and fat_secs:
        s = rng.randrange(nsec)
        f = fat_secs[s // (sec // 4)] if s // (sec // 4) < len(fat_secs) else None
        if f is None:
            return None
        v = rng.choice([nsec, nsec + 1, 0xFFFFFFFA, 0xFFFFFFFB, 0xFFFFFFFC, 0xFFFFFFFD, 0xFFFFFFFF, 0x7FFFFFFF])
        struct.pack_into("<I", b, at(f) + 4 * (s % (sec // 4)), v)
        how = f"fat {s} = {v:#x}"
    elif kind in ("dir_link", "dir_size", "dir_start", "bytes_dir", "dir_repeat"):
        if dir_start >= nsec:
            return None
        base = at(dir_start)
        n = sec // 128
        e = rng.randrange(n)
        off = base + 128 * e
        if off + 128 > len(b):
            return None
        if kind == "dir_link":
            field = rng.choice([0x44, 0x48, 0x4C])
            v = rng.choice([0, e, rng.randrange(n), 0xFFFFFFFF, 0xFFFFFFFA, 0x7FFFFFFF])
            struct.pack_into("<I", b, off + field, v)
            how = f"dir {e} link {field:#x} = {v:#x}"
        elif kind == "dir_size":
            v = rng.choice([0x7FFFFFFF, 0xFFFFFFFF, len(b), len(b) * 2, 4095, 4096, 0x100000000, 1 << 40])
            struct.pack_into("<Q", b, off + 0x78, v)
            how = f"dir {e} size = {v:#x}"
        elif kind == "dir_start":
            v = rng.choice([0, nsec, 0xFFFFFFFE, 0xFFFFFFFA, rng.randrange(nsec), dir_start])
            struct.pack_into("<I", b, off + 0x74, v)
            how = f"dir {e} start = {v:#x}"
        elif kind == "dir_repeat":
            # one entry copied over every other of the sector (its name and links the same)
            for k in range(n):
                if k != e and base + 128 * k + 128 <= len(b):
                    b[base + 128 * k:base + 128 * k + 128] = b[off:off + 128]
            how = f"dir sector filled with entry {e}"
        else:
            for _ in range(rng.randrange(1, 9)):
                b[base + rng.randrange(min(sec, len(b) - base))] = rng.randrange(256)
            how = "dir bytes"
    elif kind == "header":
        field = rng.choice([0x2C, 0x30, 0x38, 0x3C, 0x40, 0x44, 0x48])
        v = rng.choice([0, 1, 109, nsec, 0xFFFFFFFE, 0xFFFFFFFF, 0x7FFFFFFF, 0xFFFFFFFA, rng.randrange(nsec + 1)])
        struct.pack_into("<I", b, field, v)
        how = f"header {field:#x} = {v:#x}"
    elif kind == "shift":
        struct.pack_into("<H", b, rng.choice([0x1E, 0x20]), rng.choice([0, 6, 7, 9, 12, 15, 16, 17, 31, 0xFFFF]))
        how = "sector shift"
    elif kind == "minifat":
        mf = struct.unpack_from("<I", b, 0x3C)[0]
        if mf >= nsec or not fat_secs:
            return None
        k = rng.randrange(sec // 4)
        v = rng.choice([k, 0, max(0, k - 1), 0xFFFFFFFF, 0x7FFFFFFF, rng.randrange(1 << 16)])
        struct.pack_into("<I", b, at(mf) + 4 * k, v)
        how = f"mini fat {k} = {v:#x}"
    elif kind == "difat":
        k = rng.randrange(109)
        v = rng.choice([0, fat_secs[0] if fat_secs else 0, dir_start, nsec, 0xFFFFFFFF, 0xFFFFFFFE])
        struct.pack_into("<I", b, 0x4C + 4 * k, v)
        if rng.random() < 0.3:
            struct.pack_into("<II", b, 0x44, rng.choice([0, dir_start, 0xFFFFFFFE]), rng.choice([1, 50000, 0xFFFFFFFF]))
        how = f"difat {k} = {v:#x}"
    elif kind == "bytes_fat" and fat_secs:
        f = rng.choice(fat_secs)
        for _ in range(rng.randrange(1, 17)):
            b[at(f) + rng.randrange(sec)] = rng.randrange(256)
        how = "fat bytes"
    else:
        return None
    return src, bytes(b), how


# ---- running --------------------------------------------------------------------------------------

def good_document(path):
    text = f"a good document holding {KEYWORD} here"
    h.doc_pieces(path, text, [0, len(text)], len(text))


def run(tool, folder, timeout):
    """(status, processor seconds, peak MB, output) of search_tree over `folder`."""
    p = subprocess.Popen([tool, "-v", folder, "*.doc,*.wps,*.xls", KEYWORD], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    killed = []
    timer = threading.Timer(timeout, lambda: (killed.append(1), p.kill()))
    timer.start()
    out = p.stdout.read().decode("utf-8", "replace")
    _, status, ru = os.wait4(p.pid, 0)
    timer.cancel()
    p.returncode = 0  # reaped here
    cpu = ru.ru_utime + ru.ru_stime
    if killed:
        rc = "timeout"
    elif os.WIFSIGNALED(status):
        rc = f"signal {signal.Signals(os.WTERMSIG(status)).name}"
    else:
        rc = os.WEXITSTATUS(status)
    return rc, cpu, ru.ru_maxrss / 1024, out


def load_seeds(paths, layer):
    files = []
    for s in paths:
        if os.path.isdir(s):
            for ext in ("doc", "wps") + (("xls",) if layer == "cfb" else ()):
                files += glob.glob(os.path.join(s, "**", f"*.{ext}"), recursive=True)
        else:
            files.append(s)
    files = sorted(set(files))
    if layer == "cfb":
        return [(f, open(f, "rb").read()) for f in files if open(f, "rb").read(8) == bytes.fromhex("D0CF11E0A1B11AE1")]
    return [(f, t) for f in files for t in [read_streams(f)] if t]


def make_case(rng, seeds, layer, path):
    """Writes the next case to `path`: (seed file, how) or None where the draw fits no structure."""
    if layer == "cfb":
        c = cfb_case(rng, seeds)
        if c is None:
            return None
        src, data, how = c
        with open(path, "wb") as f:
            f.write(data)
        return src, how
    c = word_case(rng, seeds)
    if c is None:
        return None
    src, streams, how = c
    try:
        h.compound(path, streams)
    except (ValueError, struct.error):
        return None
    return src, how


def hunt(args):
    seeds = load_seeds(args.seeds, args.layer)
    rng = random.Random(args.seed)
    work = os.path.join(args.out, f"work-{args.layer}-{args.seed}")
    os.makedirs(work, exist_ok=True)
    good_document(os.path.join(work, "good.doc"))
    ext = ".xls"
    print(f"seed {args.seed} ({args.layer}): {len(seeds)} seed documents", flush=True)
    found = ran = 0
    for i in range(args.count):
        for old in glob.glob(os.path.join(work, "m.*")):
            os.remove(old)
        try:
            made = make_case(rng, seeds, args.layer, os.path.join(work, "m.tmp"))
        except (struct.error, IndexError, ValueError):
            made = None
        if made is None:
            continue
        src, how = made
        ext = os.path.splitext(src)[1]
        path = os.path.join(work, "m" + ext)
        os.rename(os.path.join(work, "m.tmp"), path)
        ran += 1
        rc, cpu, mb, out = run(os.path.join(args.bin, "search_tree"), work, args.timeout)
        missed = f"\t{os.path.join(work, 'good.doc')}\t" not in out
        if args.all:
            print(f"case {i}: rc={rc} cpu={cpu:.2f}s peak={mb:.0f}MB size={os.path.getsize(path)} "
                  f"src={os.path.basename(src)} {how}", flush=True)
        if rc != 0 or cpu > args.limit or mb > args.mem or missed:
            keep = os.path.join(args.out, f"{args.layer}-seed{args.seed}-case{i}{ext}")
            shutil.copy(path, keep)
            print(f"seed {args.seed} case {i}: rc={rc} cpu={cpu:.2f}s peak={mb:.0f}MB"
                  f"{' good document missed' if missed else ''} src={os.path.basename(src)} {how} "
                  f"size={os.path.getsize(path)} kept {keep}", flush=True)
            found += 1
    shutil.rmtree(work)
    print(f"seed {args.seed} ({args.layer}) done: {args.count} cases, {ran} run, {found} found", flush=True)


def case(args):
    seeds = load_seeds(args.seeds, args.layer)
    rng = random.Random(args.seed)
    for i in range(args.case + 1):
        try:
            made = make_case(rng, seeds, args.layer, args.out_file)
        except (struct.error, IndexError, ValueError):
            made = None
    if made is None:
        sys.exit(f"seed {args.seed} case {args.case}: no case drawn")
    print(f"{args.out_file}: from {made[0]}: {made[1]}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    a = sub.add_parser("hunt")
    a.add_argument("--bin", required=True, help="folder of search_tree (a Release build's bench/)")
    a.add_argument("--out", required=True, help="folder for the files kept")
    a.add_argument("--seed", type=int, required=True)
    a.add_argument("--count", type=int, required=True)
    a.add_argument("--layer", choices=("word", "cfb"), default="word")
    a.add_argument("--limit", type=float, default=1.0, help="processor seconds that make a find")
    a.add_argument("--mem", type=float, default=300.0, help="peak MB that make a find")
    a.add_argument("--timeout", type=float, default=20.0)
    a.add_argument("--all", action="store_true", help="print every case run, with its cost")
    a.add_argument("seeds", nargs="+", help="Word binary documents (and, for cfb, legacy workbooks) or folders")
    a.set_defaults(fn=hunt)
    c = sub.add_parser("case")
    c.add_argument("--seed", type=int, required=True)
    c.add_argument("--case", type=int, required=True)
    c.add_argument("--layer", choices=("word", "cfb"), default="word")
    c.add_argument("out_file")
    c.add_argument("seeds", nargs="+")
    c.set_defaults(fn=case)
    args = p.parse_args()
    args.fn(args)


if __name__ == "__main__":
    main()
