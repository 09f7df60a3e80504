#!/usr/bin/python3
"""Seed documents of doc_hunt.py: Word 97 documents written by LibreOffice from flat OpenDocument
texts (tables, fields, footnotes and endnotes, header and footer, styles, many short runs, a
comment, a tracked deletion, lists, a long text), and Word 6.0/95 documents written by the test
suite's Word 6 writer (fonts of several character sets, styles, a fast save's pieces with their
property changes, Word 97 pieces holding code-page bytes).

    doc_seeds.py BUILD OUT_DIR

Needs Debian's LibreOffice (soffice) and g++; the Word 6 writer's sources are the repository's
(tests/support/word6writer.cpp, cfbwriter.cpp), built into a temporary folder against the
platform library of the build folder BUILD (a Release build).
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile as h  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
 <style:style style:name="Standard" style:family="paragraph"/>
 <style:style style:name="Quote1" style:family="paragraph" style:parent-style-name="Standard">
  <style:text-properties fo:font-style="italic" style:font-name="Courier New"/></style:style>
 <style:style style:name="Strong1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
 <style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic" fo:color="#ff0000"/></style:style>
 <style:style style:name="T3" style:family="text"><style:text-properties style:font-name="Arial" fo:font-size="14pt"/></style:style>
 <style:page-layout style:name="pm1"/>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Standard" style:page-layout-name="pm1">
  <style:header><text:p>Header text <text:page-number>1</text:page-number></text:p></style:header>
  <style:footer><text:p>Footer text</text:p></style:footer>
 </style:master-page>
</office:master-styles>
<office:body><office:text>
"""
TAIL = "</office:text></office:body></office:document>\n"


def runs(n):
    styles = ["T1", "T2", "T3", "Strong1"]
    return "".join(f'<text:span text:style-name="{styles[i % 4]}">run{i} </text:span>plain{i} ' for i in range(n))


DOCS = {
    "table_fields": (
        '<text:h text:outline-level="1">Heading one</text:h>'
        "<text:p>Date <text:date>2026-01-01</text:date> page <text:page-number>1</text:page-number> of "
        "<text:page-count>1</text:page-count>, author <text:author-name>Someone</text:author-name>.</text:p>"
        '<table:table table:name="T"><table:table-column table:number-columns-repeated="3"/>'
        + "".join("<table:table-row>" + "".join(f"<table:table-cell><text:p>r{r}c{c}</text:p></table:table-cell>"
                                                 for c in range(3)) + "</table:table-row>" for r in range(20))
        + "</table:table>"
        '<text:p text:style-name="Quote1">A quoted paragraph<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation>'
        "<text:note-body><text:p>The footnote text.</text:p></text:note-body></text:note> and an endnote"
        '<text:note text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body>'
        "<text:p>The endnote text.</text:p></text:note-body></text:note>.</text:p>"
        '<text:p><text:bookmark text:name="bm1"/>Bookmarked, and a cross reference to '
        '<text:bookmark-ref text:reference-format="page" text:ref-name="bm1">1</text:bookmark-ref>.</text:p>'
        '<text:p><text:a xlink:href="http://example.invalid/" xmlns:xlink="http://www.w3.org/1999/xlink">a link</text:a></text:p>'),
    "many_runs": "".join(f"<text:p>{runs(60)}</text:p>" for _ in range(40)),
    "comment_list": (
        "<text:p>Before<office:annotation><dc:creator>Me</dc:creator><text:p>A comment</text:p></office:annotation>"
        " after.</text:p>"
        "<text:list>" + "".join(f"<text:list-item><text:p>item {i}</text:p></text:list-item>" for i in range(30))
        + "</text:list>"),
    "tracked": (
        '<text:tracked-changes><text:changed-region text:id="ct1"><text:deletion><office:change-info>'
        "<dc:creator>Me</dc:creator><dc:date>2026-01-01T00:00:00</dc:date></office:change-info>"
        "<text:p>deleted words</text:p></text:deletion></text:changed-region>"
        '<text:changed-region text:id="ct2"><text:insertion><office:change-info><dc:creator>Me</dc:creator>'
        "<dc:date>2026-01-01T00:00:00</dc:date></office:change-info></text:insertion></text:changed-region>"
        "</text:tracked-changes>"
        '<text:p>Kept <text:change text:change-id="ct1"/>text, <text:change-start text:change-id="ct2"/>inserted'
        '<text:change-end text:change-id="ct2"/> end.</text:p>'),
    "long_text": "".join(f"<text:p>Paragraph {i} " + "lorem ipsum dolor sit amet " * 40 + "</text:p>"
                         for i in range(300)),
    "unicode": "<text:p>Grüße, Привет, Ελληνικά, 中文字符, עברית, العربية — “quotes” …</text:p>" * 20,
}

WORD6_MAIN = r"""
#include <cstdio>
#include <fstream>
#include "tests/support/word6writer.h"
using namespace kws::test;
static void Save(const char* dir, const char* name, const std::string& bytes) {
  std::ofstream(std::string(dir) + "/" + name, std::ios::binary) << bytes;
}
int main(int, char** argv) {
  const char* dir = argv[1];
  Word6Document plain;
  plain.pieces = {"Plain Word 6 text.\rSecond paragraph\r"};
  Save(dir, "word6_plain.doc", Word6File(plain));
  Word6Document fonts;
  fonts.complex = true;
  fonts.fonts = {{"Times New Roman", 0}, {"Arial Cyr", 204}, {"Arial CE", 238}, {"Symbol", 2}};
  fonts.pieces = {"English text ", "\xcf\xf0\xe8\xe2\xe5\xf2 ", "\xb9\xe6\xbf ", "deleted ", "end\r"};
  fonts.formats = {{0}, {1}, {2}, {0, 0, -1, false, true}, {3}};
  fonts.styles = {{"Para", false, {1}}, {"Char", true, {2}}};
  fonts.paragraphStyles = {kWord6FirstStyle};
  fonts.pieceChanges = {{}, {}, {}, {}, {-1, 0, -1, true}};
  Save(dir, "word6_fonts.doc", Word6File(fonts));
  Word6Document ext = fonts;
  ext.flags = 0x1000;
  ext.wide = {false, true, false, true, false};
  Save(dir, "word95_extchar.doc", Word6File(ext, 0xA699));
  Word6Document lang;
  lang.lid = 0x0419;
  lang.fonts = {{"Arial", 0}};
  lang.pieces = {"\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0\r"};
  Save(dir, "word6_language.doc", Word6File(lang));
  Word6Document japanese;
  japanese.lid = 0x0411;
  japanese.complex = true;
  japanese.fonts = {{"MS Mincho", 128}, {"Arial", 0}, {"SimSun", 134}};
  japanese.pieces = {"\x93\xfa\x96\x7b\x8c\xea ", "latin ", "\x93\xfa\x96\x7b ", "\xd6\xd0\xce\xc4\r"};
  japanese.formats = {{0}, {1}, {-1, 0x0411}, {2}};
  japanese.gap = 1;
  Save(dir, "word6_japanese.doc", Word6File(japanese));
  std::vector<Word6Piece> pieces;
  for (uint32_t i = 0; i < 40; ++i)
    pieces.push_back({i * 5 % 200, 5, uint16_t(i % 3 == 0 ? (1 << 8) | (65 << 1) : i % 3 == 1 ? 1 : 0)});
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word ";
  // The stream alone: doc_seeds.py puts it in a compound file.
  Save(dir, "word6_fast_saved.stream", Word6FastSavedStream(text, pieces, {std::string("\x41\x01", 2)}));
  return 0;
}
"""


def word6_seeds(build, out):
    tmp = tempfile.mkdtemp()
    try:
        src = os.path.join(tmp, "main.cpp")
        with open(src, "w") as f:
            f.write(WORD6_MAIN)
        exe = os.path.join(tmp, "word6seeds")
        subprocess.run(["g++", "-std=c++20", "-O1", "-I", REPO, src,
                        os.path.join(REPO, "tests/support/word6writer.cpp"),
                        os.path.join(REPO, "tests/support/cfbwriter.cpp"),
                        os.path.join(build, "platform/libkws_platform.a"), "-o", exe], check=True)
        subprocess.run([exe, out], check=True)
    finally:
        shutil.rmtree(tmp)


def libreoffice_seeds(out):
    tmp = tempfile.mkdtemp()
    try:
        for name, body in DOCS.items():
            with open(os.path.join(tmp, name + ".fodt"), "w", encoding="utf-8") as f:
                f.write(HEAD + body + TAIL)
        files = [os.path.join(tmp, n + ".fodt") for n in DOCS]
        subprocess.run(["soffice", f"-env:UserInstallation=file://{tmp}/profile", "--headless",
                        "--convert-to", "doc:MS Word 97", "--outdir", out] + files,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    finally:
        shutil.rmtree(tmp)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    libreoffice_seeds(out)
    word6_seeds(build, out)
    stream = os.path.join(out, "word6_fast_saved.stream")
    with open(stream, "rb") as f:
        h.compound(os.path.join(out, "word6_fast_saved.doc"), {"WordDocument": f.read()})
    os.remove(stream)
    for name in sorted(os.listdir(out)):
        print(name, os.path.getsize(os.path.join(out, name)))


if __name__ == "__main__":
    main()
