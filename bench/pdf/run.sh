#!/usr/bin/env bash
# The PDF benchmark: search_tree over broken and real PDFs (make_pdfs.sh), side by side with the
# build before (when given) and with pdftotext reading the same files (a process each, the way a
# script reads a tree with it), in the C locale (no UTF-8 character type) and in C.UTF-8.
# Prints, per round, processor seconds (user + system), wall seconds and peak resident MB, and the
# openat and getdents64 calls of one search (strace -c, when strace is there).
#   run.sh BUILD [BEFORE_BUILD [DIR]]       BUILD: a Release build with bench/search_tree
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ours=$1/bench/search_tree
before=${2:+$2/bench/search_tree}
dir=${3:-/tmp/kws-pdf-bench}
[ -d "$dir/real" ] || "$here/make_pdfs.sh" "$dir"
rounds=${ROUNDS:-3}
nb=$(find "$dir/broken" -name '*.pdf' | wc -l)
nr=$(find "$dir/real" -name '*.pdf' | wc -l)

measure() {  # label, command...: the best of $rounds by processor seconds, and the largest peak
  local label=$1; shift
  local best="" bestwall="" peak=0
  for _ in $(seq 1 "$rounds"); do
    /usr/bin/time -f "%U %S %e %M" -o /tmp/kws-pdf-bench-time "$@" > /tmp/kws-pdf-bench-out 2> /tmp/kws-pdf-bench-err
    read -r user sys wall kb < /tmp/kws-pdf-bench-time
    cpu=$(echo "$user + $sys" | bc)
    if [ -z "$best" ] || [ "$(echo "$cpu < $best" | bc)" = 1 ]; then best=$cpu; bestwall=$wall; fi
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  printf '%-58s %7.2f cpu s %7.2f s %5d MB  stderr %d lines  %s\n' "$label" "$best" "$bestwall" \
    $((peak / 1024)) "$(wc -l < /tmp/kws-pdf-bench-err)" "$(grep '^hits' /tmp/kws-pdf-bench-out || true)"
}

calls() {  # label, command...: openat and getdents64 calls of one run
  command -v strace > /dev/null || return 0
  local label=$1; shift
  strace -f -c -e trace=openat,getdents64 -o /tmp/kws-pdf-bench-strace "$@" > /dev/null 2>&1 || true
  printf '%-58s openat %s  getdents64 %s\n' "$label" \
    "$(awk '$NF == "openat" {print $4}' /tmp/kws-pdf-bench-strace)" \
    "$(awk '$NF == "getdents64" {print $4}' /tmp/kws-pdf-bench-strace)"
}

uptime
for locale in C C.UTF-8; do
  export LC_ALL=$locale
  for part in broken real; do
    n=$([ $part = broken ] && echo "$nb" || echo "$nr")
    measure "ours, $n $part PDFs, $locale" "$ours" "$dir/$part" '*.pdf' needlework
    [ -z "$before" ] || measure "before, $n $part PDFs, $locale" "$before" "$dir/$part" '*.pdf' needlework
    measure "pdftotext, $n $part PDFs, a process each, $locale" \
      bash -c 'for f in "$1"/*.pdf; do pdftotext -q "$f" - | grep -q needlework && echo "hit $f"; done; true' _ "$dir/$part"
  done
  measure "ours, all $((nb + nr)) PDFs, $locale" "$ours" "$dir" '*.pdf' needlework
  [ -z "$before" ] || measure "before, all $((nb + nr)) PDFs, $locale" "$before" "$dir" '*.pdf' needlework
done
unset LC_ALL
calls "ours, $nb broken PDFs" "$ours" "$dir/broken" '*.pdf' needlework
[ -z "$before" ] || calls "before, $nb broken PDFs" "$before" "$dir/broken" '*.pdf' needlework
