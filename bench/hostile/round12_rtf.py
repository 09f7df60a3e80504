#!/usr/bin/python3
"""RTF documents read as a stream: what a reading holds does not grow with the file, and the faults
of the first reader's tokenizer. Each input under a .doc or .docx name (Word opens RTF whatever the
name says, and so does the search), measured through office_extract, the search's reading.

    round12_rtf.py make OUT [--scale 1|4]        write the inputs into OUT
    round12_rtf.py bench OUT BIN [BIN_BEFORE]    each input in OUT through BIN/office/office_extract
                                                 (and a build before beside), best of three
    round12_rtf.py sizes OUT BIN [BIN_BEFORE]    the peak of one document at 10 MB, 100 MB and 1 GiB,
                                                 of picture data and sparse

The inputs (n; 4n with --scale 4), each with the keyword zzzneedle after what it tries:
  sparse_gib.docx         a sparse file of 1 GiB (4 GiB) that begins "{\\rtf1" and ends with the
                          keyword: was read whole into memory before its first byte was looked at
  pictures.doc            10 pictures of 5 MB (20 MB) of hex data each, a word between them: 50 MB
                          (200 MB), as a real document with pictures
  bin_eleven_digits.doc   \\bin00001048576 (a count of 11 digits) and 1 MiB (4 MiB) of data that
                          begins with the word zzzdecoy and holds braces: the count was ignored as
                          too long a number and the data read as text, its braces closing the
                          document
  bin_past_the_end.doc    \\bin12345678901 and 1 MiB (4 MiB) of such data to the end: the rest of the
                          file is its data, told (no keyword after it: the file ends in its data)
  deep_bin.doc            4,100 groups nested, the innermost holding \\bin data of 1 MiB (4 MiB) full
                          of closing braces: the group past the bound was passed by counting braces,
                          those of the data closed the document and the keyword after it was lost
  u13_paragraphs.doc      200,000 (800,000) paragraphs each ended by \\u13: a CR was kept as text, not
                          a break

Needs only Python's standard library and /usr/bin/time. `bench` gives for each build the processor
time (user + system) and peak resident memory of `office_extract --find zzzneedle` (the search's
reading, a piece of text at a time), whether it found the keyword (and zzzdecoy, which no input
holds as text), the lines of `office_extract --text` (a break a line) and what it tells.
"""
import os
import subprocess
import sys

KEY = b" zzzneedle}"


def sparse(path, size):
    with open(path, "wb") as f:
        f.write(b"{\\rtf1\\ansi before ")
        f.truncate(size - len(KEY))
        f.seek(size - len(KEY))
        f.write(KEY)


def pictures(path, size):
    """Pictures of hex data, `size` bytes in all, a word between them."""
    line = b"0123456789abcdef" * 8 + b"\r\n"
    each = size // 10
    with open(path, "wb") as f:
        f.write(b"{\\rtf1\\ansi before\\par ")
        for k in range(10):
            f.write(b"{\\pict\\pngblip\\picw100\\pich100 ")
            f.write(line * (each // len(line)))
            f.write(b"}word%d\\par " % k)
        f.write(KEY)


def data(size):
    """Binary data with braces, backslashes and a word that is no text."""
    piece = b"zzzdecoy \x00\xff{\\b}}}{\\par " * 16
    return (piece * (size // len(piece) + 1))[:size]


def bin_eleven_digits(path, scale):
    n = (1 << 20) * scale
    with open(path, "wb") as f:
        f.write(b"{\\rtf1\\ansi before \\bin%011d " % n + data(n) + KEY)


def bin_past_the_end(path, scale):
    with open(path, "wb") as f:
        f.write(b"{\\rtf1\\ansi before\\par \\bin12345678901 " + data((1 << 20) * scale))


def deep_bin(path, scale):
    n = (1 << 20) * scale
    with open(path, "wb") as f:
        f.write(b"{\\rtf1\\ansi before " + b"{" * 4100 + b"\\bin%d " % n + b"}" * n + b"}" * 4100 + KEY)


def u13_paragraphs(path, scale):
    with open(path, "wb") as f:
        f.write(b"{\\rtf1\\ansi " + b"one paragraph ended by a CR\\u13?\r\n" * (200_000 * scale) + KEY)


INPUTS = {
    "sparse_gib.docx": lambda path, scale: sparse(path, (1 << 30) * scale),
    "pictures.doc": lambda path, scale: pictures(path, 50_000_000 * scale),
    "bin_eleven_digits.doc": bin_eleven_digits,
    "bin_past_the_end.doc": bin_past_the_end,
    "deep_bin.doc": deep_bin,
    "u13_paragraphs.doc": u13_paragraphs,
}

SIZES = [("pictures_10mb.doc", pictures, 10_000_000), ("pictures_100mb.doc", pictures, 100_000_000),
         ("pictures_1gib.doc", pictures, 1 << 30), ("sparse_10mb.doc", sparse, 10_000_000),
         ("sparse_100mb.doc", sparse, 100_000_000), ("sparse_1gib.doc", sparse, 1 << 30)]


def make(out, scale):
    os.makedirs(out, exist_ok=True)
    for name, maker in INPUTS.items():
        maker(os.path.join(out, name), scale)


def timed(tool, args):
    r = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", tool] + args, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=600)
    lines = r.stderr.decode("utf-8", "replace").strip().splitlines()
    user, system, peak = lines[-1].split()
    hits = [line for line in lines if line.startswith("documents ")]
    return float(user) + float(system), int(peak), hits[-1].split()[3] if hits else "?"


def run(binary, path):
    """Processor seconds, peak KB and hits of --find zzzneedle; hits of zzzdecoy; the lines of
    --text and what it tells (its loss, or why the document is unreadable)."""
    tool = os.path.join(binary, "office", "office_extract")
    seconds, peak, found = timed(tool, ["--find", "zzzneedle", path])
    decoy = timed(tool, ["--find", "zzzdecoy", path])[2]
    t = subprocess.run([tool, "--text", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    told = [line.split("\t")[-1] for line in t.stderr.decode("utf-8", "replace").splitlines()
            if not line.startswith("documents ")]
    return seconds, peak, found, decoy, t.stdout.count(b"\n"), " / ".join(told)


def bench(out, bins):
    for name in INPUTS:
        path = os.path.join(out, name)
        row = [name, "%.1f MB" % (os.path.getsize(path) / 1e6)]
        for binary in reversed(bins):  # the build before first, as the table reads
            best = min((run(binary, path) for _ in range(3)), key=lambda r: r[0])
            row += ["%.2f s" % best[0], "%.1f MB" % (best[1] / 1024), "found %s" % best[2],
                    "decoy %s" % best[3], "%d lines" % best[4], best[5] or "nothing told"]
        print(" | ".join(row), flush=True)


def sizes(out, bins):
    os.makedirs(out, exist_ok=True)
    for name, maker, size in SIZES:
        path = os.path.join(out, name)
        maker(path, size)
        row = [name, "%.1f MB" % (os.path.getsize(path) / 1e6)]
        for binary in reversed(bins):
            tool = os.path.join(binary, "office", "office_extract")
            best = min((timed(tool, ["--find", "zzzneedle", path]) for _ in range(3)), key=lambda r: r[0])
            row += ["%.2f s" % best[0], "%.1f MB" % (best[1] / 1024), "found %s" % best[2]]
        print(" | ".join(row), flush=True)
        os.remove(path)


def main():
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "make":
        scale = int(args[args.index("--scale") + 1]) if "--scale" in args else 1
        make(args[1], scale)
    elif len(args) in (3, 4) and args[0] in ("bench", "sizes"):
        (bench if args[0] == "bench" else sizes)(args[1], args[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
