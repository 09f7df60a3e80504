#!/usr/bin/env python3
"""Makes words.doc, a Word 97 document of LibreOffice's of 40 paragraphs of seeded words (about
14 KB of text, so that its WordDocument stream spans many sectors), for the tests of compound-file
damage to a document's streams (tests/office/doc_directory_test.cpp damages copies of it).
Needs Debian's LibreOffice (soffice). Run from anywhere: writes beside this script."""
import os
import random
import shutil
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(118)
syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "pa", "qui", "dor"]
with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "words.txt")
    with open(src, "w") as f:
        for p in range(40):
            words = ["".join(rng.choice(syllables) for _ in range(rng.randint(2, 4))) + str(p * 100 + k)
                     for k in range(50)]
            f.write(" ".join(words) + "\n")
    subprocess.run(["soffice", "--headless", "--convert-to", 'doc:MS Word 97', "--outdir", tmp, src],
                   check=True, stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(tmp, "words.doc"), os.path.join(here, "words.doc"))
