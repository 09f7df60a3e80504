#!/usr/bin/python3
"""Makes the RTF fixtures of this folder and LibreOffice's text export of each, the oracle of
tests/office/rtf_test.cpp (needs Debian's LibreOffice: apt-get install libreoffice-writer-nogui):

    sample-doc.rtf, sample-docx.rtf  ../sample.doc and ../sample.docx saved as RTF by LibreOffice
                                     (`soffice --convert-to rtf`): its text in \\uN with \\uc2 and
                                     \\uc1 fallbacks in Shift-JIS bytes, a deleted revision, a
                                     hyperlink and a PAGE field, a tab and a line break
    chinese.rtf                      written here, as Word writes a Chinese document: the GBK code
                                     page (\\ansicpg936) in \\'hh escapes and in raw bytes, runs in
                                     fonts whose \\fcharset names Big5, Shift-JIS and Windows-1252,
                                     \\uN with GBK fallbacks (\\uc2) and a negative N, a field whose
                                     instruction holds a word that is no text, a table, and the
                                     destinations a reader leaves out (\\info, \\*, a picture with
                                     \\bin data, a header, a footnote, list text)
    codepages.rtf                    written here: text in the document's default font (\\deff, a
                                     Central European \\fcharset238), in a font of the default set
                                     (\\fcharset1) and in a font the table does not hold (both in
                                     the document's \\ansicpg1251), a Windows-1252 font (\\fcharset0),
                                     and \\plain back to the default font
    NAME.txt                         `soffice --convert-to "txt:Text (encoded):UTF8"` of NAME.rtf
"""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def hexes(text, codec):
    return "".join("\\'%02x" % b for b in text.encode(codec))


def png():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\x00")) + chunk(b"IEND", b""))


def chinese():
    gbk = lambda t: hexes(t, "gbk")
    parts = [
        r"{\rtf1\ansi\ansicpg936\uc1\deff0",
        r"{\fonttbl{\f0\fnil\fcharset134 " + gbk("宋体") + r";}{\f1\fnil\fcharset136 MingLiU;}"
        r"{\f2\fnil\fcharset128 MS Mincho;}{\f3\fswiss\fcharset0 Arial;}}",
        r"{\colortbl;\red0\green0\blue0;}",
        r"{\stylesheet{\s0 Normal;}{\*\cs10 Hiddenstylename;}}",
        r"{\info{\title " + gbk("标题不是正文") + r"}{\author Infoauthor}}",
        r"{\*\generator Hiddengenerator;}",
        r"{\header \pard\plain Headerword\par}",
        r"\pard\plain\f0 " + gbk("中文关键词测试") + r"\par",
        # raw 8-bit bytes in the code page, as some writers leave them
        r"\pard\plain\f0 ",
        None,  # raw GBK bytes go here
        r"\par",
        r"\pard\plain\f1 " + hexes("繁體中文檢索", "big5") + r"\par",
        r"\pard\plain\f2 " + hexes("日本語のテキスト", "shift_jis") + r"\par",
        r"\pard\plain\f3 caf" + hexes("é", "cp1252") + r" na" + hexes("ï", "cp1252") + r"ve\par",
        r"\pard\plain\f0{\uc2 " + "".join("\\u%d%s" % (ord(c), gbk(c)) for c in "统一码文本") + r"}"
        r" \u-10916?\u-21139?\par",
        r"\pard\plain\f0 " + gbk("请访问") + r"{\field{\*\fldinst HYPERLINK \"http://fieldinstword.example/\"}"
        r"{\fldrslt " + gbk("链接文字") + r"}}\par",
        r"\pard\plain{\listtext 1.\tab}\f0 " + gbk("列表项目") + r"\par",
        r"\pard\plain Before{\*\shppict{\pict\pngblip\picw1\pich1 " + png().hex() + r"}}"
        r"{\*\objdata \bin4 " + "\x01}{\\" + r"}After\par",
        r"\pard\plain Note{\super\chftn}{\footnote \pard\plain Footnoteword\par}text\par",
        r"\trowd\cellx2000\cellx4000\pard\intbl\f0 " + gbk("单元格一") + r"\cell " + gbk("单元格二")
        + r"\cell\row",
        r"\pard\plain Tab\tab separated\line broken\par",
        r"}",
    ]
    raw = "原始字节".encode("gbk")
    out = b""
    for p in parts:
        out += raw if p is None else p.encode("ascii") + b"\r\n"
    return out


def codepages():
    cp = lambda t, codec: hexes(t, codec)
    return (r"{\rtf1\ansi\ansicpg1251\deff1{\fonttbl{\f0\fswiss\fcharset0 Arial;}"
            r"{\f1\fswiss\fcharset238 Arial CE;}{\f3\fnil\fcharset1 Default;}}" "\r\n"
            r"\pard " + cp("Příliš žluťoučký kůň", "cp1250") + r"\par" "\r\n"
            r"\pard\f3 " + cp("Съешь же ещё этих булок", "cp1251") + r"\par" "\r\n"
            r"\pard\f7 " + cp("Нет такого шрифта", "cp1251") + r"\par" "\r\n"
            r"\pard{\f0 caf" + cp("é", "cp1252") + r"}\plain " + cp("Ďábel", "cp1250") + r"\par" "\r\n"
            r"}").encode("ascii")


def soffice(args, outdir, profile):
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless"] + args
                   + ["--outdir", outdir], check=True, stdout=subprocess.DEVNULL)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "profile")
        for name in ("sample.doc", "sample.docx"):
            src = os.path.join(tmp, name.replace(".", "-") + "." + name.split(".")[1])
            shutil.copy(os.path.join(HERE, "..", name), src)
            soffice(["--convert-to", "rtf", src], tmp, profile)
            shutil.copy(os.path.splitext(src)[0] + ".rtf", os.path.join(HERE, name.replace(".", "-") + ".rtf"))
        with open(os.path.join(HERE, "chinese.rtf"), "wb") as f:
            f.write(chinese())
        with open(os.path.join(HERE, "codepages.rtf"), "wb") as f:
            f.write(codepages())
        for name in ("sample-doc", "sample-docx", "chinese", "codepages"):
            soffice(["--convert-to", "txt:Text (encoded):UTF8", os.path.join(HERE, name + ".rtf")], tmp, profile)
            shutil.copy(os.path.join(tmp, name + ".txt"), os.path.join(HERE, name + ".txt"))


if __name__ == "__main__":
    main()
