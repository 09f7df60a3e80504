#!/usr/bin/env bash
# The window's fixed cost and its cost per file, measured apart, against search_tree's, for two
# builds side by side (the code before a change and after it):
#
#   bench/window/fixed_per_file.sh BEFORE AFTER
#     BEFORE, AFTER  build folders holding bench/window_run and bench/search_tree
#
# Trees as compare_search_tree.sh makes them (make_trees.py, under TREES, default
# /tmp/kws-window-bench): an empty folder, 20,000 text files with 20 hits and 20,000 text files
# with 20,000 hits. Each tree is run RUNS rounds (default 5); a round runs search_tree and
# window_run of BEFORE and then of AFTER, one after the other, so that a change in the machine's
# load falls on both builds alike, each pinned to one processor (PIN, default "taskset -c 7"). Of
# each program the least processor time (user + system, to the microsecond) is kept, and the peak
# memory of that run.
# Printed per tree and build: search_tree's and the window's processor time and their ratio; for
# the trees of files the part per file, (tree - empty folder) / files in microseconds, and its
# ratio; the empty folder's time is each program's fixed part (for the window Qt's start-up and
# shut-down); run-cpu is the window thread's own processor time from the click until it is idle
# (window_run's "run-cpu"), the least of the runs, and beside it the ratio per file taken from it:
# (search_tree's part per file + the window thread's, run-cpu less the empty folder's, per file) /
# search_tree's part per file. The window's worker runs search_tree's code, so that this ratio
# tells the window's own part per file with the noise of one program's difference, not of two. Offscreen unless QT_QPA_PLATFORM says otherwise: under X and a window manager run it
# as  tests/app/under_openbox.sh 1280x720 bench/window/fixed_per_file.sh BEFORE AFTER.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -eq 2 ] || { echo "usage: $0 BEFORE AFTER" >&2; exit 2; }
builds=("$(cd "$1" && pwd)" "$(cd "$2" && pwd)")
names=(before after)
trees="${TREES:-/tmp/kws-window-bench}"
runs="${RUNS:-5}"
read -r -a pin <<<"${PIN:-taskset -c 7}"
for b in "${builds[@]}"; do
  for exe in window_run search_tree; do
    [ -x "$b/bench/$exe" ] || { echo "no $b/bench/$exe" >&2; exit 1; }
  done
done
# shellcheck source=bench/window/trees.sh
source "$here/trees.sh"
make_tree text-20 text "$trees/text-20" 20000 20
make_tree text-20000 text "$trees/text-20000" 20000 20000
mkdir -p "$trees/empty"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# One run: "cpu rss" (seconds, KiB), from the rusage the kernel gives the parent (to the
# microsecond, where /usr/bin/time prints hundredths).
once() {
  /usr/bin/python3 -c '
import os, sys
out = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
pid = os.posix_spawnp(sys.argv[2], sys.argv[2:], os.environ,
                      file_actions=[(os.POSIX_SPAWN_DUP2, out, 1), (os.POSIX_SPAWN_DUP2, out, 2)])
_, _, r = os.wait4(pid, 0)
print("%.4f %d" % (r.ru_utime + r.ru_stime, r.ru_maxrss))' "$work/out" "${pin[@]}" "$@"
}

declare -A best rss runcpu
measure_tree() {
  local tree="$1"
  "${builds[1]}/bench/search_tree" "$trees/$tree" "*.txt" needle42 >/dev/null  # the page cache
  for _ in $(seq "$runs"); do
    for i in 0 1; do
      for exe in search_tree window_run; do
        local key="$tree/${names[$i]}/$exe" c m
        read -r c m < <(once "${builds[$i]}/bench/$exe" "$trees/$tree" "*.txt" needle42)
        if [ -z "${best[$key]:-}" ] || awk "BEGIN{exit !($c < ${best[$key]})}"; then
          best[$key]=$c
          rss[$key]=$m
        fi
        # The window thread's own processor time from the click until idle, least of the runs.
        local rc; rc=$(awk '/^run-cpu /{print $2}' "$work/out")
        if [ -n "$rc" ] && { [ -z "${runcpu[$key]:-}" ] || awk "BEGIN{exit !($rc < ${runcpu[$key]})}"; }; then
          runcpu[$key]=$rc
        fi
      done
    done
  done
}

echo "platform $QT_QPA_PLATFORM, ${pin[*]:-unpinned}, least of $runs runs each, builds run in turn"
for tree in empty text-20 text-20000; do measure_tree "$tree"; done
printf '%-11s %-6s | %11s %8s %6s | %15s %10s %6s | %7s %6s | %s\n' tree build search_tree window ratio \
  "per file: st us" "window us" ratio run-cpu ratio "peak KiB st, window"
for tree in empty text-20 text-20000; do
  for name in "${names[@]}"; do
    st=${best[$tree/$name/search_tree]} wn=${best[$tree/$name/window_run]}
    st0=${best[empty/$name/search_tree]} wn0=${best[empty/$name/window_run]}
    ratio=$(awk "BEGIN{ if ($st > 0) printf \"%.2f\", $wn / $st; else print \"-\" }")
    rc=${runcpu[$tree/$name/window_run]:-0} rc0=${runcpu[empty/$name/window_run]:-0}
    if [ "$tree" = empty ]; then
      per="- - - -"
    else
      per=$(awk "BEGIN{ s = ($st - $st0) / 20000 * 1e6; w = ($wn - $wn0) / 20000 * 1e6;
                        t = ($rc - $rc0) / 20000 * 1e6;
                        printf \"%.2f %.2f %s %s\", s, w, (s > 0 ? sprintf(\"%.2f\", w / s) : \"-\"),
                               (s > 0 ? sprintf(\"%.2f\", (s + t) / s) : \"-\") }")
    fi
    read -r ps pw pr pt <<<"$per"
    printf '%-11s %-6s | %11s %8s %6s | %15s %10s %6s | %7s %6s | %s, %s\n' "$tree" "$name" "$st" "$wn" "$ratio" \
      "$ps" "$pw" "$pr" "${runcpu[$tree/$name/window_run]:--}" "$pt" "${rss[$tree/$name/search_tree]}" \
      "${rss[$tree/$name/window_run]}"
  done
done
