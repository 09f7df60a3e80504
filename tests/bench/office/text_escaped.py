#!/usr/bin/env python3
"""office_extract --text writes a document's text by the drivers' one escape rule: a break (a
paragraph's end, a tab) a new line, and in a line a backslash, ESC, the direction mark U+202E and
U+FEFF escaped as search_tree and xls_cells write them, never raw.

Usage: text_escaped.py OFFICE_EXTRACT OUT_DIR

The document is written here with Python's zipfile: two paragraphs, the first holding the marks, a
backslash and a tab, the second an ESC given as a character reference (which the reader takes as
the character it names).
"""

import os
import subprocess
import sys
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType="application/'
    'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
    'relationships/officeDocument" Target="word/document.xml"/></Relationships>')
DOCUMENT = (
    '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="%s"><w:body>'
    '<w:p><w:r><w:t>a\u202eb\ufeffc\\d</w:t><w:tab/><w:t>e</w:t></w:r></w:p>'
    '<w:p><w:r><w:t>f&#x1B;g</w:t></w:r></w:p>'
    '</w:body></w:document>' % W)


def main():
    tool, out_dir = sys.argv[1:3]
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, "marks.docx")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", RELS)
        z.writestr("word/document.xml", DOCUMENT.encode("utf-8"))
    run = subprocess.run([tool, "--text", path], capture_output=True, timeout=120)
    lines = run.stdout.split(b"\n")
    want = [b"a\\xE2\\x80\\xAEb\\xEF\\xBB\\xBFc\\\\d", b"e", b"f\\x1Bg"]
    failures = []
    if run.returncode != 0:
        failures.append("exit code %d" % run.returncode)
    if lines[:3] != want:
        failures.append("the text's lines %r, not %r" % (lines[:3], want))
    if any(b in run.stdout for b in (b"\x1b", "\u202e".encode(), "\ufeff".encode())):
        failures.append("a mark written raw: %r" % run.stdout)
    if failures:
        print("FAIL: " + "; ".join(failures) + "\nstderr: %r" % run.stderr[:2000])
        return 1
    print("ok: %r" % lines[:3])
    return 0


if __name__ == "__main__":
    sys.exit(main())
