#!/usr/bin/env python3
"""Gathers the seed corpora of the fuzz targets from the project's own fixtures under tests/data.

    tests/fuzz/gather_seeds.py OUT

writes OUT/workbook (every package and legacy workbook of at most 256 KiB), OUT/word (every
.doc, .docx, .wps and .rtf of at most 256 KiB), OUT/pdf_count (every .pdf of at most 256 KiB) and
OUT/xml (every XML part of at most 64 KiB inside the packages of the first two). Each seed is named by the SHA-1 of its bytes, so that equal seeds are kept
once, as libFuzzer names its corpus files. A folder is emptied before it is filled, so that a
fixture removed from tests/data leaves no seed behind. Needs only Python's standard library.
"""
import hashlib
import os
import shutil
import zlib
import sys
import zipfile

WORKBOOK = (".xlsx", ".xlsm", ".xls", ".xlm")
WORD = (".doc", ".docx", ".wps", ".rtf")
PDF = (".pdf",)
XML_PARTS = (".xml", ".rels", ".vml")
MAX_FILE = 256 * 1024
MAX_PART = 64 * 1024


def put(folder, data):
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    data_root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    folders = {name: os.path.join(out, name) for name in ("workbook", "word", "pdf_count", "xml")}
    for folder in folders.values():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    counts = dict.fromkeys(folders, 0)
    for top, dirs, files in os.walk(data_root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(top, name)
            ext = os.path.splitext(name)[1].lower()
            kind = ("workbook" if ext in WORKBOOK else "word" if ext in WORD else
                    "pdf_count" if ext in PDF else None)
            if kind is None or os.path.getsize(path) > MAX_FILE:
                continue
            with open(path, "rb") as f:
                data = f.read()
            put(folders[kind], data)
            counts[kind] += 1
            if not data.startswith(b"PK\x03\x04"):
                continue
            try:
                with zipfile.ZipFile(path) as z:
                    for info in z.infolist():
                        if info.filename.lower().endswith(XML_PARTS) and info.file_size <= MAX_PART:
                            put(folders["xml"], z.read(info))
                            counts["xml"] += 1
            except (zipfile.BadZipFile, zlib.error, OSError, RuntimeError, NotImplementedError, ValueError):
                pass  # a damaged or encrypted fixture is still a workbook or document seed
    for kind, folder in folders.items():
        print(f"{kind}: {len(os.listdir(folder))} seeds ({counts[kind]} found) in {folder}")


if __name__ == "__main__":
    main()
