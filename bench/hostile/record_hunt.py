#!/usr/bin/python3
"""Record repetition hunt over legacy workbooks: one record of a workbook stream (or a run of up
to five) repeated many times in place (at most 50,000 times and 8 MB), the result run through
xls_cells and xls_dump; a run that costs more than a second of processor time, or ends otherwise
than with success or a clean error, is kept and printed with the seed and case that made it.

    record_hunt.py hunt --bin BUILD/bench --out DIR --seed S --count N SAMPLE_DIR_OR_FILE...
    record_hunt.py repeat SOURCE.xls OUT.xls --type 0x85 [--run K] --times N [--nth I]

`hunt` draws its cases from a fixed seed, so `--seed S --count N` makes the same files again.
`repeat` makes one such file by hand: the I-th record of type TYPE (and the K-1 records behind
it) repeated N times, for scaling a find (10,000 / 20,000 / 40,000 tells linear from quadratic).
Needs olefile (Debian's python3-olefile); the compound-file writer is hostile.py's.
"""
import argparse
import glob
import os
import random
import resource
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile as h  # noqa: E402


def workbook_stream(path):
    import olefile
    try:
        o = olefile.OleFileIO(path)
        name = next((n for n in ("Workbook", "Book") if o.exists(n)), None)
        return o.openstream(name).read() if name else None
    except Exception:
        return None


def records(data):
    p, r = 0, []
    while p + 4 <= len(data):
        t, n = struct.unpack_from("<HH", data, p)
        r.append((p, 4 + n, t))
        p += 4 + n
    return r


def repeated(data, recs, k, k2, times=None):
    """The stream with records k..k2-1 repeated after themselves (`times` or as many as fit)."""
    a, b = recs[k][0], recs[k2 - 1][0] + recs[k2 - 1][1]
    piece = data[a:b]
    n = times or max(1, min(50000, (8 << 20) // max(1, len(piece))))
    return data[:b] + piece * n + data[b:], piece, n


def run(tool, path, timeout):
    t0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    try:
        rc = subprocess.run([tool, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        rc = "timeout"
    t1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    return rc, (t1.ru_utime - t0.ru_utime) + (t1.ru_stime - t0.ru_stime)


def hunt(args):
    files = []
    for s in args.samples:
        files += sorted(glob.glob(os.path.join(s, "**", "*.xls"), recursive=True)) if os.path.isdir(s) else [s]
    books = [(f, d) for f in files for d in [workbook_stream(f)] if d]
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    print(f"seed {args.seed}: {len(books)} books", flush=True)
    found = 0
    for i in range(args.count):
        src, data = rng.choice(books)
        recs = records(data)
        if len(recs) < 3:
            continue
        k = rng.randrange(1, len(recs) - 1)
        k2 = min(len(recs) - 1, k + rng.randrange(1, 6)) if rng.random() < 0.3 else k + 1
        mutated, piece, n = repeated(data, recs, k, k2)
        path = os.path.join(args.out, f"m{args.seed}.xls")
        try:
            h.compound(path, {"Workbook": mutated})
        except Exception:
            continue
        for tool in ("xls_cells", "xls_dump"):
            rc, cpu = run(os.path.join(args.bin, tool), path, args.timeout)
            if rc not in (0, 1) or cpu > args.limit:
                keep = os.path.join(args.out, f"seed{args.seed}-case{i}-{tool}.xls")
                shutil.copy(path, keep)
                types = [hex(t) for _, _, t in recs[k:k2]]
                print(f"seed {args.seed} case {i} {tool} rc={rc} cpu={cpu:.2f}s src={src} recs={types} "
                      f"len={len(piece)} x{n}", flush=True)
                found += 1
                break
    print(f"seed {args.seed} done {args.count}: {found} found", flush=True)


def repeat(args):
    data = workbook_stream(args.source)
    if data is None:
        sys.exit(f"{args.source}: no workbook stream")
    recs = records(data)
    at = [i for i, (_, _, t) in enumerate(recs) if t == args.type]
    if len(at) <= args.nth:
        sys.exit(f"{args.source}: no record {args.type:#x} #{args.nth}")
    k = at[args.nth]
    mutated, piece, n = repeated(data, recs, k, min(len(recs), k + args.run), args.times)
    h.compound(args.out, {"Workbook": mutated})
    print(f"{args.out}: {len(piece)} bytes x{n}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    a = sub.add_parser("hunt")
    a.add_argument("--bin", required=True, help="folder of xls_cells and xls_dump (a Release build's bench/)")
    a.add_argument("--out", required=True, help="folder for the files kept")
    a.add_argument("--seed", type=int, required=True)
    a.add_argument("--count", type=int, required=True)
    a.add_argument("--limit", type=float, default=1.0, help="processor seconds that make a find")
    a.add_argument("--timeout", type=float, default=20.0)
    a.add_argument("samples", nargs="+", help="legacy workbooks or folders of them")
    a.set_defaults(fn=hunt)
    r = sub.add_parser("repeat")
    r.add_argument("source")
    r.add_argument("out")
    r.add_argument("--type", type=lambda s: int(s, 0), required=True)
    r.add_argument("--nth", type=int, default=0)
    r.add_argument("--run", type=int, default=1)
    r.add_argument("--times", type=int, required=True)
    r.set_defaults(fn=repeat)
    args = p.parse_args()
    args.fn(args)


if __name__ == "__main__":
    main()
