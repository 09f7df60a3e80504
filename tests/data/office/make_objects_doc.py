#!/usr/bin/env python3
"""Makes objects.doc, a Word 97 document of LibreOffice's of 12 paragraphs of seeded words, six of
them ending with an embedded spreadsheet of one cell: its directory (ObjectPool, a storage a
spreadsheet, each of five streams) takes 12 sectors, WordDocument's entry in the second, so that
the tests of a directory chain cut past it (tests/office/doc_directory_test.cpp) damage a file
whose every part LibreOffice wrote. Needs Debian's LibreOffice (soffice, Writer and Calc). Run from
anywhere: writes beside this script."""
import os
import random
import shutil
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(7)
syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo"]
ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"')
paragraphs = []
for p in range(12):
    words = " ".join("".join(rng.choice(syllables) for _ in range(3)) + str(p * 100 + k) for k in range(40))
    sheet = (f'<draw:frame draw:name="F{p}" text:anchor-type="as-char" svg:width="4cm" svg:height="1cm">'
             '<draw:object><office:document office:mimetype="application/vnd.oasis.opendocument.spreadsheet" '
             'office:version="1.3"><office:body><office:spreadsheet><table:table table:name="S"><table:table-row>'
             f'<table:table-cell office:value-type="float" office:value="{p}"><text:p>{p}</text:p>'
             '</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>'
             '</office:document></draw:object></draw:frame>')
    paragraphs.append(f"<text:p>{words} {sheet if p % 2 == 0 else ''}</text:p>")
with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "objects.fodt")
    with open(src, "w") as f:
        f.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document {ns} office:version="1.3" '
                'office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>'
                + "".join(paragraphs) + "</office:text></office:body></office:document>")
    subprocess.run(["soffice", "--headless", "--convert-to", "doc:MS Word 97", "--outdir", tmp, src],
                   check=True, stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(tmp, "objects.doc"), os.path.join(here, "objects.doc"))
