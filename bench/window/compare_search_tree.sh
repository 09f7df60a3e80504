#!/usr/bin/env bash
# The search window (driven offscreen by window_run) against search_tree over the same generated
# trees: same rows in the same order and same counters, time and peak memory of each.
#
# usage: bench/window/compare_search_tree.sh [BUILD]
#   BUILD  build folder holding bench/window_run and bench/search_tree (default build/; make them
#          with: cmake --build build --target window_run search_tree)
# Trees are made once under /tmp/kws-window-bench (20,000 text files with 20 hits; 20,000 text
# files with 20,000 hits; 4,000 workbooks, documents and PDFs) and reused. RUNS (default 3) runs of
# each; the best wall time is kept, with the peak memory of that run, and the least processor time
# (user + system) of the runs, also less each program's least over an empty folder (its fixed
# start-up and shut-down). PIN, when set, is a command put before each run (PIN="taskset -c 7"
# runs both programs on one processor of their own).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
trees="${TREES:-/tmp/kws-window-bench}"
runs="${RUNS:-3}"
read -r -a pin <<<"${PIN:-}"
for exe in window_run search_tree; do
  [ -x "$build/bench/$exe" ] || { echo "no $build/bench/$exe" >&2; exit 1; }
done
# shellcheck source=bench/window/trees.sh
source "$here/trees.sh"
make_tree text-20 text "$trees/text-20" 20000 20
make_tree text-20000 text "$trees/text-20000" 20000 20000
make_tree mixed mixed "$trees/mixed" "$here/../.."

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen

# Best of the runs: wall time (s), least processor time (s), peak memory (KiB) of the fastest run,
# the window's own run time (click to idle) when it prints one, and the least processor time of
# the window's thread over its run ("run-cpu").
measure() {
  local out="$1"; shift
  local best="" cpu="" rss="" inner="-" runcpu="-"
  for _ in $(seq "$runs"); do
    "${pin[@]}" /usr/bin/time -f "%e %U %S %M" -o "$work/t" "$@" >"$out" 2>"$work/err" || true
    read -r e u s m < <(tail -n 1 "$work/t")
    local c; c=$(awk "BEGIN{printf \"%.2f\", $u + $s}")
    if [ -z "$cpu" ] || awk "BEGIN{exit !($c < $cpu)}"; then cpu="$c"; fi
    local rc; rc=$(awk '/^run-cpu /{print $2}' "$work/err")
    if [ -n "$rc" ] && { [ "$runcpu" = - ] || awk "BEGIN{exit !($rc < $runcpu)}"; }; then runcpu="$rc"; fi
    if [ -z "$best" ] || awk "BEGIN{exit !($e < $best)}"; then
      best="$e"; rss="$m"
      inner=$(awk '/^run /{print $2}' "$work/err"); inner="${inner:--}"
    fi
  done
  echo "$best $cpu $rss $inner $runcpu"
}

# MASKS in the order of the window's type boxes, which is the order its run lists them in.
compare() {
  local name="$1" masks="$2" keywords="$3" tree="$trees/$1"
  "$build/bench/search_tree" "$tree" "$masks" "$keywords" >/dev/null  # warm the page cache for both
  read -r st_t st_c st_m _ < <(measure "$work/st.out" "$build/bench/search_tree" "$tree" "$masks" "$keywords")
  read -r wn_t wn_c wn_m wn_run wn_runcpu < <(measure "$work/wn.out" "$build/bench/window_run" "$tree" "$masks" "$keywords")
  # Rows: number, path and size in order (the time text is the locale's in the window).
  local same=yes
  for f in st wn; do cut -f1-3 "$work/$f.out" | grep -v '^searched\|^files\|^hits' >"$work/$f.rows" || true; done
  cmp -s "$work/st.rows" "$work/wn.rows" || same=NO
  for k in files searched hits; do
    [ "$(grep "^$k " "$work/st.out")" = "$(grep "^$k " "$work/wn.out")" ] || same=NO
  done
  printf '%s (%s): %s, %s, %s; same rows and counters: %s\n' "$name" "$masks" \
    "$(grep '^files ' "$work/st.out")" "$(grep '^searched ' "$work/st.out")" "$(grep '^hits ' "$work/st.out")" "$same"
  printf '    search_tree %6.2fs wall %6.2fs cpu %8s KiB | window %6.2fs wall (run %ss) %6.2fs cpu (run %ss) %8s KiB\n' \
    "$st_t" "$st_c" "$st_m" "$wn_t" "$wn_run" "$wn_c" "$wn_runcpu" "$wn_m"
  printf '    ratio window / search_tree: wall %s, run %s, cpu %s, peak memory %s\n' \
    "$(awk "BEGIN{ if ($st_t > 0) printf \"%.2f\", $wn_t / $st_t; else print \"-\" }")" \
    "$(awk "BEGIN{ if ($st_t > 0 && \"$wn_run\" != \"-\") printf \"%.2f\", $wn_run / $st_t; else print \"-\" }")" \
    "$(awk "BEGIN{ if ($st_c > 0) printf \"%.2f\", $wn_c / $st_c; else print \"-\" }")" \
    "$(awk "BEGIN{ printf \"%.2f\", $wn_m / $st_m }")"
  printf '    less the empty folder'"'"'s processor time: search_tree %.2fs, window %.2fs, ratio %s\n' \
    "$(awk "BEGIN{ print $st_c - $st0_c }")" "$(awk "BEGIN{ print $wn_c - $wn0_c }")" \
    "$(awk "BEGIN{ d = $st_c - $st0_c; if (d > 0) printf \"%.2f\", ($wn_c - $wn0_c) / d; else print \"-\" }")"
  [ "$same" = yes ]
}

echo "best of $runs runs each; wall: the whole process; run: the window from the start button's click until idle"
# The fixed cost: each program over an empty folder (for the window Qt's start-up and shut-down).
mkdir -p "$trees/empty"
read -r _ st0_c _ _ _ < <(measure "$work/st.out" "$build/bench/search_tree" "$trees/empty" "*.txt" "needle42")
read -r _ wn0_c _ _ _ < <(measure "$work/wn.out" "$build/bench/window_run" "$trees/empty" "*.txt" "needle42")
printf 'empty folder: search_tree %.2fs cpu, window %.2fs cpu\n' "$st0_c" "$wn0_c"
status=0
compare text-20 "*.txt" "needle42" || status=1
compare text-20000 "*.txt" "needle42" || status=1
compare mixed "*.doc,*.docx,*.xls,*.xlsx,*.pdf" "needle42" || status=1
exit $status
