#!/usr/bin/env python3
"""Makes revisions.doc, a Word 97 document of LibreOffice's of 40 paragraphs of seeded words with
deleted revisions spread through it (a stretch of 2 to 120 words in every third paragraph, some
across a paragraph's end), hyperlink fields (their codes hold "fieldcodeNN") and a tab in some
paragraphs, for the tests of compound-file damage to a document's streams
(tests/office/doc_directory_test.cpp damages copies of it: its character properties, which mark
the deleted text, lie past the text in the WordDocument stream). Needs Debian's LibreOffice
(soffice). Run from anywhere: writes beside this script."""
import os
import random
import shutil
import subprocess
import tempfile
from xml.sax.saxutils import escape

here = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(92)
syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "pa", "qui", "dor"]


def word(tag, n):
    return "".join(rng.choice(syllables) for _ in range(rng.randint(2, 4))) + tag + str(n)


regions, body = [], []
for p in range(40):
    words = [word("", p * 100 + k) for k in range(rng.randint(30, 70))]
    parts = [escape(" ".join(words[:10])) + " "]
    rest = words[10:]
    if p % 3 == 1:
        cid = "ct%d" % len(regions)
        n = rng.choice([2, 5, 12, 40, 120])
        gone = [word("del", p * 1000 + k) for k in range(n)]
        paras = [" ".join(gone[: n // 2]), " ".join(gone[n // 2:])] if n > 20 else [" ".join(gone)]
        regions.append(
            '<text:changed-region xml:id="%s" text:id="%s"><text:deletion>'
            "<office:change-info><dc:creator>Tester</dc:creator><dc:date>2024-01-01T00:00:00</dc:date>"
            "</office:change-info>%s</text:deletion></text:changed-region>"
            % (cid, cid, "".join("<text:p>%s </text:p>" % escape(t) for t in paras)))
        parts.append('<text:change text:change-id="%s"/>' % cid)
    if p % 4 == 2:
        parts.append('<text:a xlink:type="simple" xlink:href="http://fieldcode%02d.example/">%s</text:a> '
                     % (p, escape(" ".join(rest[:3]))))
        rest = rest[3:]
    if p % 5 == 3:
        parts.append(escape(rest[0]) + "<text:tab/>")
        rest = rest[1:]
    parts.append(escape(" ".join(rest)))
    body.append("<text:p>%s</text:p>" % "".join(parts))

fodt = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xlink="http://www.w3.org/1999/xlink"
  office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text>
  <text:tracked-changes text:track-changes="false">%s</text:tracked-changes>
  %s
 </office:text></office:body>
</office:document>
""" % ("".join(regions), "\n  ".join(body))

with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "revisions.fodt")
    with open(src, "w") as f:
        f.write(fodt)
    subprocess.run(["soffice", "-env:UserInstallation=file://" + tmp + "/profile", "--headless",
                    "--convert-to", "doc:MS Word 97", "--outdir", tmp, src],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copy(os.path.join(tmp, "revisions.doc"), os.path.join(here, "revisions.doc"))
