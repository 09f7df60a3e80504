#!/usr/bin/python3
"""Hostile inputs for the search and the spreadsheet engine, at two sizes, and their cost.

  hostile.py list                                   names of the inputs
  hostile.py make DIR [--size n|4n] [NAME ...]      writes the inputs (all, or the names given)
  hostile.py bench [--bin DIR] [--before DIR] [--mem-limit GIB] [--markdown] [NAME ...]
                                                    makes both sizes under /tmp and prints time and
                                                    peak memory of search_tree and xls_cells
  hostile.py check NAME --bin DIR --out DIR [--work TOOL]
                                                    makes the small size of one input and runs
                                                    both tools over it: each must end by itself,
                                                    with success or a clean error (exit 1); with
                                                    TOOL (xlsx_sheet_work of the test build), the
                                                    reader's work is counted where an input says

Every input is written by this script from the Python standard library: zip packages through
zipfile, compound files (legacy workbooks, Word documents) through the small writer below
(version 4, 4096-byte sectors, every stream at least 4096 bytes so that no mini stream is needed).
"""
import argparse
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

import round5_inputs
import round6_word
import round6_walk
import round6_rows
import round6_runs
import round7_walk
import round7_rows
import round7_zip
import round7_vml
import round7_parts
import round7_records
import round7_doc
import round7_keywords
import round8_sizes
import round8_pdf
import round9_roads
import round9_targets
import round9_keys
import round10_scan
import round10_names
import round10_cfb_links
import round11_pdf_lists
import round11_cfb_directory
import round11_keys
import round12_cfb
import round12_keys
import store_inputs

NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
CT_MAIN = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"
CT_SHEET = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"
CT_SST = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"
CT_THEME = "application/vnd.openxmlformats-officedocument.theme+xml"
CT_COMMENTS = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"
CT_DOC = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"
KEY = "needle"  # every workbook that loads holds it in A1 of its first sheet unless said otherwise


# ---- zip packages -------------------------------------------------------------------------------

def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def write_zip(path, parts):
    """parts: list of (name, bytes or str, or an iterable of bytes written as it comes); deflated."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for name, data in parts:
            if isinstance(data, (str, bytes)):
                z.writestr(name, data.encode() if isinstance(data, str) else data)
                continue
            with z.open(name, "w") as f:
                for piece in data:
                    f.write(piece)


def workbook(path, sheets, sst=None, extra_parts=(), extra_types=(), wb_rels=(), sheet_rels=None, root_rels=(),
             book_tail="", names=None):
    """A package of worksheets. sheets: list of worksheet XML texts (or None for an empty one).
    sst: list of <si> contents. wb_rels: (type, target) more workbook relationships (ids rId<k>
    after the sheets' and the shared strings'). sheet_rels: {index: [(id, type, target)]}.
    root_rels: (type, target) more package relationships. book_tail: XML after <sheets>.
    names: the sheets' names as written (S1, S2, ... where not given)."""
    types = [f'<Override PartName="/xl/workbook.xml" ContentType="{CT_MAIN}"/>']
    rels = []
    book = [f'<workbook xmlns="{NS_MAIN}" xmlns:r="{NS_REL}"><sheets>']
    parts = []
    for i, xml in enumerate(sheets):
        n = i + 1
        types.append(f'<Override PartName="/xl/worksheets/sheet{n}.xml" ContentType="{CT_SHEET}"/>')
        rels.append(f'<Relationship Id="rId{n}" Type="{REL}worksheet" Target="worksheets/sheet{n}.xml"/>')
        book.append(f'<sheet name="{names[i] if names else f"S{n}"}" sheetId="{n}" r:id="rId{n}"/>')
        parts.append((f"xl/worksheets/sheet{n}.xml",
                      xml if xml is not None else f'<worksheet xmlns="{NS_MAIN}"><sheetData/></worksheet>'))
        if sheet_rels and i in sheet_rels:
            body = "".join(f'<Relationship Id="{rid}" Type="{REL}{t}" Target="{tg}"/>' for rid, t, tg in sheet_rels[i])
            parts.append((f"xl/worksheets/_rels/sheet{n}.xml.rels", f'<Relationships xmlns="{NS_PKG}">{body}</Relationships>'))
    book.append("</sheets>" + book_tail + "</workbook>")
    k = len(sheets)
    if sst is not None:
        k += 1
        types.append(f'<Override PartName="/xl/sharedStrings.xml" ContentType="{CT_SST}"/>')
        rels.append(f'<Relationship Id="rId{k}" Type="{REL}sharedStrings" Target="sharedStrings.xml"/>')
        parts.append(("xl/sharedStrings.xml", f'<sst xmlns="{NS_MAIN}" count="{len(sst)}" uniqueCount="{len(sst)}">'
                      + "".join(f"<si>{s}</si>" for s in sst) + "</sst>"))
    for t, target in wb_rels:
        k += 1
        rels.append(f'<Relationship Id="rId{k}" Type="{REL}{t}" Target="{target}"/>')
    types.extend(extra_types)
    head = [("[Content_Types].xml",
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>' + "".join(types) + "</Types>"),
            ("_rels/.rels", f'<Relationships xmlns="{NS_PKG}"><Relationship Id="rId1" '
             f'Type="{REL}officeDocument" Target="xl/workbook.xml"/>'
             + "".join(f'<Relationship Id="rIdR{i}" Type="{t}" Target="{tg}"/>' for i, (t, tg) in enumerate(root_rels))
             + "</Relationships>"),
            ("xl/workbook.xml", "".join(book)),
            ("xl/_rels/workbook.xml.rels", f'<Relationships xmlns="{NS_PKG}">' + "".join(rels) + "</Relationships>")]
    write_zip(path, head + parts + list(extra_parts))


def sheet(rows_xml, root_attrs=""):
    return f'<worksheet xmlns="{NS_MAIN}"{root_attrs}><sheetData>{rows_xml}</sheetData></worksheet>'


def key_row():
    return f'<row r="1"><c r="A1" t="inlineStr"><is><t>{KEY}</t></is></c></row>'


def numbers(first_row, count, width=10):
    """`count` numeric cells in rows of `width` from `first_row` on."""
    out = []
    for r in range((count + width - 1) // width):
        cells = "".join(f'<c r="{col_name(c)}{first_row + r}"><v>{r * width + c}</v></c>'
                        for c in range(min(width, count - r * width)))
        out.append(f'<row r="{first_row + r}">{cells}</row>')
    return "".join(out)


# ---- compound files and legacy records ----------------------------------------------------------

def compound(path, streams, left_chain=0):
    """A version 4 compound file holding `streams` ({name: bytes, or {name: ...} for a storage})
    in the root storage, each storage's children linked as one chain of right siblings in name
    order; with `left_chain`, that many empty streams more in the root, the root's whole tree one
    long chain of left children (a valid but degenerate tree)."""
    SEC, END, FREE, FATSEC = 4096, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD
    order = lambda d: sorted(d, key=lambda s: (len(s), s.upper()))
    # the entries in directory order: (name, bytes or None for a storage, children's names)
    flat, data, starts, sec = [], [], {}, 0

    def walk(tree):
        first = len(flat)
        names = order(tree)
        for n in names:
            flat.append([n, tree[n], None, None])
        for k, n in enumerate(names):
            if isinstance(tree[n], dict):
                flat[first + k][2] = walk(tree[n]) if tree[n] else None
        return first

    root_first = walk(streams) if streams else None
    for i, (name, body, _, _) in enumerate(flat):
        if isinstance(body, dict):
            continue
        # A stream shorter than 4096 bytes would live in the mini stream, which this writer does
        # not make: it is filled with zeros up to 4096 bytes (and its size says so).
        d = body + b"\0" * max(0, 4096 - len(body))
        d += b"\0" * (-len(d) % SEC)
        starts[i] = sec
        data.append(d)
        sec += len(d) // SEC
    empties = [f"e{i}" for i in range(left_chain)]
    entries = len(flat) + len(empties) + 1
    dir_secs = (entries * 128 + SEC - 1) // SEC
    dir_start = sec
    sec += dir_secs
    fat_secs = 1
    while fat_secs * (SEC // 4) < sec + fat_secs:
        fat_secs += 1
    if fat_secs > 109:
        raise ValueError("compound file too large for this writer")
    fat = []
    for d, s in zip(data, sorted(starts.values())):
        k = len(d) // SEC
        fat += [s + i + 1 for i in range(k - 1)] + [END]
    fat += [dir_start + i + 1 for i in range(dir_secs - 1)] + [END]
    fat += [FATSEC] * fat_secs
    fat += [FREE] * (fat_secs * (SEC // 4) - len(fat))

    def entry(name, kind, child, right, start, size, left=FREE):
        u = name.encode("utf-16-le")
        return (u + b"\0" * (64 - len(u)) + struct.pack("<HBBIII", len(u) + 2 if name else 0, kind, 1,
                                                          left, right, child)
                + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 + struct.pack("<IQ", start, size))

    if left_chain:
        # entry k's left sibling is entry k-1; the root's child is the last entry
        if any(isinstance(b, dict) for _, b, _, _ in flat):
            raise ValueError("a left chain holds streams only")
        total = len(flat) + len(empties)
        parts = [entry("Root Entry", 5, total, FREE, END, 0)]
        for i, (n, b, _, _) in enumerate(flat):
            parts.append(entry(n, 2, FREE, FREE, starts[i], max(len(b), 4096), i if i else FREE))
        for k, n in enumerate(empties):
            parts.append(entry(n, 2, FREE, FREE, END, 0, len(flat) + k))
        d = b"".join(parts)
    else:
        # the right sibling of each entry is the next entry of its storage
        right = [FREE] * len(flat)
        for i, (_, b, child, _) in enumerate(flat):
            if isinstance(b, dict) and child is not None:
                for k in range(child, child + len(b) - 1):
                    right[k] = k + 2
        if streams:
            for k in range(root_first, root_first + len(streams) - 1):
                right[k] = k + 2
        d = entry("Root Entry", 5, 1 if streams else FREE, FREE, END, 0)
        for i, (n, b, child, _) in enumerate(flat):
            if isinstance(b, dict):
                d += entry(n, 1, child + 1 if child is not None else FREE, right[i], 0, 0)
            else:
                d += entry(n, 2, FREE, right[i], starts[i], max(len(b), 4096))
    d += b"\0" * (dir_secs * SEC - len(d))
    difat = [sec + i for i in range(fat_secs)] + [FREE] * (109 - fat_secs)
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 4, 0xFFFE, 12, 6)
              + b"\0" * 6 + struct.pack("<IIIIIIIII", dir_secs, fat_secs, dir_start, 0, 4096, END, 0, END, 0)
              + struct.pack("<109I", *difat))
    with open(path, "wb") as f:
        f.write(header + b"\0" * (SEC - len(header)))
        for x in data:
            f.write(x)
        f.write(d)
        f.write(struct.pack(f"<{len(fat)}I", *fat))


def rec(rid, body):
    return struct.pack("<HH", rid, len(body)) + body


def biff8_book(path, cells, left_chain=0, globals_records=b"", more_streams=None):
    """A BIFF8 workbook of one sheet whose cell records are `cells` (record bytes);
    `globals_records` go before the sheet's BOUNDSHEET, `more_streams` beside the "Workbook"."""
    legacy_named_sheets(path, [b"S1"], globals_records, b"".join(cells), left_chain, more_streams)


def legacy_named_sheets(path, names, globals_records=b"", first_cells=b"", left_chain=0, more_streams=None):
    """A BIFF8 workbook of len(names) sheets named so (8-bit bytes): the first holds the keyword in
    A1, then `first_cells` (record bytes), the others are a BOF and an EOF only; `globals_records`
    go before the sheet list, each sheet listed at its own stream offset. `more_streams` lie beside
    the "Workbook" stream, `left_chain` as compound() takes it."""
    bof = lambda kind: rec(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))
    eof = rec(0x000A, b"")
    bound = lambda pos, name: rec(0x0085, struct.pack("<IBBBB", pos, 0, 0, len(name), 0) + name)
    label = rec(0x0204, struct.pack("<HHHHB", 0, 0, 0, len(KEY), 0) + KEY.encode())
    first = bof(0x10) + label + first_cells + eof
    empty = bof(0x10) + eof
    head = bof(5) + globals_records
    pos = len(head) + sum(len(bound(0, n)) for n in names) + len(eof)
    listed = []
    for i, n in enumerate(names):
        listed.append(bound(pos, n))
        pos += len(first) if i == 0 else len(empty)
    compound(path, {"Workbook": head + b"".join(listed) + eof + first + empty * (len(names) - 1),
                    **(more_streams or {})}, left_chain)


# ---- legacy drawings (escher records in MSODRAWINGGROUP / MSODRAWING) ----------------------------

def mso(ver_inst, fbt, body):
    return struct.pack("<HHI", ver_inst, fbt, len(body)) + body


def mso_records(rid, data):
    """Drawing bytes in one record of `rid`, longer runs going on in CONTINUE records."""
    return b"".join(rec(rid if at == 0 else 0x003C, data[at:at + 8224]) for at in range(0, len(data), 8224))


def png(width, height, seed=5):
    """An RGB PNG of noise (it does not compress), from the standard library."""
    import random
    import zlib
    rnd = random.Random(seed)
    raw = b"".join(b"\0" + rnd.randbytes(width * 3) for _ in range(height))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def legacy_pictures(path, placements, picture):
    """A BIFF8 workbook whose one sheet places the store's one PNG `placements` times."""
    blip = mso(0x6E0 << 4, 0xF01E, b"i" * 16 + b"\xff" + picture)
    bse = mso(2 | 6 << 4, 0xF007, struct.pack("<BB16sHIIIBBBB", 6, 6, b"u" * 16, 0xFF, len(blip), placements, 0, 0, 0,
                                               0, 0) + blip)
    store = mso(0xF | 1 << 4, 0xF001, bse)
    dgg = mso(0, 0xF006, struct.pack("<IIII", 1025 + placements, 2, placements + 1, 1) + struct.pack("<II", 1, placements + 1))
    group = mso_records(0x00EB, mso(0xF, 0xF000, dgg + store))
    # the sheet: the drawing's containers, then each picture's shape, each followed by its OBJ
    patriarch = mso(0xF, 0xF004, mso(1, 0xF009, b"\0" * 16) + mso(2, 0xF00A, struct.pack("<II", 1024, 5)))
    shapes = []
    for k in range(placements):
        sid = 1025 + k
        r = k % 60000
        sp = (mso(2 | 75 << 4, 0xF00A, struct.pack("<II", sid, 0x0A00)) + mso(3 | 1 << 4, 0xF00B, struct.pack("<HI", 0x4104, 1))
              + mso(0, 0xF010, struct.pack("<9H", 0, 1, 0, r, 0, 2, 0, r + 1, 0)) + mso(0, 0xF011, b""))
        shapes.append(mso(0xF, 0xF004, sp))
    body_len = sum(len(x) for x in shapes) + len(patriarch)
    head = mso(0xF, 0xF002, b"")[:4] + struct.pack("<I", 16 + 8 + body_len)
    head += mso(0 | 1 << 4, 0xF008, struct.pack("<II", placements + 1, 1025 + placements))
    head += mso(0xF, 0xF003, b"")[:4] + struct.pack("<I", body_len) + patriarch
    obj = lambda k: rec(0x005D, struct.pack("<HHHHH12sHH", 0x15, 18, 8, (1025 + k) & 0xFFFF, 0x6011, b"\0" * 12, 0, 0))
    records = [mso_records(0x00EC, head)]
    for k, sp in enumerate(shapes):
        records.append(mso_records(0x00EC, sp) + obj(k))
    biff8_book(path, [number(1, 0, 1)] + records, globals_records=group)


# ---- macro projects ----------------------------------------------------------------------------

def vba_compress(data):
    """A compressed container of literal tokens only. Each chunk gives 3,584 bytes: eight literals
    take nine bytes, and a chunk's 12-bit size field holds at most 4,098 bytes of it."""
    out = b"\x01"
    for at in range(0, len(data), 3584):
        piece = data[at:at + 3584]
        body = b"".join(b"\0" + piece[i:i + 8] for i in range(0, len(piece), 8))
        out += struct.pack("<H", 0xB000 | (len(body) + 2 - 3)) + body
    return out


def vba_project(modules, stream_name, stream):
    """"_VBA_PROJECT_CUR" whose dir names `modules` modules, each in the stream `stream_name`
    (bytes `stream`: its source a compressed container at the end)."""
    source = vba_compress(b'Attribute VB_Name = "M"\r\nSub S()\r\nEnd Sub\r\n')
    offset = len(stream)
    r = lambda rid, body: struct.pack("<HI", rid, len(body)) + body
    name = stream_name.encode()
    dir_ = r(0x0003, struct.pack("<H", 1252)) + r(0x000F, struct.pack("<H", modules))
    for m in range(modules):
        dir_ += (r(0x0019, f"M{m}".encode()) + r(0x001A, name) + r(0x0031, struct.pack("<I", offset))
                 + r(0x0021, b"") + r(0x002B, b""))
    dir_ += r(0x0010, b"")
    return {"_VBA_PROJECT_CUR": {"PROJECT": b"ID=\"{00000000-0000-0000-0000-000000000000}\"\r\n",
                                 "VBA": {"dir": vba_compress(dir_), "_VBA_PROJECT": b"\xcc\x61\xff\xff\0\0\0",
                                         stream_name: stream + source}}}


def number(row, col, value):
    return rec(0x0203, struct.pack("<HHHd", row, col, 0, value))


# ---- Word documents ------------------------------------------------------------------------------

def doc_fib():
    """The start of a Word 97 WordDocument stream: a file information block whose table stream is
    "1Table", 0x400 bytes; the caller sets ccpText (0x4C) and the fc/lcb pairs it uses."""
    word = bytearray(0x400)
    struct.pack_into("<HH", word, 0, 0xA5EC, 0xC1)
    struct.pack_into("<H", word, 0x0A, 0x0200)
    struct.pack_into("<H", word, 0x20, 14)
    struct.pack_into("<H", word, 0x3E, 22)
    struct.pack_into("<H", word, 0x98, 0x5D)
    return word


def doc_page_listed(path, times):
    """A .doc whose PlcBteChpx lists one property page `times` times; the page marks 101 runs."""
    text = f"visible {KEY} text".encode("cp1252")
    word = doc_fib()
    struct.pack_into("<I", word, 0x4C, len(text))
    fc = len(word)
    word += text
    word += b"\0" * (-len(word) % 512)
    page_no = len(word) // 512
    page = bytearray(512)
    crun = 101
    for r in range(crun + 1):
        struct.pack_into("<I", page, 4 * r, fc + r * 3)
    for r in range(crun):
        page[4 * (crun + 1) + r] = 0xF8 if r % 2 else 0  # odd runs carry the CHPX at 0x1F0
    page[0x1F0:0x1F4] = b"\x03\x00\x08\x00"  # sprmCFRMarkDel 0: marked, not deleted
    page[511] = crun
    word += page
    table = bytearray()
    clx = len(table)
    plc = struct.pack("<II", 0, len(text)) + struct.pack("<HIH", 0, (fc * 2) | 0x40000000, 0)
    table += b"\x02" + struct.pack("<I", len(plc)) + plc
    bte = len(table)
    table += b"\0" * (4 * (times + 1)) + struct.pack("<I", page_no) * times
    struct.pack_into("<II", word, 0x9A + 12 * 8, bte, len(table) - bte)
    struct.pack_into("<II", word, 0x9A + 33 * 8, clx, bte - clx)
    compound(path, {"WordDocument": bytes(word), "1Table": bytes(table)})


def doc_pieces(path, text, cps, ccp):
    """A .doc whose 8-bit `text` is named by every piece, the pieces running between the character
    positions `cps` (one more than the pieces); `ccp` is the declared length of the main story."""
    word = doc_fib()
    struct.pack_into("<I", word, 0x4C, ccp)
    fc = len(word)
    word += text.encode("cp1252")
    word += b"\0" * (-len(word) % 512)
    plc = b"".join(struct.pack("<I", cp) for cp in cps) + struct.pack("<HIH", 0, (fc * 2) | 0x40000000, 0) * (len(cps) - 1)
    table = b"\x02" + struct.pack("<I", len(plc)) + plc
    struct.pack_into("<II", word, 0x9A + 33 * 8, 0, len(table))
    compound(path, {"WordDocument": bytes(word), "1Table": table})


def docx_document(path, paragraphs):
    """A .docx whose main part holds the paragraphs given (an iterable of texts), written as it
    comes so that a part of hundreds of megabytes is never held."""
    docx_body(path, (f"<w:p><w:r><w:t>{p}</w:t></w:r></w:p>".encode() for p in paragraphs))


def docx_body(path, pieces):
    """A .docx whose body is the XML pieces given (an iterable of bytes), written as they come."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   f'<Override PartName="/word/document.xml" ContentType="{CT_DOC}"/></Types>')
        z.writestr("_rels/.rels", f'<Relationships xmlns="{NS_PKG}"><Relationship Id="rId1" '
                   f'Type="{REL}officeDocument" Target="word/document.xml"/></Relationships>')
        with z.open("word/document.xml", "w") as f:
            f.write(f'<w:document xmlns:w="{NS_W}"><w:body>'.encode())
            for piece in pieces:
                f.write(piece)
            f.write(b"</w:body></w:document>")


def docx_prefix_per_element(path, paragraphs):
    body = "".join(f'<p{i}:p xmlns:p{i}="{NS_W}"><p{i}:r><p{i}:t>para {i}</p{i}:t></p{i}:r></p{i}:p>'
                   for i in range(paragraphs))
    main = f'<w:document xmlns:w="{NS_W}"><w:body>{body}<w:p><w:r><w:t>{KEY}</w:t></w:r></w:p></w:body></w:document>'
    write_zip(path, [("[Content_Types].xml",
                      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                      f'<Override PartName="/word/document.xml" ContentType="{CT_DOC}"/></Types>'),
                     ("_rels/.rels", f'<Relationships xmlns="{NS_PKG}"><Relationship Id="rId1" '
                      f'Type="{REL}officeDocument" Target="word/document.xml"/></Relationships>'),
                     ("word/document.xml", main)])


# ---- the inputs ----------------------------------------------------------------------------------
# Each maker takes the output folder and the scale (1 for n, 4 for 4n) and writes its files there.

def make_special(out, scale):
    """A FIFO, a socket and device links under searched names (the same at both sizes)."""
    for name in ("fifo.xlsx", "fifo.xls", "fifo.txt", "fifo.pdf", "fifo.doc", "fifo.docx"):
        os.mkfifo(os.path.join(out, name))
    for name, target in (("zero.xlsx", "/dev/zero"), ("zero.doc", "/dev/zero"), ("zero.pdf", "/dev/zero"),
                         ("urandom.txt", "/dev/urandom"), ("urandom.xls", "/dev/urandom")):
        os.symlink(target, os.path.join(out, name))
    s = socket.socket(socket.AF_UNIX)
    s.bind(os.path.join(out, "socket.xlsx"))
    s.close()  # the socket file stays


def make_sparse(out, scale):
    with open(os.path.join(out, "sparse.xlsx"), "wb") as f:
        f.truncate(3 * scale << 30)


def make_sparse_signatures(out, scale):
    """Sparse files of 2 GiB (n) or 8 GiB (4n) that start as a workbook: a zip or compound-file
    signature alone, and a sound package / legacy workbook, each followed by holes."""
    size = 2 * scale << 30
    book = os.path.join(out, "package_then_holes.xlsx")
    workbook(book, [sheet(key_row())])
    # 500 cells: a Workbook stream over 4096 bytes, which the compound-file writer needs
    biff8_book(os.path.join(out, "workbook_then_holes.xls"), [number(1 + i // 10, i % 10, i) for i in range(500)])
    with open(os.path.join(out, "zip_signature.xlsx"), "wb") as f:
        f.write(b"PK\x03\x04")
    with open(os.path.join(out, "cfb_signature.xls"), "wb") as f:
        f.write(bytes.fromhex("D0CF11E0A1B11AE1"))
    for name in ("package_then_holes.xlsx", "workbook_then_holes.xls", "zip_signature.xlsx", "cfb_signature.xls"):
        with open(os.path.join(out, name), "r+b") as f:
            f.truncate(size)


def make_rtl_row(out, scale):
    # n: rows of 4,096 columns; 4n: of 16,384 (the whole width). 40 rows, each written right to left.
    width = 4096 * scale
    rows = []
    for r in range(1, 41):
        cells = "".join(f'<c r="{col_name(c)}{r + 1}"><v>{c}</v></c>' for c in range(width - 1, -1, -1))
        rows.append(f'<row r="{r + 1}">{cells}</row>')
    workbook(os.path.join(out, "rtl_row.xlsx"), [sheet(key_row() + "".join(rows))])


def make_shared_string_cells(out, scale):
    cells = 20000 * scale
    rows = "".join(f'<row r="{r + 2}"><c r="A{r + 2}" t="s"><v>0</v></c></row>' for r in range(cells))
    workbook(os.path.join(out, "shared_string_cells.xlsx"), [sheet(key_row() + rows)],
             sst=["<t>" + "x" * 1000000 + "</t>"])


def make_docx_prefixes(out, scale):
    docx_prefix_per_element(os.path.join(out, "prefix_per_element.docx"), 50000 * scale)


def make_unused_prefixes(out, scale):
    attrs = "".join(f' xmlns:u{i}="urn:unused:{i}"' for i in range(40000 * scale))
    workbook(os.path.join(out, "unused_prefixes.xlsx"), [sheet(key_row() + numbers(2, 10000 * scale), attrs)])


def make_doc_pages(out, scale):
    doc_page_listed(os.path.join(out, "page_listed.doc"), 1000000 * scale)


def make_rels_one_part(out, scale):
    # 8 (n) or 32 (4n) relationships of the workbook name one part of 200 MiB.
    big = b"<x>" + b" " * (200 << 20) + b"</x>"
    rels = [("customXml", "../customXml/item1.xml")] * (8 * scale)
    workbook(os.path.join(out, "rels_one_part.xlsx"), [sheet(key_row())], wb_rels=rels,
             extra_parts=[("customXml/item1.xml", big)])


def make_theme_elements(out, scale):
    theme = f'<a:theme xmlns:a="{NS_A}" name="T"><a:themeElements>'.encode() + b"<a:x/>" * (10000000 * scale) \
        + b"</a:themeElements></a:theme>"
    workbook(os.path.join(out, "theme_elements.xlsx"), [sheet(key_row())], wb_rels=[("theme", "theme/theme1.xml")],
             extra_types=[f'<Override PartName="/xl/theme/theme1.xml" ContentType="{CT_THEME}"/>'],
             extra_parts=[("xl/theme/theme1.xml", theme)])


def make_array_formulas(out, scale):
    count = 240000 * scale
    rows = []
    for r in range(count // 10):
        cells = "".join(f'<c r="{col_name(c)}{r + 2}"><f t="array" ref="{col_name(c)}{r + 2}">1+{c}</f><v>{1 + c}</v></c>'
                        for c in range(10))
        rows.append(f'<row r="{r + 2}">{cells}</row>')
    workbook(os.path.join(out, "array_formulas.xlsx"), [sheet(key_row() + "".join(rows))])


def make_empty_sheets(out, scale):
    workbook(os.path.join(out, "empty_sheets.xlsx"), [sheet(key_row())] + [None] * (100000 * scale - 1))


def make_picture_many_drawings(out, scale):
    """250 (n) or 1,000 (4n) sheets whose drawings all name one picture of 1 MiB."""
    import random
    count = 250 * scale
    picture = random.Random(17).randbytes(1 << 20)  # incompressible: the package holds it once
    sheets, rels, parts = [], {}, []
    for i in range(count):
        sheets.append(sheet(key_row() if i == 0 else "").replace("</sheetData>", '</sheetData><drawing r:id="rIdD"/>')
                      .replace(f'xmlns="{NS_MAIN}"', f'xmlns="{NS_MAIN}" xmlns:r="{NS_REL}"', 1))
        rels[i] = [("rIdD", "drawing", f"../drawings/drawing{i + 1}.xml")]
        parts.append((f"xl/drawings/drawing{i + 1}.xml",
                      '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"/>'))
        parts.append((f"xl/drawings/_rels/drawing{i + 1}.xml.rels",
                      f'<Relationships xmlns="{NS_PKG}"><Relationship Id="rIdP" Type="{REL}image" '
                      'Target="../media/image1.png"/></Relationships>'))
    parts.append(("xl/media/image1.png", picture))
    workbook(os.path.join(out, "picture_many_drawings.xlsx"), sheets, sheet_rels=rels, extra_parts=parts)


def make_comments(out, scale):
    count = 100000 * scale
    body = "".join(f'<comment ref="{col_name(i % 100)}{i // 100 + 2}" authorId="0"><text><t>c{i}</t></text></comment>'
                   for i in range(count))
    comments = f'<comments xmlns="{NS_MAIN}"><authors><author>a</author></authors><commentList>{body}</commentList></comments>'
    workbook(os.path.join(out, "comments.xlsx"), [sheet(key_row() + numbers(2, count, 100))],
             sheet_rels={0: [("rId1", "comments", "../comments1.xml")]},
             extra_types=[f'<Override PartName="/xl/comments1.xml" ContentType="{CT_COMMENTS}"/>'],
             extra_parts=[("xl/comments1.xml", comments)])


def make_long_shared_string(out, scale):
    text = "y" * (2000000 * scale)
    workbook(os.path.join(out, "long_shared_string.xlsx"),
             [sheet(key_row() + '<row r="2"><c r="A2" t="s"><v>0</v></c></row>')], sst=[f"<t>{text}</t>"])


def make_legacy_damaged(out, scale):
    good = [number(1 + i // 10, i % 10, float(i)) for i in range(10000 * scale)]
    short = rec(0x0203, struct.pack("<HHHH", 2, 11, 0, 0))  # a NUMBER record of 8 bytes
    far = number(3, 40000, 1.0)                              # a cell at column 40,000
    biff8_book(os.path.join(out, "legacy_short_number.xls"), good[:5] + [short] + good[5:])
    biff8_book(os.path.join(out, "legacy_far_column.xls"), good[:5] + [far] + good[5:])


def make_reading_differences(out, scale):
    """The small packages of the reading differences, each cell repeated 1,000 (n) or 4,000 times."""
    count = 1000 * scale
    rep = lambda cell: "".join(f'<row r="{r + 2}">{cell.format(r=r + 2)}</row>' for r in range(count))
    workbook(os.path.join(out, "sst_plain_before_runs.xlsx"),
             [sheet(key_row() + rep('<c r="A{r}" t="s"><v>0</v></c>'))], sst=["<t>a</t><r><t>b</t></r>"])
    workbook(os.path.join(out, "date_time_only.xlsx"), [sheet(key_row() + rep('<c r="A{r}" t="d"><v>10:10:10</v></c>'))])
    workbook(os.path.join(out, "crlf_text.xlsx"),
             [sheet(key_row() + rep('<c r="A{r}" t="inlineStr"><is><t>one\r\ntwo\rthree&#13;</t></is></c>'))])
    workbook(os.path.join(out, "xhhhh_escapes.xlsx"),
             [sheet(key_row() + rep('<c r="A{r}" t="inlineStr"><is><t>ABC_x000D_ _x005F_x0041_</t></is></c>'))])
    # A part whose stored CRC-32 is wrong: the sheet's bytes are changed after the zip was written.
    path = os.path.join(out, "crc_mismatch.xlsx")
    workbook(path, [sheet(key_row() + rep('<c r="A{r}"><v>7</v></c>'))])
    with zipfile.ZipFile(path) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for info, data in entries:
            info.compress_type = zipfile.ZIP_STORED
            z.writestr(info, data)
    blob = bytearray(open(path, "rb").read())
    at = blob.find(b"<v>7</v>")
    blob[at + 3] = ord("8")  # same length, other bytes: only the CRC tells
    open(path, "wb").write(bytes(blob))


# ---- second round -----------------------------------------------------------------------------

def make_cfb_left_chain(out, scale):
    """A legacy workbook whose root holds 25,000 (n) or 100,000 (4n) more empty streams, the tree
    one long chain of left children."""
    biff8_book(os.path.join(out, "left_chain.xls"), [number(1 + i // 10, i % 10, i) for i in range(500)],
               left_chain=25000 * scale)


def make_utf16_text(out, scale):
    """A UTF-16 text of 75 MB (n) or 300 MB (4n) with the keyword at its end."""
    unit = ("lorem ipsum dolor sit amet " * 40 + "\n").encode("utf-16-le")
    count = (75 << 20) * scale // len(unit)
    with open(os.path.join(out, "utf16.txt"), "wb") as f:
        f.write(b"\xff\xfe")
        for _ in range(count):
            f.write(unit)
        f.write(KEY.encode("utf-16-le"))


def make_gb18030_text(out, scale):
    """A GB18030 text (not UTF-8) of 40 MB (n) or 160 MB (4n)."""
    unit = ("中文文本 some text 123 " * 40 + "\n").encode("gb18030")
    count = (40 << 20) * scale // len(unit)
    with open(os.path.join(out, "gb18030.txt"), "wb") as f:
        for _ in range(count):
            f.write(unit)
        f.write(KEY.encode())


def make_docx_text(out, scale):
    """A .docx of 150 MB (n) or 600 MB (4n) of text in paragraphs of 1,000 characters, and a small
    one holding the keyword beside it."""
    para = ("lorem ipsum dolor sit amet " * 38)[:1000]
    docx_document(os.path.join(out, "long_text.docx"), (para for _ in range(150000 * scale)))
    docx_document(os.path.join(out, "good.docx"), ["some text", f"the {KEY} here"])


def make_doc_pieces(out, scale):
    """.doc files over one million characters: 256 (n) or 1,024 (4n) pieces that all name them, at
    one run of character positions after another (a story of 256 or 1,024 million characters) or
    at the same positions again and again (positions going back), and a small one holding the
    keyword."""
    text = ("lorem ipsum dolor sit amet " * 38)[:1000] * 1000
    m, count = len(text), 256 * scale
    doc_pieces(os.path.join(out, "pieces_onward.doc"), text, [i * m for i in range(count + 1)], count * m)
    doc_pieces(os.path.join(out, "pieces_again.doc"), text, [(i % 2) * m for i in range(2 * count + 1)], m)
    good = f"the {KEY} here"
    doc_pieces(os.path.join(out, "good.doc"), good, [0, len(good)], len(good))


def make_list_attribute(out, scale):
    """One validation whose area list repeats one cell 100,000 (n) or 400,000 (4n) times."""
    sqref = " ".join(["B2"] * (100000 * scale))
    dv = (f'<dataValidations count="1"><dataValidation type="whole" operator="between" sqref="{sqref}">'
          '<formula1>1</formula1><formula2>9</formula2></dataValidation></dataValidations>')
    xml = sheet(key_row()).replace("</sheetData>", "</sheetData>" + dv)
    workbook(os.path.join(out, "list_attribute.xlsx"), [xml])


def make_damaged_parts(out, scale):
    """Workbooks of 10,000 (n) or 40,000 (4n) cells with a table part cut in half, an external
    link part cut in half, and a sheet cut after a complete tag."""
    count = 10000 * scale
    body = key_row() + numbers(2, count)
    table = (f'<table xmlns="{NS_MAIN}" id="1" name="T" displayName="T" ref="A1:A2"><tableColumns count="1">'
             '<tableColumn id="1" name="c"/></tableColumns></table>')
    xml = sheet(body).replace("</sheetData>", '</sheetData><tableParts count="1"><tablePart r:id="rIdT"/></tableParts>')
    xml = xml.replace(f'xmlns="{NS_MAIN}"', f'xmlns="{NS_MAIN}" xmlns:r="{NS_REL}"', 1)
    workbook(os.path.join(out, "damaged_table.xlsx"), [xml], sheet_rels={0: [("rIdT", "table", "../tables/table1.xml")]},
             extra_parts=[("xl/tables/table1.xml", table[:len(table) // 2])])
    link = (f'<externalLink xmlns="{NS_MAIN}"><externalBook><sheetNames><sheetName val="Other"/></sheetNames>'
            '</externalBook></externalLink>')
    workbook(os.path.join(out, "damaged_link.xlsx"), [sheet(body)], wb_rels=[("externalLink", "externalLinks/link1.xml")],
             extra_parts=[("xl/externalLinks/link1.xml", link[:len(link) // 2])])
    whole = sheet(body + numbers(2 + count // 10 + 1, count))
    cut = whole[:whole.rfind("</row>", 0, len(whole) * 3 // 4) + len("</row>")]
    workbook(os.path.join(out, "cut_sheet.xlsx"), [cut])


def make_zip64(out, scale):
    """A package of 70,000 (n) or 280,000 (4n) entries: the zip64 end record."""
    path = os.path.join(out, "zip64.xlsx")
    workbook(path, [sheet(key_row())])
    with zipfile.ZipFile(path, "a", zipfile.ZIP_STORED) as z:
        for i in range(70000 * scale):
            z.writestr(f"customXml/x{i}.xml", b"")


def make_cell_formats(out, scale):
    """50,000 (n) or 200,000 (4n) cell formats, each used by one cell."""
    count = 50000 * scale
    xfs = "".join(f'<xf numFmtId="{i % 50}" fontId="0" fillId="0" borderId="0"/>' for i in range(count))
    styles = (f'<styleSheet xmlns="{NS_MAIN}"><fonts count="1"><font/></fonts><fills count="1"><fill/></fills>'
              f'<borders count="1"><border/></borders><cellXfs count="{count}">{xfs}</cellXfs></styleSheet>')
    rows = "".join(f'<row r="{r + 2}"><c r="A{r + 2}" s="{r}"><v>{r}</v></c></row>' for r in range(count))
    workbook(os.path.join(out, "cell_formats.xlsx"), [sheet(key_row() + rows)],
             wb_rels=[("styles", "styles.xml")], extra_parts=[("xl/styles.xml", styles)])


def make_shared_formula_orphans(out, scale):
    """A shared formula of 10,000 characters used by 25,000 (n) or 100,000 (4n) cells, and as many
    followers naming masters that do not exist."""
    count = 25000 * scale
    formula = "+".join(["B1"] * 3333)[:10000]
    rows = [f'<row r="2"><c r="A2"><f t="shared" ref="A2:A{count + 1}" si="0">{formula}</f><v>1</v></c></row>']
    rows += [f'<row r="{r}"><c r="A{r}"><f t="shared" si="0"/><v>1</v></c>'
             f'<c r="C{r}"><f t="shared" si="{r + 7}"/><v>2</v></c></row>' for r in range(3, count + 2)]
    workbook(os.path.join(out, "shared_formula_orphans.xlsx"), [sheet(key_row() + "".join(rows))])


def formula(row, col, tokens, cce=None):
    """A BIFF8 FORMULA record with a cached number; `cce` as stored (may lie about the tokens)."""
    return rec(0x0006, struct.pack("<HHHdHIH", row, col, 0, 1.0, 0, 0, len(tokens) if cce is None else cce) + tokens)


def make_formula_tokens(out, scale):
    """Legacy workbooks of 50 (n) or 200 (4n) FORMULA records of each kind whose tokens lie: 8,000
    nested parentheses, 2,700 nested functions, a CHOOSE table of 65,535 entries, a token count
    and a string length past the record."""
    count = 50 * scale
    one = b"\x1E\x01\x00"  # PtgInt 1
    kinds = [one + b"\x15" * 8000,                              # PtgParen
             one + b"\x41\x18\x00" * 2700,                      # PtgFunc ABS
             one + b"\x19\x04" + struct.pack("<H", 65535),      # PtgAttr CHOOSE, its table missing
             b"\x17\xFF\x00abc"]                                 # PtgStr of 255 characters, 3 present
    cells = []
    for i in range(count):
        for k, tokens in enumerate(kinds):
            cells.append(formula(1 + i, k, tokens, 65535 if k == 3 else None))
    biff8_book(os.path.join(out, "formula_tokens.xls"), cells)


def make_odd_names(out, scale):
    """Names holding a LF, a TAB, a backslash, ESC, U+202E (right-to-left override) and bytes that
    are not UTF-8 (100 or 400 of each)."""
    for i in range(100 * scale):
        for name in (f"line\nbreak{i}.txt", f"tab\t{i}.txt", f"back\\slash{i}.txt", f"esc\x1b[31m{i}.txt",
                     f"rlo\u202etxt{i}.txt"):
            with open(os.path.join(out, name), "w") as f:
                f.write(KEY)
        with open(os.path.join(out.encode(), b"latin1-\xe9" + str(i).encode() + b".txt"), "w") as f:
            f.write(KEY)


# ---- the model's budgets: drawings, charts, legacy pictures, macros --------------------------------
# Not read by the search (xls_cells reads no drawing): xls_dump loads the whole model. Each of
# these workbooks holds the keyword in A1, and the good workbook beside it is found.
NS_XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
NS_C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
CT_DRAWING = "application/vnd.openxmlformats-officedocument.drawing+xml"
CT_CHART = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml"



def pivot_workbook(path, shared_items, items):
    """A workbook whose one sheet holds a pivot table, beside the key row, over a cache (no records)
    of one field "f0" whose `<sharedItems shared_items>` lists `items` (an iterable of item elements
    as text), written 10,000 items a chunk."""
    def definition():
        yield (f'<pivotCacheDefinition xmlns="{NS_MAIN}" recordCount="0">'
               '<cacheSource type="worksheet"><worksheetSource ref="A1:A2" sheet="S1"/></cacheSource>'
               f'<cacheFields count="1"><cacheField name="f0" numFmtId="0"><sharedItems {shared_items}>').encode()
        chunk = []
        for item in items:
            chunk.append(item)
            if len(chunk) == 10_000:
                yield "".join(chunk).encode()
                chunk = []
        yield "".join(chunk).encode()
        yield b"</sharedItems></cacheField></cacheFields></pivotCacheDefinition>"

    ct = "application/vnd.openxmlformats-officedocument.spreadsheetml."
    parts = [("xl/pivotCache/def1.xml", definition()),
             ("xl/pivotTables/table1.xml",
              f'<pivotTableDefinition xmlns="{NS_MAIN}" name="PT1" cacheId="1" dataCaption="Values">'
              '<location ref="L1:L2" firstHeaderRow="1" firstDataRow="1" firstDataCol="0"/>'
              '<pivotFields count="1"><pivotField showAll="0"/></pivotFields></pivotTableDefinition>'),
             ("xl/pivotTables/_rels/table1.xml.rels",
              f'<Relationships xmlns="{NS_PKG}"><Relationship Id="rId1" Type="{REL}pivotCacheDefinition" '
              'Target="../pivotCache/def1.xml"/></Relationships>')]
    types = [f'<Override PartName="/xl/pivotCache/def1.xml" ContentType="{ct}pivotCacheDefinition+xml"/>',
             f'<Override PartName="/xl/pivotTables/table1.xml" ContentType="{ct}pivotTable+xml"/>']
    workbook(path, [sheet(key_row())], wb_rels=[("pivotCacheDefinition", "pivotCache/def1.xml")],
             book_tail='<pivotCaches><pivotCache cacheId="1" r:id="rId2"/></pivotCaches>',
             sheet_rels={0: [("rIdP1", "pivotTable", "../pivotTables/table1.xml")]}, extra_types=types,
             extra_parts=parts)

def check_pivot_field(lines, warnings, per, kept):
    """The dump of a pivot_workbook: its one cache field's items a multiple of `per` in number, all
    as `kept` (a test of the list of items) takes them, nothing told lost."""
    fields = [row.split("\t") for row in lines if row.startswith("pivotcachefield\t")]
    if len(fields) != 1:
        return f"{len(fields)} cache fields"
    items = fields[0][5].split("|")
    if len(items) % per or not kept(items):
        return f"{len(items)} items, from {items[:2]} to {items[-1:]}"
    return f"warnings: {warnings[:3]}" if warnings else None


def good_workbook(out):
    workbook(os.path.join(out, "good.xlsx"), [sheet(key_row())])


def drawing_book(path, drawing, extra_parts=(), drawing_rels=None, extra_types=()):
    """A workbook whose one sheet holds the keyword and the drawing part `drawing`."""
    xml = sheet(key_row()).replace("</sheetData>", '</sheetData><drawing r:id="rIdD"/>')
    xml = xml.replace(f'xmlns="{NS_MAIN}"', f'xmlns="{NS_MAIN}" xmlns:r="{NS_REL}"', 1)
    parts = [("xl/drawings/drawing1.xml", drawing)] + list(extra_parts)
    if drawing_rels:
        body = "".join(f'<Relationship Id="{rid}" Type="{REL}{t}" Target="{tg}"/>' for rid, t, tg in drawing_rels)
        parts.append(("xl/drawings/_rels/drawing1.xml.rels", f'<Relationships xmlns="{NS_PKG}">{body}</Relationships>'))
    workbook(path, [xml], sheet_rels={0: [("rIdD", "drawing", "../drawings/drawing1.xml")]},
             extra_types=[f'<Override PartName="/xl/drawings/drawing1.xml" ContentType="{CT_DRAWING}"/>']
             + list(extra_types), extra_parts=parts)


def anchored(inner, row=0):
    return (f'<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>{row}</xdr:row>'
            f'<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff>'
            f'<xdr:row>{row + 2}</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>{inner}<xdr:clientData/></xdr:twoCellAnchor>')


def text_shape(sid, body):
    return (f'<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="{sid}" name="S{sid}"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr/>'
            f'<xdr:txBody><a:bodyPr/>{body}</xdr:txBody></xdr:sp>')


def make_drawing_shapes(out, scale):
    """A drawing of 250,000 (n) or 1,000,000 (4n) shapes."""
    count = 250000 * scale
    shapes = anchored('<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="2" name="S"/><xdr:cNvSpPr/></xdr:nvSpPr>'
                      '<xdr:spPr/></xdr:sp>') * count
    drawing_book(os.path.join(out, "drawing_shapes.xlsx"), f'<xdr:wsDr xmlns:xdr="{NS_XDR}" xmlns:a="{NS_A}">{shapes}</xdr:wsDr>')
    good_workbook(out)


def make_shape_paragraphs(out, scale):
    """One shape whose text holds 250,000 (n) or 1,000,000 (4n) paragraphs."""
    body = "<a:p><a:r><a:t>x</a:t></a:r></a:p>" * (250000 * scale)
    drawing_book(os.path.join(out, "shape_paragraphs.xlsx"),
                 f'<xdr:wsDr xmlns:xdr="{NS_XDR}" xmlns:a="{NS_A}">{anchored(text_shape(2, body))}</xdr:wsDr>')
    good_workbook(out)


def make_chart_points(out, scale):
    """A chart whose one series caches 2,500,000 (n) or 10,000,000 (4n) points."""
    count = 2500000 * scale
    pts = "".join(f'<c:pt idx="{i}"><c:v>{i % 10}</c:v></c:pt>' for i in range(count))
    chart = (f'<c:chartSpace xmlns:c="{NS_C}" xmlns:a="{NS_A}"><c:chart><c:plotArea><c:lineChart><c:grouping val="standard"/>'
             f'<c:ser><c:idx val="0"/><c:order val="0"/><c:val><c:numRef><c:f>S1!$A$1:$A$2</c:f><c:numCache>'
             f'<c:ptCount val="{count}"/>{pts}</c:numCache></c:numRef></c:val></c:ser>'
             '<c:axId val="1"/><c:axId val="2"/></c:lineChart></c:plotArea></c:chart></c:chartSpace>')
    frame = ('<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/><xdr:cNvGraphicFramePr/>'
             '</xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>'
             f'<a:graphicData uri="{NS_C}"><c:chart xmlns:c="{NS_C}" xmlns:r="{NS_REL}" r:id="rIdC"/></a:graphicData>'
             '</a:graphic></xdr:graphicFrame>')
    drawing_book(os.path.join(out, "chart_points.xlsx"),
                 f'<xdr:wsDr xmlns:xdr="{NS_XDR}" xmlns:a="{NS_A}">{anchored(frame)}</xdr:wsDr>',
                 extra_parts=[("xl/charts/chart1.xml", chart)], drawing_rels=[("rIdC", "chart", "../charts/chart1.xml")],
                 extra_types=[f'<Override PartName="/xl/charts/chart1.xml" ContentType="{CT_CHART}"/>'])
    good_workbook(out)


def make_vml_shapes(out, scale):
    """A legacy (VML) drawing of 2,500,000 (n) or 10,000,000 (4n) shapes."""
    vml = ('<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
           'xmlns:x="urn:schemas-microsoft-com:office:excel">' + "<v:shape/>" * (2500000 * scale) + "</xml>")
    xml = sheet(key_row()).replace("</sheetData>", '</sheetData><legacyDrawing r:id="rIdV"/>')
    xml = xml.replace(f'xmlns="{NS_MAIN}"', f'xmlns="{NS_MAIN}" xmlns:r="{NS_REL}"', 1)
    workbook(os.path.join(out, "vml_shapes.xlsx"), [xml], sheet_rels={0: [("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml")]},
             extra_types=['<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>'],
             extra_parts=[("xl/drawings/vmlDrawing1.vml", vml)])
    good_workbook(out)


def make_legacy_shared_picture(out, scale):
    """A legacy workbook placing one 600x580 PNG 250 (n) or 1,000 (4n) times."""
    legacy_pictures(os.path.join(out, "shared_picture.xls"), 250 * scale, png(600, 580))
    good_workbook(out)


def make_legacy_many_pictures(out, scale):
    """A legacy workbook placing one small PNG 10,000 (n) or 40,000 (4n) times."""
    legacy_pictures(os.path.join(out, "many_pictures.xls"), 10000 * scale, png(4, 4))
    good_workbook(out)


def make_macro_modules(out, scale):
    """A legacy workbook whose macro project names one 8 MB stream from 2,500 (n) or 10,000 (4n)
    modules."""
    biff8_book(os.path.join(out, "macro_modules.xls"), [number(1, 0, 1)],
               more_streams=vba_project(2500 * scale, "Module1", b"\0" * (8 << 20)))
    good_workbook(out)


# ---- third round: state one load leaves, element bombs, budgets that drop, sparse text -----------
NS_EP = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"
NS_VT = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"
APP_XML = (f'<Properties xmlns="{NS_EP}" xmlns:vt="{NS_VT}"><Application>Microsoft Excel</Application>'
           '<DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size="2" '
           'baseType="variant"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4>'
           '</vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size="1" baseType="lpstr"><vt:lpstr>S1'
           '</vt:lpstr></vt:vector></TitlesOfParts><Manager>Boss</Manager><Company>Firm</Company>'
           '<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>'
           '<AppVersion>16.0300</AppVersion></Properties>')
# Damaged forms besides the cuts: an unclosed element, an unknown element's subtree, an array, a
# bad token, an element inside a text.
APP_XML_FORMS = [
    APP_XML.replace("</Company>", ""),
    APP_XML.replace("<Manager>", "<Unknown><Deeper><vt:vector size=\"1\"><vt:lpstr>x</vt:lpstr></vt:vector>"
                    "</Deeper></Unknown><Manager>"),
    APP_XML.replace('<vt:vector size="1" baseType="lpstr">', '<vt:array lBounds="0" uBounds="1" baseType="i4">'
                    "<vt:i4>1</vt:i4><vt:i4>x</vt:i4></vt:array><vt:vector size=\"1\" baseType=\"lpstr\">"),
    APP_XML.replace("<Company>Firm</Company>", "<Company>F&bogus;irm</Company>"),
    APP_XML.replace("<vt:lpstr>S1</vt:lpstr>", "<vt:lpstr>S<vt:variant>1</vt:lpstr>"),
    APP_XML.replace("</vt:variant></vt:vector></HeadingPairs>", "</vt:vector></HeadingPairs>"),
    APP_XML.replace("<Application>", "<Application <"),
]
CT_APP = "application/vnd.openxmlformats-officedocument.extended-properties+xml"


def app_xml_book(path, app, key):
    workbook(path, [sheet(key_row() if key else numbers(1, 3))], root_rels=[(f"{REL}extended-properties", "docProps/app.xml")],
             extra_types=[f'<Override PartName="/docProps/app.xml" ContentType="{CT_APP}"/>'],
             extra_parts=[("docProps/app.xml", app)])


def make_app_xml_carried(out, scale):
    """250 (n) or 1,000 (4n) workbooks whose app.xml is damaged (cut at one position after another
    through the part, or in one of the forms above), each followed in the search's order by a good
    workbook with a sound app.xml and the keyword: one search component reads them all in turn."""
    count = 250 * scale
    for i in range(count):
        # two of three cut, the third in one of the forms
        damaged = (APP_XML_FORMS[(i // 3) % len(APP_XML_FORMS)] if i % 3 == 2
                   else APP_XML[:1 + (i * 7919) % (len(APP_XML) - 1)])
        app_xml_book(os.path.join(out, f"w{i:05d}a_damaged.xlsx"), damaged, False)
        app_xml_book(os.path.join(out, f"w{i:05d}b_good.xlsx"), APP_XML, True)


BOMB_FORMS = {
    "empty_runs": b"<w:r/>",
    "breaks": b"<w:r><w:br/></w:r>",
    "nested_runs": b"<w:hyperlink><w:smartTag><w:r><w:rPr/></w:r></w:smartTag></w:hyperlink>",
    "deleted_text": b"<w:del><w:r><w:delText>x</w:delText></w:r></w:del>",
}


def bomb_pieces(unit, total, head=b""):
    """Paragraphs of `unit` repeated, about `total` bytes in all, written 1 MB at a time."""
    para = b"<w:p>" + unit * (1000 // len(unit) + 1) + b"</w:p>"
    block = para * ((1 << 20) // len(para) + 1)
    yield head
    for _ in range(total // len(block)):
        yield block


def make_docx_element_bombs(out, scale):
    """.docx files whose main part inflates to 256 MB (n) or 1 GB (4n) of empty runs, breaks,
    nested runs or deleted text (1 to 5 MB on disk), one of them after a paragraph holding the
    keyword (text before the element budget is still searched), and a small good one."""
    total = (256 << 20) * scale
    for name, unit in BOMB_FORMS.items():
        docx_body(os.path.join(out, f"bomb_{name}.docx"), bomb_pieces(unit, total))
    docx_body(os.path.join(out, "text_then_bomb.docx"),
              bomb_pieces(BOMB_FORMS["empty_runs"], total, f"<w:p><w:r><w:t>first {KEY}</w:t></w:r></w:p>".encode()))
    docx_document(os.path.join(out, "good.docx"), ["some text", f"the {KEY} here"])


def make_doc_nested_fields(out, scale):
    """A .doc of 256 nested open fields before 8 Mi (n) or 32 Mi (4n) characters, and a small good
    one beside."""
    text = "\x13" * 256 + ("lorem ipsum dolor sit amet " * 38)[:1024] * (8192 * scale)
    doc_pieces(os.path.join(out, "nested_fields.doc"), text, [0, len(text)], len(text))
    good = f"the {KEY} here"
    doc_pieces(os.path.join(out, "good.doc"), good, [0, len(good)], len(good))


def make_empty_workbooks(out, scale):
    """12,500 (n) or 50,000 (4n) empty files named .xlsx in one folder (the issue's 200,000 is
    16n; `grep -rl` over the same folder is timed beside the search)."""
    for i in range(12500 * scale):
        open(os.path.join(out, f"empty{i:06d}.xlsx"), "wb").close()


def vba_source_container(size):
    """A compressed container of `size` bytes of macro source: each chunk the line "Sub S()" as
    literals and one copy token repeating it to the chunk's 4,096 bytes (about 1:300)."""
    line = b"Sub S()\r\n"
    out = bytearray(b"\x01")
    while size > 0:
        n = min(4096, size)
        size -= n
        head = line * 2
        tokens = [head[i:i + 1] for i in range(min(n, 9))]
        if n - 9 >= 3:  # at 9 bytes done, a token has 4 offset bits and 12 length bits
            tokens.append(struct.pack("<H", (8 << 12) | (n - 9 - 3)))
        else:
            tokens += [head[i:i + 1] for i in range(9, n)]
        body = bytearray()
        for g in range(0, len(tokens), 8):
            group = tokens[g:g + 8]
            body += bytes([sum(1 << b for b, t in enumerate(group) if len(t) == 2)]) + b"".join(group)
        out += struct.pack("<H", 0xB000 | (len(body) + 2 - 3)) + body
    return bytes(out)


def vba_one_module(source_size):
    """A macro project of one module whose source decompresses to `source_size` bytes."""
    r = lambda rid, body: struct.pack("<HI", rid, len(body)) + body
    # a doc string of 5,000 bytes: the dir's container then runs past 4,096 bytes, the compound
    # file writer's least stream, so that no zeros follow it
    dir_ = (r(0x0003, struct.pack("<H", 1252)) + r(0x0005, b"d" * 5000) + r(0x000F, struct.pack("<H", 1))
            + r(0x0019, b"Module1")
            + r(0x001A, b"Module1") + r(0x0031, struct.pack("<I", 0)) + r(0x0021, b"") + r(0x002B, b"") + r(0x0010, b""))
    return {"_VBA_PROJECT_CUR": {"PROJECT": b"ID=\"{00000000-0000-0000-0000-000000000000}\"\r\n",
                                 "VBA": {"dir": vba_compress(dir_), "_VBA_PROJECT": b"\xcc\x61\xff\xff\0\0\0",
                                         "Module1": vba_source_container(source_size)}}}


def make_macro_budget(out, scale):
    """Legacy workbooks whose one macro module's source decompresses to 16 MiB (n) or just under
    the 64 MiB budget (4n), and to 80 or 320 MiB (over it), lines of 7 characters."""
    at = (16 << 20) * scale - (512 << 10) * (scale == 4)
    biff8_book(os.path.join(out, "macro_at_budget.xls"), [number(1, 0, 1)], more_streams=vba_one_module(at))
    biff8_book(os.path.join(out, "macro_over_budget.xls"), [number(1, 0, 1)],
               more_streams=vba_one_module((80 << 20) * scale))
    good_workbook(out)


# Shapes of a drawing that take 60% of the load's drawing-element budget (1,000,000 elements; a
# two-cell anchor of one shape makes 13 element objects).
DRAWING_SHAPES_60 = 46000


def sheet_with_drawing(i, key):
    xml = sheet(key_row() if key else "").replace("</sheetData>", '</sheetData><drawing r:id="rIdD"/>')
    return xml.replace(f'xmlns="{NS_MAIN}"', f'xmlns="{NS_MAIN}" xmlns:r="{NS_REL}"', 1)


def make_two_drawings(out, scale):
    """Two (n) or eight (4n) sheets, each with a drawing of 60% of the load's element budget: the
    first is read whole, the second up to the budget, the rest not at all, each drop named in a
    warning."""
    count = 2 * scale
    shapes = "".join(anchored(f'<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="{k + 2}" name="S"/><xdr:cNvSpPr/></xdr:nvSpPr>'
                              '<xdr:spPr/></xdr:sp>', k % 1000) for k in range(DRAWING_SHAPES_60))
    drawing = f'<xdr:wsDr xmlns:xdr="{NS_XDR}" xmlns:a="{NS_A}">{shapes}</xdr:wsDr>'
    parts = [(f"xl/drawings/drawing{i + 1}.xml", drawing) for i in range(count)]
    workbook(os.path.join(out, "two_drawings.xlsx"), [sheet_with_drawing(i, i == 0) for i in range(count)],
             sheet_rels={i: [("rIdD", "drawing", f"../drawings/drawing{i + 1}.xml")] for i in range(count)},
             extra_types=[f'<Override PartName="/xl/drawings/drawing{i + 1}.xml" ContentType="{CT_DRAWING}"/>'
                          for i in range(count)], extra_parts=parts)
    good_workbook(out)


# Records of ten values of a pivot cache that take 60% of the load's budget of record values
# (10,000,000).
PIVOT_RECORDS_60 = 600000


def make_two_pivot_caches(out, scale):
    """Two (n) or eight (4n) pivot caches of 600,000 records of 10 values each (60% of the budget
    of record values), each used by a pivot table on the first sheet: the first cache is read
    whole, the second up to the budget, the rest without records; every table keeps its cache, and
    each drop is named in a warning."""
    count = 2 * scale
    ct = "application/vnd.openxmlformats-officedocument.spreadsheetml."
    fields = "".join(f'<cacheField name="f{k}" numFmtId="0"><sharedItems><s v="a"/></sharedItems></cacheField>'
                     for k in range(10))
    record = "<r>" + '<x v="0"/>' * 10 + "</r>"
    records = (f'<pivotCacheRecords xmlns="{NS_MAIN}" count="{PIVOT_RECORDS_60}">' + record * PIVOT_RECORDS_60
               + "</pivotCacheRecords>")
    parts, types, tables, sheet_rels = [], [], [], []
    for i in range(count):
        n = i + 1
        parts += [(f"xl/pivotCache/def{n}.xml",
                   f'<pivotCacheDefinition xmlns="{NS_MAIN}" xmlns:r="{NS_REL}" r:id="rId1" recordCount="{PIVOT_RECORDS_60}">'
                   f'<cacheSource type="worksheet"><worksheetSource ref="A1:J2" sheet="S1"/></cacheSource>'
                   f'<cacheFields count="10">{fields}</cacheFields></pivotCacheDefinition>'),
                  (f"xl/pivotCache/_rels/def{n}.xml.rels",
                   f'<Relationships xmlns="{NS_PKG}"><Relationship Id="rId1" Type="{REL}pivotCacheRecords" '
                   f'Target="rec{n}.xml"/></Relationships>'),
                  (f"xl/pivotCache/rec{n}.xml", records),
                  (f"xl/pivotTables/table{n}.xml",
                   f'<pivotTableDefinition xmlns="{NS_MAIN}" name="PT{n}" cacheId="{n}" dataCaption="Values">'
                   f'<location ref="L{n}:L{n + 1}" firstHeaderRow="1" firstDataRow="1" firstDataCol="0"/>'
                   f'<pivotFields count="10">' + '<pivotField showAll="0"/>' * 10 + '</pivotFields></pivotTableDefinition>'),
                  (f"xl/pivotTables/_rels/table{n}.xml.rels",
                   f'<Relationships xmlns="{NS_PKG}"><Relationship Id="rId1" Type="{REL}pivotCacheDefinition" '
                   f'Target="../pivotCache/def{n}.xml"/></Relationships>')]
        types += [f'<Override PartName="/xl/pivotCache/def{n}.xml" ContentType="{ct}pivotCacheDefinition+xml"/>',
                  f'<Override PartName="/xl/pivotCache/rec{n}.xml" ContentType="{ct}pivotCacheRecords+xml"/>',
                  f'<Override PartName="/xl/pivotTables/table{n}.xml" ContentType="{ct}pivotTable+xml"/>']
        tables.append(f'<pivotCache cacheId="{n}" r:id="rId{n + 1}"/>')
        sheet_rels.append((f"rIdP{n}", "pivotTable", f"../pivotTables/table{n}.xml"))
    workbook(os.path.join(out, "two_pivot_caches.xlsx"), [sheet(key_row())],
             wb_rels=[("pivotCacheDefinition", f"pivotCache/def{i + 1}.xml") for i in range(count)],
             book_tail="<pivotCaches>" + "".join(tables) + "</pivotCaches>", sheet_rels={0: sheet_rels},
             extra_types=types, extra_parts=parts)
    good_workbook(out)


def make_legacy_picture_records(out, scale):
    """A legacy workbook placing one small PNG 250,000 (n) or 1,000,000 (4n) times (the load
    places 100,000)."""
    legacy_pictures(os.path.join(out, "picture_records.xls"), 250000 * scale, png(4, 4))
    good_workbook(out)


def repeated(head, unit, count, tail):
    """`head`, then `unit` `count` times (1 MB at a time), then `tail`."""
    per = (1 << 20) // len(unit)
    yield head
    for _ in range(count // per):
        yield unit * per
    yield unit * (count % per) + tail


def make_empty_rows(out, scale):
    """A sheet part of 100 MB (n) or 400 MB (4n) of empty <row/> elements after the keyword's row
    (142 KB on disk at n): the rows past the sheet's last (1,048,576) hold no cell and are not read."""
    head = sheet(key_row()).split("</sheetData>")[0].encode()
    workbook(os.path.join(out, "empty_rows.xlsx"),
             [repeated(head, b"<row/>", (100 << 20) // 6 * scale, b"</sheetData></worksheet>")])
    good_workbook(out)


def make_docx_named_xlsx(out, scale):
    """A word-processing package named .xlsx whose main part (holding the keyword) inflates to
    256 MB (n) or 1 GB (4n) of text: no workbook part, refused unread."""
    docx_body(os.path.join(out, "document.xlsx"),
              bomb_pieces(b"<w:r><w:t>lorem ipsum dolor sit amet</w:t></w:r>", (256 << 20) * scale,
                          f"<w:p><w:r><w:t>{KEY}</w:t></w:r></w:p>".encode()))
    good_workbook(out)


def make_xml_comments(out, scale):
    """A sheet part of 1,000,000 (n) or 4,000,000 (4n) comments between its rows (13 KB on disk at
    n), the keyword after them."""
    head = f'<worksheet xmlns="{NS_MAIN}"><sheetData><row r="1"><c r="B1"><v>1</v></c></row>'.encode()
    tail = key_row().replace('"1"', '"2"').replace("A1", "A2").encode() + b"</sheetData></worksheet>"
    workbook(os.path.join(out, "xml_comments.xlsx"),
             [repeated(head, b"<!-- c -->", 1_000_000 * scale, tail)])


def stray_nest_sheet(first, strays):
    """A sheet whose keyword row (the first sheet's) or number row comes before a nest of 4,000
    unknown elements holding `strays` end tags that close nothing open (or as many comments of
    their size when `strays` is 0), ended by its 4,000 end tags."""
    row = key_row() if first else '<row r="1"><c r="A1"><v>1</v></c></row>'
    inner = b"</y>" * strays if strays else b"<!---->" * (9_999 * 4 // 7)
    return (f'<worksheet xmlns="{NS_MAIN}"><sheetData>{row}</sheetData>'.encode() + b"<x>" * 4_000 + inner
            + b"</x>" * 4_000 + b"</worksheet>")


def make_stray_end_tags(out, scale):
    """100 (n) or 400 (4n) sheets, each with 9,999 stray end tags under a nest of 4,000 elements:
    every stray is looked for among the elements open."""
    workbook(os.path.join(out, "stray_end_tags.xlsx"),
             [stray_nest_sheet(i == 0, 9_999) for i in range(100 * scale)])


def make_stray_end_tags_sound(out, scale):
    """The sound twin of stray_end_tags: the same sheets with comments of the same size in place of
    the stray end tags."""
    workbook(os.path.join(out, "stray_end_tags_sound.xlsx"),
             [stray_nest_sheet(i == 0, 0) for i in range(100 * scale)])


def make_sparse_text(out, scale):
    """A sparse text file of 768 MiB (n) or 3 GiB (4n): a line, holes, the keyword at its end."""
    size = (768 << 20) * scale
    with open(os.path.join(out, "sparse.txt"), "wb") as f:
        f.write(b"first line\n")
        f.truncate(size - 64)
        f.seek(size - 64)
        f.write(f"last line {KEY}\n".encode().ljust(64, b" "))


# The inputs of a store a load keeps beside the cells: a picture store, a style sheet, a password key.
store_inputs.h = sys.modules[__name__]
round5_inputs.h = sys.modules[__name__]
round6_word.h = sys.modules[__name__]
round6_walk.h = sys.modules[__name__]
round6_rows.h = sys.modules[__name__]
round6_runs.h = sys.modules[__name__]
round7_walk.h = sys.modules[__name__]
round7_rows.h = sys.modules[__name__]
round7_zip.h = sys.modules[__name__]
round7_vml.h = sys.modules[__name__]
round7_records.h = sys.modules[__name__]
round7_parts.h = sys.modules[__name__]
round7_doc.h = sys.modules[__name__]
round7_keywords.h = sys.modules[__name__]
round8_sizes.h = sys.modules[__name__]
round8_pdf.h = sys.modules[__name__]
round9_roads.h = sys.modules[__name__]
round9_targets.h = sys.modules[__name__]
round9_keys.h = sys.modules[__name__]
round10_scan.h = sys.modules[__name__]
round10_names.h = sys.modules[__name__]
round11_keys.h = sys.modules[__name__]
round12_keys.h = sys.modules[__name__]
round10_cfb_links.h = sys.modules[__name__]
round11_pdf_lists.h = sys.modules[__name__]
round11_cfb_directory.h = sys.modules[__name__]
round12_cfb.h = sys.modules[__name__]

INPUTS = {
    "special_files": make_special,
    "sparse_file": make_sparse,
    "sparse_signatures": make_sparse_signatures,
    "rtl_row": make_rtl_row,
    "shared_string_cells": make_shared_string_cells,
    "prefix_per_element": make_docx_prefixes,
    "unused_prefixes": make_unused_prefixes,
    "page_listed": make_doc_pages,
    "rels_one_part": make_rels_one_part,
    "theme_elements": make_theme_elements,
    "array_formulas": make_array_formulas,
    "empty_sheets": make_empty_sheets,
    "picture_many_drawings": make_picture_many_drawings,
    "comments": make_comments,
    "long_shared_string": make_long_shared_string,
    "legacy_damaged": make_legacy_damaged,
    "reading_differences": make_reading_differences,
    "cfb_left_chain": make_cfb_left_chain,
    "utf16_text": make_utf16_text,
    "gb18030_text": make_gb18030_text,
    "docx_text": make_docx_text,
    "doc_pieces": make_doc_pieces,
    "list_attribute": make_list_attribute,
    "damaged_parts": make_damaged_parts,
    "zip64": make_zip64,
    "cell_formats": make_cell_formats,
    "shared_formula_orphans": make_shared_formula_orphans,
    "formula_tokens": make_formula_tokens,
    "odd_names": make_odd_names,
    "drawing_shapes": make_drawing_shapes,
    "shape_paragraphs": make_shape_paragraphs,
    "chart_points": make_chart_points,
    "vml_shapes": make_vml_shapes,
    "legacy_shared_picture": make_legacy_shared_picture,
    "legacy_many_pictures": make_legacy_many_pictures,
    "macro_modules": make_macro_modules,
    "app_xml_carried": make_app_xml_carried,
    "docx_element_bombs": make_docx_element_bombs,
    "doc_nested_fields": make_doc_nested_fields,
    "empty_workbooks": make_empty_workbooks,
    "macro_budget": make_macro_budget,
    "two_drawings": make_two_drawings,
    "two_pivot_caches": make_two_pivot_caches,
    "legacy_picture_records": make_legacy_picture_records,
    "sparse_text": make_sparse_text,
    "empty_rows": make_empty_rows,
    "docx_named_xlsx": make_docx_named_xlsx,
    "xml_comments": make_xml_comments,
    "stray_end_tags": make_stray_end_tags,
    "stray_end_tags_sound": make_stray_end_tags_sound,
    **store_inputs.INPUTS,
    **round5_inputs.INPUTS,
    **round6_word.INPUTS,
    **round6_walk.INPUTS,
    **round6_rows.INPUTS,
    **round6_runs.INPUTS,
    **round7_walk.INPUTS,
    **round7_rows.INPUTS,
    **round7_zip.INPUTS,
    **round7_vml.INPUTS,
    **round7_records.INPUTS,
    **round7_parts.INPUTS,
    **round7_doc.INPUTS,
    **round7_keywords.INPUTS,
    **round8_sizes.INPUTS,
    **round8_pdf.INPUTS,
    **round9_roads.INPUTS,
    **round9_targets.INPUTS,
    **round9_keys.INPUTS,
    **round10_scan.INPUTS,
    **round10_names.INPUTS,
    **round11_keys.INPUTS,
    **round12_keys.INPUTS,
    **round10_cfb_links.INPUTS,
    **round11_pdf_lists.INPUTS,
    **round11_cfb_directory.INPUTS,
    **round12_cfb.INPUTS,
}

# Workbooks whose cost lies in what the model makes on demand (formula text): xls_dump runs over them too.
DUMPED = ({"formula_tokens.xls", "cell_formats.xlsx", "style_sheet.xlsx"} | round6_rows.DUMPED
          | round7_rows.DUMPED)
# The inputs whose workbooks are also loaded whole (xls_dump: drawings, charts, pictures, macros).
MODEL_INPUTS = ({"drawing_shapes", "shape_paragraphs", "chart_points", "vml_shapes", "legacy_shared_picture",
                "legacy_many_pictures", "macro_modules", "macro_budget", "two_drawings", "two_pivot_caches",
                "legacy_picture_records", "picture_store"} | round7_vml.MODEL_INPUTS | round7_records.MODEL_INPUTS
                | round7_parts.MODEL_INPUTS | round8_sizes.MODEL_INPUTS | round9_keys.MODEL_INPUTS
                | round10_names.MODEL_INPUTS | round12_keys.MODEL_INPUTS)

MASKS = "*.xlsx,*.xls,*.doc,*.docx,*.wps,*.pdf,*.txt,*.pas"

# Inputs of thousands of files: timed through the search alone (and grep -rl beside it).
BULK_INPUTS = ({"app_xml_carried", "empty_workbooks"} | round5_inputs.BULK_INPUTS | round6_word.BULK_INPUTS
               | round6_walk.BULK_INPUTS | round7_walk.BULK_INPUTS | round8_pdf.BULK_INPUTS
               | round9_targets.BULK_INPUTS)

# The files of an input that hold the keyword: the search over its folder must find these and no
# others (the hostile ones beside them neither end the run nor hide a later file).
EXPECTED_HITS = {
    "app_xml_carried": lambda folder: [f for f in os.listdir(folder) if f.endswith("_good.xlsx")],
    "docx_element_bombs": lambda folder: ["good.docx", "text_then_bomb.docx"],
    "doc_nested_fields": lambda folder: ["good.doc"],
    "sparse_text": lambda folder: ["sparse.txt"],
    "two_drawings": lambda folder: ["good.xlsx", "two_drawings.xlsx"],
    "two_pivot_caches": lambda folder: ["good.xlsx", "two_pivot_caches.xlsx"],
    "empty_rows": lambda folder: ["empty_rows.xlsx", "good.xlsx"],
    "docx_named_xlsx": lambda folder: ["good.xlsx"],
    "xml_comments": lambda folder: ["xml_comments.xlsx"],
    **round5_inputs.EXPECTED_HITS,
    **round6_word.EXPECTED_HITS,
    **round6_walk.EXPECTED_HITS,
    **round6_rows.EXPECTED_HITS,
    **round6_runs.EXPECTED_HITS,
    **round7_walk.EXPECTED_HITS,
    **round7_keywords.EXPECTED_HITS,
    **round8_pdf.EXPECTED_HITS,
    **round7_rows.EXPECTED_HITS,
    **round7_zip.EXPECTED_HITS,
    **round7_vml.EXPECTED_HITS,
    **round7_records.EXPECTED_HITS,
    **round7_parts.EXPECTED_HITS,
    **round7_doc.EXPECTED_HITS,
    **round8_sizes.EXPECTED_HITS,
    **round9_roads.EXPECTED_HITS,
    **round9_targets.EXPECTED_HITS,
    **round9_keys.EXPECTED_HITS,
    **round10_scan.EXPECTED_HITS,
    **round10_names.EXPECTED_HITS,
    **round11_keys.EXPECTED_HITS,
    **round12_keys.EXPECTED_HITS,
    **round10_cfb_links.EXPECTED_HITS,
    **round11_pdf_lists.EXPECTED_HITS,
    **round11_cfb_directory.EXPECTED_HITS,
    **round12_cfb.EXPECTED_HITS,
}

# What the search tells (search_tree -v) of a file of an input: a line of that file holding the text.
TOLD = {**round12_cfb.TOLD}


def rows_of(lines, kind):
    return [line.split("\t") for line in lines if line.startswith(kind + "\t")]


def check_two_drawings(lines, warnings):
    """The first drawing whole, the second up to the budget (some of its shapes, not all), each
    drawing the budget stopped or dropped named in a warning."""
    per_sheet = {}
    for row in rows_of(lines, "drawing"):
        per_sheet[row[1]] = per_sheet.get(row[1], 0) + 1
    sheets = sorted(per_sheet, key=lambda n: int(n[1:]))
    if per_sheet.get("S1", 0) != DRAWING_SHAPES_60:
        return f"first drawing: {per_sheet.get('S1', 0)} of {DRAWING_SHAPES_60} anchors"
    if not 0 < per_sheet.get("S2", 0) < DRAWING_SHAPES_60:
        return f"second drawing: {per_sheet.get('S2', 0)} anchors, want some but not all"
    named = [w for w in warnings if "Load budget reached" in w and "Too many drawing elements" in w]
    for k in range(2, len(sheets) + 1):
        if not any(f"drawing{k}.xml" in w for w in named):
            return f"no budget warning names drawing{k}.xml: {warnings[:3]}"
    return None


def check_two_pivot_caches(lines, warnings):
    """Every cache definition and table stays, the first cache's records whole, the second's up to
    the budget; the records the budget stopped are named in a warning."""
    caches = rows_of(lines, "pivotcache")
    tables = rows_of(lines, "pivottable")
    if len(caches) < 2 or len(tables) != len(caches):
        return f"{len(caches)} caches and {len(tables)} tables kept"
    records = [int(c[6]) for c in caches]  # the records read of each cache
    if records[0] != PIVOT_RECORDS_60 or not 0 < records[1] < PIVOT_RECORDS_60 or any(records[2:]):
        return f"records read per cache: {records}"
    # the second cache definition is the workbook's relationship rId3 (rId1 is the sheet's)
    if not any("Load budget reached" in w and "Too many pivot elements" in w and "definition rId3" in w
               for w in warnings):
        return f"no budget warning names the second cache's records: {warnings[:3]}"
    return None


def check_picture_store(lines, warnings):
    """The store read up to the load's picture budget, the entries beyond it named in the budget's
    warning."""
    named = [w for w in warnings if "Load budget reached" in w and "picture store entries beyond" in w]
    return None if named else f"no budget warning names the store's entries: {warnings[:3]}"


# What the reader's work over a workbook's sheets must be, told from xlsx_sheet_work's counts.
WORK_CHECKS = {**round7_rows.WORK_CHECKS}

DUMP_CHECKS = {
    "picture_store": {"picture_store.xls": check_picture_store},
    "two_drawings": {"two_drawings.xlsx": check_two_drawings},
    "two_pivot_caches": {"two_pivot_caches.xlsx": check_two_pivot_caches},
    **round7_rows.DUMP_CHECKS,
    **round7_vml.DUMP_CHECKS,
    **round7_records.DUMP_CHECKS,
    **round8_sizes.DUMP_CHECKS,
    **round9_keys.DUMP_CHECKS,
    **round10_names.DUMP_CHECKS,
    **round12_keys.DUMP_CHECKS,
}


def remove_tree(path):
    """Removes a folder tree, however deep (rm walks it relative to open folders; shutil.rmtree
    recurses once a level and cannot take a tree thousands of folders deep)."""
    subprocess.run(["rm", "-rf", "--", path], check=False)


def make(out, names, scale):
    os.makedirs(out, exist_ok=True)
    for name in names:
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        INPUTS[name](folder, scale)


# ---- running the tools ---------------------------------------------------------------------------

# Workbooks whose largest part inflates to hundreds of megabytes or more, with that part (or that
# part and the archive unzip reads it from, where the workbook's own has no directory).
INFLATED_PARTS = {**round6_rows.INFLATED, **round6_runs.INFLATED, **round7_rows.INFLATED,
                  **round7_zip.INFLATED, **round7_vml.INFLATED}


def tool_runs(folder, bindir):
    """The commands run over one input folder: search_tree over the folder, xls_cells per workbook."""
    # A keyword that no file holds, so that the search reads every cell and every text.
    runs = [("search_tree", [os.path.join(bindir, "search_tree"), folder, round7_walk.masks_of(folder, MASKS),
                             round7_keywords.keywords_of(folder, "nosuchtext")])]
    runs += round10_scan.list_runs(folder, bindir)
    name = os.path.basename(folder)
    if name in BULK_INPUTS:
        # Thousands of files: the search over them is what counts, beside grep's over the same.
        return runs + [("grep -rl", ["grep", "-rl", "nosuchtext", folder])]
    for f in sorted(os.listdir(folder)):
        # xls_cells prints every cell: over 20,000 cells of one 1,000,000-character string it would
        # measure 20 GB of printing, not the load; the search over them is what search_tree shows.
        if f == "shared_string_cells.xlsx":
            continue
        if f.lower().endswith((".xlsx", ".xls")):
            runs.append((f"xls_cells {f}", [os.path.join(bindir, "xls_cells"), os.path.join(folder, f)]))
            # Formula text and drawings are made only when asked for (xls_dump); the search never does.
            if f in DUMPED or os.path.basename(folder) in MODEL_INPUTS:
                runs.append((f"xls_dump {f}", [os.path.join(bindir, "xls_dump"), os.path.join(folder, f)]))
            # A part of hundreds of megabytes or a gigabyte: the inflating alone, the bound's
            # measure, beside the tools.
            if f in INFLATED_PARTS:
                part, archive = INFLATED_PARTS[f] if isinstance(INFLATED_PARTS[f], tuple) else (INFLATED_PARTS[f], f)
                runs.append((f"unzip -p {archive} {part}", ["unzip", "-p", os.path.join(folder, archive), part]))
    return runs


def measured(cmd, mem_limit, timeout):
    """Runs cmd under /usr/bin/time, which reports the peak resident memory of the tool itself
    (a child forked from this script would count the script's own memory); returns
    (exit code, "signal" or "timeout"; seconds; peak KiB)."""
    import resource
    measured.cpu = float("nan")

    def limit():
        if mem_limit:
            resource.setrlimit(resource.RLIMIT_AS, (mem_limit, mem_limit))
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.monotonic()
        p = subprocess.Popen(["/usr/bin/time", "-o", report.name, "-f", "%U %S %x %M"] + cmd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, preexec_fn=limit)
        try:
            p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            subprocess.run(["pkill", "-KILL", "-P", str(p.pid)])  # the tool, child of our time process
            p.wait()
            return "timeout", time.monotonic() - start, 0
        seconds = time.monotonic() - start
        text = report.read()
    fields = text.split()
    if "signal" in text or len(fields) < 2 or not fields[-2].isdigit():
        return "signal", seconds, int(fields[-1]) if fields and fields[-1].isdigit() else 0
    code = int(fields[-2])
    # the processor time (user and system) beside the wall time, for a machine that is not quiet
    measured.cpu = float(fields[-4]) + float(fields[-3]) if len(fields) >= 4 else float("nan")
    return code, seconds, int(fields[-1])


def keyword_found(folder, bindir, timeout):
    """Whether the search over the input's folder finds the keyword in a good workbook put beside
    the input (after the timed runs)."""
    workbook(os.path.join(folder, "good_beside.xlsx"), [sheet(key_row())])
    try:
        p = subprocess.run([os.path.join(bindir, "search_tree"), folder, MASKS, KEY], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return False
    return any(line.startswith(b"hit ") and b"good_beside.xlsx" in line for line in p.stdout.split(b"\n"))


def bench(args):
    names = args.names or list(INPUTS)
    # Inputs made ahead (`make --size n DIR/n ...`, `make --size 4n DIR/4n ...`) are measured as
    # they are and kept, so that a quiet hour is spent measuring, not writing files.
    root = args.inputs or tempfile.mkdtemp(prefix="hostile-", dir=args.tmp)
    try:
        rows = []
        found = {}
        for name in names:
            results = {}
            for label, scale in (("n", 1), ("4n", 4)):
                out = os.path.join(root, label)
                t0 = time.monotonic()
                if not (args.inputs and os.path.isdir(os.path.join(out, name))):
                    make(out, [name], scale)
                gen = time.monotonic() - t0
                runs = []
                for tool, cmd in tool_runs(os.path.join(out, name), args.bin):
                    runs.append((tool, cmd))
                    if args.before and cmd[0].startswith(args.bin):
                        # The same run with the tools of another build (the code before a change).
                        runs.append((tool + " (before)", [os.path.join(args.before, os.path.basename(c))
                                                          if c.startswith(args.bin) else c for c in cmd]))
                for tool, cmd in runs:
                    r = measured(cmd, args.mem_limit << 30, args.timeout)
                    results.setdefault(tool, {})[label] = r + (measured.cpu,)
                    # as it comes, so that a long run shows its figures before the table
                    print(f"# {name} {label} {tool}: {r[1]:.2f} s (processor {measured.cpu:.2f} s) "
                          f"{r[2] / 1024:.0f} MB exit {r[0]}", file=sys.stderr, flush=True)
                found.setdefault(name, {})[label] = keyword_found(os.path.join(out, name), args.bin, args.timeout)
                print(f"# {name} {label}: made in {gen:.1f} s", file=sys.stderr, flush=True)
                if args.inputs:
                    os.remove(os.path.join(out, name, "good_beside.xlsx"))
                else:
                    remove_tree(os.path.join(out, name))
            for tool, r in results.items():
                rows.append((name, tool, r.get("n"), r.get("4n")))
        if args.markdown:
            # The table of README.md: within the bound when each size ends with a clean exit in
            # under 2 s of processor time and 300 MB, or, for an input with a part of hundreds of
            # megabytes, in under twice the processor time `unzip -p` takes for that part.
            print("| input | tool | n: cpu s | wall s | MB | exit | 4n: cpu s | wall s | MB | exit | ratio | bound |")
            print("|---|---|---|---|---|---|---|---|---|---|---|---|")
        else:
            print(f"{'input':22} {'tool':34} {'n: s':>8} {'cpu':>7} {'MB':>7} {'exit':>7} "
                  f"{'4n: s':>8} {'cpu':>7} {'MB':>7} {'exit':>7} {'ratio':>6}")
        unzipped = {(name, label): r[3] for name, tool, *sizes in rows if tool.startswith("unzip -p")
                    for label, r in zip(("n", "4n"), sizes) if r}
        for name, tool, n, n4 in rows:
            ratio = f"{n4[3] / n[3]:.1f}" if n and n4 and n[3] > 0.05 else "-"
            if args.markdown:
                cell = lambda r: f"{r[3]:.2f} | {r[1]:.2f} | {r[2] / 1024:.0f} | {r[0]}" if r else " | | | "
                # A size an input does not make (inline_at_bound exists only at 4n) is not held
                # against it; a size made must end within the bound.
                made = [(label, r) for label, r in (("n", n), ("4n", n4)) if r]
                within = bool(made) and all(r[0] in (0, 1) and r[2] < 300 * 1024 and
                                            (r[3] < 2 or r[3] < 2 * unzipped.get((name, label), 0))
                                            for label, r in made)
                if tool == "search_tree":  # and the good workbook beside the input found
                    within = within and all(found[name].values())
                bound = "-" if tool.startswith(("unzip", "grep")) or tool.endswith("(before)") else (
                    "yes" if within else "NO")
                print(f"| {name} | {tool} | {cell(n)} | {cell(n4)} | {ratio} | {bound} |")
                continue
            fmt = lambda r: f"{r[1]:8.2f} {r[3]:7.2f} {r[2] / 1024:7.0f} {str(r[0]):>7}" if r else " " * 32
            print(f"{name:22} {tool:34} {fmt(n)} {fmt(n4)} {ratio:>6}")
        print("good workbook beside the input found at n and 4n: " + ", ".join(
            f"{name} {'/'.join('yes' if f else 'no' for f in sizes.values())}" for name, sizes in found.items()))
    finally:
        if not args.inputs:
            remove_tree(root)


def dump_of(path, args):
    p = subprocess.run([os.path.join(args.bin, "xls_dump"), path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=args.timeout)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


# Inputs whose small size is a quarter of a gigabyte of rows: the check makes them at a quarter of
# that (64 MB of rows, still millions of cells, every step of a row and of the cell store's growth
# taken), since under the sanitizers each tool spends minutes on the small size and the check asks
# only that the tools end cleanly and keep what they must; `bench` measures them at full size.
CHECK_SCALE = {name: 0.25 for name in ("full_rows", "full_rows_fractions", "cell_past_last_column",
                                       "empty_cell_rows", "array_empty_rows")}


def check(args):
    """The small size of one input through both tools: each must end with 0 or 1 (a clean error),
    never a signal, a sanitizer report or the timeout."""
    out = args.out
    remove_tree(out)
    make(out, [args.name], CHECK_SCALE.get(args.name, 1))
    failed = False
    dumps = {}  # file -> (exit code, lines, stderr) of xls_dump, kept for the checks of the model
    for tool, cmd in tool_runs(os.path.join(out, args.name), args.bin):
        start = time.monotonic()
        try:
            if tool.startswith("xls_dump "):
                # Its model is looked at below: run once, its output kept.
                p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=args.timeout)
                dumps[tool[len("xls_dump "):]] = (p.returncode, p.stdout, p.stderr.decode(errors="replace"))
            else:
                p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=args.timeout)
            code, err = p.returncode, p.stderr.decode(errors="replace")
        except subprocess.TimeoutExpired:
            code, err = "timeout", ""
        seconds = time.monotonic() - start
        clean = code in (0, 1) and "Sanitizer" not in err and "runtime error" not in err
        if tool == "search_tree" and code != 0:
            clean = False  # the search always ends normally
        print(f"{tool}: exit {code} in {seconds:.2f} s{'' if clean else '  FAILED'}")
        if not clean:
            print(err[-4000:])
            failed = True
    if args.name in MODEL_INPUTS:
        # The model's bounds drop what is beyond them and keep the cells: the keyword of each
        # workbook is in its dump, and the search finds the good workbook beside them.
        folder = os.path.join(out, args.name)
        for f in sorted(os.listdir(folder)):
            code, stdout, _ = dumps.get(f) or dump_of(os.path.join(folder, f), args)
            ok = code == 0 and KEY.encode() in stdout
            print(f"keyword in the dump of {f}: {'yes' if ok else 'no  FAILED'}")
            failed = failed or not ok
        p = subprocess.run([os.path.join(args.bin, "search_tree"), folder, MASKS, KEY], stdout=subprocess.PIPE,
                           timeout=args.timeout)
        found = any(line.startswith(b"hit ") and b"good.xlsx" in line for line in p.stdout.split(b"\n"))
        print(f"good workbook found: {'yes' if found else 'no  FAILED'}")
        failed = failed or not found
    good = {"docx_text": "good.docx", "doc_pieces": "good.doc", "page_listed": "page_listed.doc"}.get(args.name)
    if good:
        # The good document beside the hostile ones is found.
        folder = os.path.join(out, args.name)
        p = subprocess.run([os.path.join(args.bin, "search_tree"), folder, MASKS, KEY], stdout=subprocess.PIPE)
        hits = [line.split(b"\t")[1].rsplit(b"/", 1)[1] for line in p.stdout.split(b"\n") if line.startswith(b"hit ")]
        print(f"hits: {hits}{'' if hits == [good.encode()] else '  FAILED'}")
        failed = failed or hits != [good.encode()]
    expected = EXPECTED_HITS.get(args.name)
    if expected:
        # The search over the folder finds the keyword in exactly the files that hold it.
        folder = os.path.join(out, args.name)
        want = sorted(expected(folder))
        p = subprocess.run([os.path.join(args.bin, "search_tree"), folder, round7_walk.masks_of(folder, MASKS),
                            round7_keywords.keywords_of(folder, KEY)],
                           stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=args.timeout)
        hits = sorted(line.split(b"\t")[1].rsplit(b"/", 1)[1].decode() for line in p.stdout.split(b"\n")
                      if line.startswith(b"hit "))
        ok = p.returncode == 0 and hits == want and b"Sanitizer" not in p.stderr
        print(f"hits: {len(hits)} of the {len(want)} files that hold the keyword{'' if ok else '  FAILED'}")
        if not ok:
            print(f"missing: {sorted(set(want) - set(hits))[:10]}, more: {sorted(set(hits) - set(want))[:10]}, "
                  f"exit {p.returncode}\n{p.stderr.decode(errors='replace')[-4000:]}")
        failed = failed or not ok
    if args.name in TOLD:
        folder = os.path.join(out, args.name)
        p = subprocess.run([os.path.join(args.bin, "search_tree"), "-v", folder, round7_walk.masks_of(folder, MASKS),
                            KEY], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=args.timeout)
        lines = p.stderr.decode(errors="replace").split("\n")
        for f, text in TOLD[args.name].items():
            ok = any(line.split("\t")[1:2] and line.split("\t")[1].endswith("/" + f) and text in line
                     for line in lines)
            print(f"told of {f}: {'yes' if ok else 'no  FAILED'}")
            if not ok:
                print("\n".join(lines[-20:]))
            failed = failed or not ok
    if args.name in DUMP_CHECKS:
        folder = os.path.join(out, args.name)
        for f, test in DUMP_CHECKS[args.name].items():
            _, stdout, stderr = dumps.get(f) or dump_of(os.path.join(folder, f), args)
            lines = stdout.decode(errors="replace").split("\n")
            warnings = [w for w in stderr.split("\n") if w.startswith(("warning\t", "lost\t"))]
            problem = test(lines, warnings)
            print(f"model of {f}: {problem or 'as it should be'}{'  FAILED' if problem else ''}")
            failed = failed or bool(problem)
    if args.work and args.name in WORK_CHECKS:
        # The reader's work over the sheets, counted (cells handed on one at a time, ...), on both
        # roads: the store's and direct reading's.
        folder = os.path.join(out, args.name)
        for f, test in WORK_CHECKS[args.name].items():
            for road in ([], ["direct"]):
                p = subprocess.run([args.work, os.path.join(folder, f)] + road, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=args.timeout)
                counts = {k: int(v) for k, v in (line.split() for line in p.stdout.decode().split("\n") if line)}
                problem = (f"exit {p.returncode}: {p.stderr.decode(errors='replace')[-2000:]}" if p.returncode
                           else test(counts))
                print(f"work of {f}{' (direct)' if road else ''}: {counts} {problem or 'as it should be'}"
                      f"{'  FAILED' if problem else ''}")
                failed = failed or bool(problem)
    if args.name == "odd_names":
        # Every hit is one line of four fields, its path escaped: \n, \t, \\ and \xHH.
        folder = os.path.join(out, args.name)
        p = subprocess.run([os.path.join(args.bin, "search_tree"), folder, "*.txt", KEY], stdout=subprocess.PIPE)
        hits = [line for line in p.stdout.split(b"\n") if line.startswith(b"hit ")]
        names = sorted(os.listdir(folder.encode()))
        escaped = sorted(line.split(b"\t")[1].rsplit(b"/", 1)[1] for line in hits)
        want = sorted(n.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\t", b"\\t")
                      .replace(b"\xe9", b"\\xE9").replace(b"\x1b", b"\\x1B")
                      .replace("\u202e".encode(), b"\\xE2\\x80\\xAE") for n in names)
        fields_ok = all(len(line.split(b"\t")) == 4 for line in hits)
        print(f"escaped hit lines: {len(hits)} of {len(names)} files{'' if escaped == want and fields_ok else '  FAILED'}")
        failed = failed or escaped != want or not fields_ok
    remove_tree(out)
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    sub.add_parser("list")
    m = sub.add_parser("make")
    m.add_argument("out")
    m.add_argument("--size", choices=("n", "4n"), default="n")
    m.add_argument("names", nargs="*")
    b = sub.add_parser("bench")
    here = os.path.dirname(os.path.abspath(__file__))
    b.add_argument("--bin", default=os.path.join(here, "..", "..", "build-rel", "bench"))
    b.add_argument("--mem-limit", type=int, default=6, help="address-space limit per run, GiB (0: none)")
    b.add_argument("--timeout", type=float, default=120)
    b.add_argument("--tmp", default=None)
    b.add_argument("--inputs", default=None, help="inputs made ahead under INPUTS/n and INPUTS/4n: measured and kept")
    b.add_argument("--markdown", action="store_true", help="print the table as README.md holds it")
    b.add_argument("--before", default=None, help="tools of another build, run beside on the same files")
    b.add_argument("names", nargs="*")
    c = sub.add_parser("check")
    c.add_argument("name", choices=list(INPUTS))
    c.add_argument("--bin", required=True)
    c.add_argument("--out", required=True)
    c.add_argument("--work", default=None,
                   help="the reader's work counter (xlsx_sheet_work of the test build), for the inputs that count it")
    c.add_argument("--timeout", type=float, default=None,
                   help="seconds per tool run (default: none; the caller's timeout bounds the check)")
    args = ap.parse_args()
    if args.cmd == "list":
        print("\n".join(INPUTS))
    elif args.cmd == "make":
        make(args.out, args.names or list(INPUTS), 1 if args.size == "n" else 4)
    elif args.cmd == "bench":
        bench(args)
    else:
        sys.exit(check(args))


if __name__ == "__main__":
    main()
