#!/usr/bin/env python3
"""Writes ruby.docx, a word-processing package whose characters carry readings (ruby: w:ruby with
its reading in w:rt and its base text in w:rubyBase, as Word stores Japanese furigana): "新" then
東 read とう and 京 read きょう then "駅"; in a second paragraph three groups side by side, 担当
read たんとう, 者 read しゃ, 氏名 read しめい. Then ruby-libreoffice.txt, LibreOffice's plain text
of it (Debian's soffice: `soffice --headless --convert-to txt:Text`), the oracle of the test.

    tests/data/office/make_ruby.py
"""
import os
import shutil
import subprocess
import tempfile
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"


def run(text):
    return f'<w:r><w:t xml:space="preserve">{text}</w:t></w:r>'


def ruby(base, reading):
    return ('<w:r><w:ruby><w:rubyPr><w:rubyAlign w:val="distributeSpace"/><w:hps w:val="10"/>'
            '<w:hpsRaise w:val="18"/><w:hpsBaseText w:val="21"/><w:lid w:val="ja-JP"/></w:rubyPr>'
            f'<w:rt>{run(reading)}</w:rt><w:rubyBase>{run(base)}</w:rubyBase></w:ruby></w:r>')


BODY = (f'<w:p>{run("新")}{ruby("東", "とう")}{ruby("京", "きょう")}{run("駅")}</w:p>'
        f'<w:p>{ruby("担当", "たんとう")}{ruby("者", "しゃ")}{ruby("氏名", "しめい")}</w:p>')
TYPES = ('<?xml version="1.0" encoding="UTF-8"?>'
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/word/document.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
         '</Types>')
RELS = ('<?xml version="1.0" encoding="UTF-8"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" '
        'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
        'Target="word/document.xml"/></Relationships>')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    docx = os.path.join(here, "ruby.docx")
    with zipfile.ZipFile(docx, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in (("[Content_Types].xml", TYPES), ("_rels/.rels", RELS),
                           ("word/document.xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                            f'<w:document xmlns:w="{W}"><w:body>{BODY}</w:body></w:document>')):
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 13, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(["soffice", f"-env:UserInstallation=file://{out}/profile", "--headless", "--convert-to",
                        "txt:Text", "--outdir", out, docx], check=True, capture_output=True)
        shutil.copy(os.path.join(out, "ruby.txt"), os.path.join(here, "ruby-libreoffice.txt"))


if __name__ == "__main__":
    main()
