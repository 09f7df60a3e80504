#!/usr/bin/env bash
# A/B of a reading or search thread: the same benchmark run by two Release builds side by side, A
# with the thread and B without it, interleaved (A, B, A, B, ...) RUNS times each (default 21), each
# run timed by the shell's own clock; prints both medians, the thread's saving as a share of the
# whole search without it ((B - A) / B), and the machine's load before and after.
#
# The benchmarks are those of ../xlsx_peers and ../xls_peers: the package of 1,000,000 cells and
# the legacy workbook of 600,000 cells, searched by `xls_find` (load and workbook search) for the
# keyword only the last text cell holds. The workbooks are made once into WORK_DIR.
#
#   ab.sh BUILD_A BUILD_B [WORK_DIR]
#
# BUILD_A and BUILD_B are Release build folders (cmake -DCMAKE_BUILD_TYPE=Release -DKWS_BUILD_TESTS=OFF;
# ninja xls_find). A thread removed by a commit is measured with A built from the commit before it
# and B from the commit itself (git worktree add /tmp/with COMMIT^ and build there). ENV_A and
# ENV_B are put in front of A's and B's runs (e.g. ENV_B="KWS_X=1" for a build that reads a switch).
# A thread stays only where it saves at least 10% of the whole search.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
a=$(cd "$1" && pwd)/bench/xls_find
b=$(cd "$2" && pwd)/bench/xls_find
work=${3:-/tmp/kws-threads-ab}
runs=${RUNS:-21}
mkdir -p "$work"
[ -f "$work/million.xlsx" ] || /usr/bin/python3 "$here/../xlsx_peers/make_workbook.py" "$work/million.xlsx"
[ -f "$work/sixty.xls" ] || /usr/bin/python3 "$here/../xls_peers/make_workbook.py" "$work/sixty.xls"

median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# run_us ENV BINARY FILE: one run's wall time in microseconds (the output must say "found").
run_us() {
  local t0 t1 out
  t0=${EPOCHREALTIME/./}
  out=$(env ${1:+$1} "$2" "$3" needlework)
  t1=${EPOCHREALTIME/./}
  case $out in found*) ;; *) echo "no hit: $2 $3: $out" >&2; exit 1 ;; esac
  echo $((t1 - t0))
}

echo "A: $a ${ENV_A:-}"
echo "B: $b ${ENV_B:-}"
echo "load before:$(uptime | sed 's/.*load average://')"
printf '%-14s %12s %12s %9s\n' benchmark "A med ms" "B med ms" "saving"
for book in million.xlsx sixty.xls; do
  ta="" tb=""
  for ((i = 0; i < runs; ++i)); do
    ta+="$(run_us "${ENV_A:-}" "$a" "$work/$book") "
    tb+="$(run_us "${ENV_B:-}" "$b" "$work/$book") "
  done
  ma=$(median $ta) mb=$(median $tb)
  awk -v n="$book" -v a="$ma" -v b="$mb" 'BEGIN { printf "%-14s %12.2f %12.2f %8.1f%%\n", n, a / 1000, b / 1000, (b - a) / b * 100 }'
done
echo "load after:$(uptime | sed 's/.*load average://')"
