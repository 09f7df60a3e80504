#!/usr/bin/env python3
"""Makes locked.pdf: one page holding "secret word", encrypted with the user password "pw"
(AES-256, so it cannot be opened without a password). Needs qpdf. Run from this folder."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import pdfwriter  # noqa: E402

pdfwriter.write_pdf("plain.tmp.pdf", pdfwriter.text_line("secret word"))
subprocess.run(["qpdf", "--encrypt", "pw", "owner", "256", "--", "plain.tmp.pdf", "locked.pdf"], check=True)
subprocess.run(["rm", "plain.tmp.pdf"], check=True)
