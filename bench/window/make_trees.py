#!/usr/bin/env python3
"""Writes the trees of the window benchmark (compare_search_tree.sh).

usage: make_trees.py text ROOT FILES HITS     FILES small text files, HITS of them holding "needle42"
       make_trees.py mixed ROOT SOURCE_DIR     workbooks, documents and PDFs, some holding "needle42"

The mixed tree: .xlsx workbooks, .docx documents and PDF files written here (minimal
SpreadsheetML and WordprocessingML packages; one text page in Helvetica), and copies of legacy
workbooks and Word documents that other programs wrote (tests/data of SOURCE_DIR). Every 10th
workbook, 8th document and 6th PDF written here holds the keyword. Only the standard library is
used, so the benchmark runs after ./run.sh.
"""
import os
import random
import shutil
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import pdfwriter  # noqa: E402

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
         "labore et dolore magna aliqua report budget quarter summary haystack").split()
rnd = random.Random(42)


def words(n):
    return " ".join(rnd.choice(WORDS) for _ in range(n))


def folder(root, i):
    d = os.path.join(root, "d%02d" % (i % 40), "e%d" % (i % 5))
    os.makedirs(d, exist_ok=True)
    return d


def text_tree(root, files, hits):
    step = max(1, files // hits) if hits else files + 1
    for i in range(files):
        body = words(rnd.randint(30, 600)) + "\n"
        if hits and i % step == 0 and i // step < hits:
            body += "needle42\n"
        with open(os.path.join(folder(root, i), "f%05d.txt" % i), "w") as f:
            f.write(body)


def cell_ref(row, col):
    return "%s%d" % ("ABCDEFGHIJ"[col], row + 1)


def xlsx(path, rows):
    """A one-sheet workbook; strings inline, numbers as values."""
    def cell(r, c, v):
        if isinstance(v, str):
            return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (cell_ref(r, c), v)
        return '<c r="%s"><v>%r</v></c>' % (cell_ref(r, c), v)
    sheet = "".join('<row r="%d">%s</row>' % (r + 1, "".join(cell(r, c, v) for c, v in enumerate(row)))
                    for r, row in enumerate(rows))
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.'
                   'spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType='
                   '"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>')
        z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel)
        z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Sheet1" sheetId="1" '
                   'r:id="rId1"/></sheets></workbook>' % (main, rel))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/></Relationships>' % rel)
        z.writestr("xl/worksheets/sheet1.xml", '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (main, sheet))


def docx(path, paragraphs):
    body = "".join("<w:p><w:r><w:t>%s</w:t></w:r></w:p>" % p for p in paragraphs)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
                   'officedocument.wordprocessingml.document.main+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml",
                   '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
                   "<w:body>" + body + "</w:body></w:document>")


def pdf(path, lines):
    content = "BT /F1 11 Tf 50 780 Td 14 TL " + " ".join("(%s) '" % l for l in lines) + " ET"
    pdfwriter.write_pdf(path, content.encode(), end_of_line=True)


def mixed_tree(root, source):
    for i in range(1500):
        rows = [[words(3), rnd.randint(0, 10**6), rnd.random() * 1000, words(2)] for _ in range(rnd.randint(20, 200))]
        if i % 10 == 0:
            rows[rnd.randint(0, 19)].append("needle42 here")
        xlsx(os.path.join(folder(root, i), "book%04d.xlsx" % i), rows)
    legacy = [os.path.join(source, "tests/data/xls-frame", n) for n in ("gn-biff8.xls", "lo-biff8.xls", "gn-biff7.xls")]
    for i in range(300):
        shutil.copy(legacy[i % len(legacy)], os.path.join(folder(root, i), "old%04d.xls" % i))
    for i in range(800):
        paragraphs = [words(rnd.randint(5, 40)) for _ in range(rnd.randint(5, 60))]
        if i % 8 == 0:
            paragraphs.insert(len(paragraphs) // 2, "the needle42 paragraph")
        docx(os.path.join(folder(root, i), "doc%04d.docx" % i), paragraphs)
    for i in range(200):
        shutil.copy(os.path.join(source, "tests/data/office/sample.doc"), os.path.join(folder(root, i), "old%04d.doc" % i))
    for i in range(1200):
        lines = [words(8) for _ in range(rnd.randint(5, 50))]
        if i % 6 == 0:
            lines.append("closing needle42 words")
        pdf(os.path.join(folder(root, i), "paper%04d.pdf" % i), lines)


if __name__ == "__main__":
    kind, root = sys.argv[1], sys.argv[2]
    os.makedirs(root, exist_ok=True)
    if kind == "text":
        text_tree(root, int(sys.argv[3]), int(sys.argv[4]))
    else:
        mixed_tree(root, sys.argv[3])
