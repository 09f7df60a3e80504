#!/usr/bin/env python3
"""Makes the mid-size round's corpus: K different word-processing documents of about 77 KB as
LibreOffice saves them in Word 97 format (many paragraphs of generated prose, headings, bold and
italic runs, a list and a table), each copied until there are N files. Every tenth file holds the
word "needlework" (the first of every ten distinct documents holds it, so with K = 10 each copy
of document 0 does). The text comes from a fixed seed, so the corpus is the same on every run.

  make_midsize.py OUTDIR [N] [K]      defaults: 1000 files from 10 documents
"""
import os
import random
import shutil
import subprocess
import sys

WORDS = ("search folder keyword document paragraph table column river mountain letter season "
         "morning engine report harbour account garden window station summer winter market "
         "history customer invoice quarter result figure chapter section council village "
         "evening kitchen bridge travel weather reading archive ledger meeting").split()


def sentence(rng):
    n = rng.randint(8, 20)
    words = [rng.choice(WORDS) for _ in range(n)]
    words[0] = words[0].capitalize()
    return " ".join(words) + "."


def paragraph(rng):
    """A paragraph of 3 to 7 sentences with some words in bold or italic."""
    out = []
    for _ in range(rng.randint(3, 7)):
        s = sentence(rng)
        r = rng.random()
        if r < 0.15:
            s = '<text:span text:style-name="B">' + s + "</text:span>"
        elif r < 0.25:
            s = '<text:span text:style-name="I">' + s + "</text:span>"
        out.append(s)
    return " ".join(out)


def document(i, rng, target_chars):
    body = []
    chars = 0
    section = 0
    while chars < target_chars:
        if chars == 0 or rng.random() < 0.08:
            section += 1
            body.append(f'<text:h text:outline-level="1">Section {section} of document {i}</text:h>')
        p = paragraph(rng)
        if i % 10 == 0 and section == 3 and "needlework" not in "".join(body):
            p += " This one mentions needlework."
        body.append(f'<text:p text:style-name="P">{p}</text:p>')
        chars += len(p)
        if rng.random() < 0.03:
            items = "".join(f"<text:list-item><text:p>{sentence(rng)}</text:p></text:list-item>"
                            for _ in range(4))
            body.append(f"<text:list>{items}</text:list>")
        if rng.random() < 0.02:
            rows = "".join("<table:table-row>" + "".join(
                f"<table:table-cell><text:p>{rng.choice(WORDS)} {rng.randint(1, 999)}</text:p>"
                "</table:table-cell>" for _ in range(3)) + "</table:table-row>" for _ in range(4))
            body.append('<table:table><table:table-column table:number-columns-repeated="3"/>'
                        + rows + "</table:table>")
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
  office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
  <style:style style:name="P" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.1in"/></style:style>
 </office:automatic-styles>
 <office:body><office:text>
{chr(10).join(body)}
 </office:text></office:body>
</office:document>
"""


def main():
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    k = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    src, docs, base = (os.path.join(out, d) for d in ("src", "doc", "base"))
    for d in (src, docs, base):
        os.makedirs(d, exist_ok=True)
    rng = random.Random(68)
    for i in range(k):
        with open(os.path.join(src, f"m{i}.fodt"), "w", encoding="utf-8") as f:
            f.write(document(i, rng, 33000))
    profile = "file://" + os.path.abspath(os.path.join(out, "lo-profile"))
    subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to",
                    "doc:MS Word 97", "--outdir", base]
                   + [os.path.join(src, f"m{i}.fodt") for i in range(k)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for j in range(n):
        shutil.copyfile(os.path.join(base, f"m{j % k}.doc"), os.path.join(docs, f"m{j:04d}.doc"))
    sizes = sorted(os.path.getsize(os.path.join(base, f"m{i}.doc")) for i in range(k))
    print(f"{n} .doc in {docs} (copies of {k} documents of {sizes[0]} to {sizes[-1]} bytes)")


if __name__ == "__main__":
    main()
