#!/usr/bin/python3
"""Hostile RTF documents under .doc and .wps names (Word opens RTF whatever the name says, and so
does the search), and their cost through office_extract --text, the search's reading.

    rtf_inputs.py make OUT [--scale 1|4]           write the inputs into OUT
    rtf_inputs.py bench OUT BIN [BIN_BEFORE]       time each input in OUT through BIN/office/office_extract
                                                   --find (and a build before beside), best of three

The inputs (n; 4n with --scale 4):
  nested_groups.doc        1,000,000 groups nested in one another, a word inside and one on each side
  unclosed_groups.wps      1,000,000 groups opened, each with a bold word and a paragraph, none closed
  long_control_word.doc    one control word of 1 MiB letters between two words
  huge_bin.doc             \\bin9999999999 (about 10 GB of binary data named) after a paragraph, then
                           1 MiB of bytes that are no text and the end of the document
  many_font_tables.doc     50,000 font tables of one font each (a new number each time), each followed
                           by a letter in that font: fonts past 65,536 are left to the document's
                           code page, and no table of them is sorted again and again
  many_code_pages.doc      250,000 \\ansicpgN, N running through 1 to 65,535, each followed by a letter:
                           no decoder is kept for a code page the codec does not know
  many_paragraphs.doc      200,000 paragraphs of a sentence in GBK (\\ansicpg936, \\'hh) and in \\u
                           with its fallback: 31 MB of a sound document, for the rate of the reading

Needs only Python's standard library and /usr/bin/time. Each line of `bench` gives, for each build,
the processor time (user + system) and the peak resident memory of `office_extract --find
zzzneedle` (the search's reading: the text a piece at a time), and what `office_extract --text`
tells of the document (its loss, or why it is unreadable).
"""
import os
import subprocess
import sys


def nested_groups(scale):
    n = 1_000_000 * scale
    return b"{\\rtf1 before " + b"{" * n + b"inside" + b"}" * n + b" after}"


def unclosed_groups(scale):
    return b"{\\rtf1\\ansi " + b"{\\b word\\par " * (1_000_000 * scale)


def long_control_word(scale):
    return b"{\\rtf1 before \\" + b"x" * ((1 << 20) * scale) + b" after}"


def huge_bin(scale):
    return b"{\\rtf1 before\\par \\bin9999999999 " + bytes(range(256)) * (4096 * scale) + b"}} after}"


def many_font_tables(scale):
    n = 50_000 * scale
    return (b"{\\rtf1\\ansi " + b"".join(b"{\\fonttbl{\\f%d\\fcharset204 F;}}\\f%d \\'c0\\par " % (k, k)
                                          for k in range(n)) + b"}")


def many_code_pages(scale):
    n = 250_000 * scale
    return b"{\\rtf1 " + b"".join(b"\\ansicpg%d \\'e0\\par " % (1 + k % 65535) for k in range(n)) + b"}"


def many_paragraphs(scale):
    gbk = "".join("\\'%02x" % b for b in "中文关键词测试".encode("gbk")).encode()
    uni = "".join("\\u%d\\'3f" % ord(c) for c in "统一码文本").encode()
    line = b"\\pard\\plain\\f0 The quick brown fox " + gbk + b" " + uni + b"\\par\r\n"
    head = b"{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\r\n"
    return head + line * (200_000 * scale) + b"}"


INPUTS = {
    "nested_groups.doc": nested_groups,
    "unclosed_groups.wps": unclosed_groups,
    "long_control_word.doc": long_control_word,
    "huge_bin.doc": huge_bin,
    "many_font_tables.doc": many_font_tables,
    "many_code_pages.doc": many_code_pages,
    "many_paragraphs.doc": many_paragraphs,
}


def make(out, scale):
    os.makedirs(out, exist_ok=True)
    for name, maker in INPUTS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(maker(scale))


def run(binary, path):
    """Processor seconds and peak KB of the search's reading (--find, the text a piece at a time),
    and what --text tells of the document (its loss, or why it is unreadable)."""
    tool = os.path.join(binary, "office", "office_extract")
    r = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", tool, "--find", "zzzneedle", path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
    user, system, peak = r.stderr.decode("utf-8", "replace").strip().splitlines()[-1].split()
    t = subprocess.run([tool, "--text", path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
    told = [line.split("\t")[-1] for line in t.stderr.decode("utf-8", "replace").splitlines()
            if not line.startswith("documents ")]
    return float(user) + float(system), int(peak), " / ".join(told)


def bench(out, bins):
    for name in INPUTS:
        path = os.path.join(out, name)
        row = [name, "%.1f MB" % (os.path.getsize(path) / 1e6)]
        for binary in reversed(bins):  # the build before first, as the table reads
            best = min((run(binary, path) for _ in range(3)), key=lambda r: r[0])
            row += ["%.3f s" % best[0], "%.1f MB" % (best[1] / 1024), best[2]]
        print(" | ".join(row))


def main():
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "make":
        scale = int(args[args.index("--scale") + 1]) if "--scale" in args else 1
        make(args[1], scale)
    elif len(args) in (3, 4) and args[0] == "bench":
        bench(args[1], args[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
