#!/usr/bin/env bash
# A/B of the element pool: the same runs of two Release builds side by side, A with element objects
# from the small-object pool (the default) and B from the heap one by one (-DKWS_ELEMENT_POOL=OFF),
# interleaved (A, B, A, B, ...) RUNS times each (default 7); prints the median time and peak memory
# of each, B's over A's (a time ratio over 1 is what the pool saves), and the machine's load.
#
# The runs: xls_dump (a whole load, drawings included) and search_tree (the search's load, drawings
# and pivot tables left out) over the inputs where element objects are made by the hundred
# thousand: hostile.py's legacy_picture_records (1,000,000 picture records, as many placed as the
# drawing budget lets in) and two_drawings (two drawings of a package) at their 4n size, and the
# 1,000,000-cell package of ../xlsx_peers, whose cells the one-go cell read takes past the
# element objects.
#
#   ab.sh [BUILD_A [BUILD_B [WORK_DIR]]]
#
# BUILD_A and BUILD_B default to build-rel and build-rel-heap beside the sources; each is
# configured when it is not there (Release, tests off) and its two drivers are built.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
a_dir=${1:-$src/build-rel}
b_dir=${2:-$src/build-rel-heap}
work=${3:-/tmp/kws-pool-ab}
runs=${RUNS:-7}
jobs=${KWS_JOBS:-$(nproc)}

build() {  # build DIR POOL
  if [ ! -f "$1/build.ninja" ]; then
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
      launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$src" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKWS_BUILD_TESTS=OFF \
      -DKWS_ELEMENT_POOL="$2" "${launcher[@]}" >/dev/null
  fi
  cmake --build "$1" -j "$jobs" --target xls_dump search_tree >/dev/null
}
build "$a_dir" ON
build "$b_dir" OFF

mkdir -p "$work"
[ -d "$work/legacy_picture_records" ] ||
  /usr/bin/python3 "$src/bench/hostile/hostile.py" make "$work" legacy_picture_records two_drawings --size 4n
[ -f "$work/million/million.xlsx" ] ||
  { mkdir -p "$work/million" && /usr/bin/python3 "$src/bench/xlsx_peers/make_workbook.py" "$work/million/million.xlsx"; }

median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# run BUILD TOOL INPUT: "seconds peak-KiB" of one run (output dropped; a failed run ends the A/B).
run() {
  local bin=$1/bench/$2 report=$work/time.txt
  if [ "$2" = xls_dump ]; then
    /usr/bin/time -o "$report" -f '%e %M' "$bin" "$3" >/dev/null 2>&1
  else
    /usr/bin/time -o "$report" -f '%e %M' "$bin" "$(dirname "$3")" "*.xls,*.xlsx" needlework >/dev/null 2>&1
  fi
  tail -n 1 "$report"
}

echo "A (pool): $a_dir"
echo "B (heap): $b_dir"
echo "runs: $runs each, interleaved"
echo "load before:$(uptime | sed 's/.*load average://')"
printf '%-46s %9s %9s %7s %9s %9s %7s\n' run "A s" "B s" "B/A" "A MB" "B MB" "B/A"
for input in legacy_picture_records/picture_records.xls two_drawings/two_drawings.xlsx million/million.xlsx; do
  for tool in xls_dump search_tree; do
    ta="" tb="" ma="" mb=""
    for ((i = 0; i < runs; ++i)); do
      read -r t m < <(run "$a_dir" "$tool" "$work/$input")
      ta+="$t " ma+="$m "
      read -r t m < <(run "$b_dir" "$tool" "$work/$input")
      tb+="$t " mb+="$m "
    done
    label="$tool $(basename "$input")"
    [ "$tool" = search_tree ] && label="search_tree $(dirname "$input")/"
    awk -v n="$label" -v a="$(median $ta)" -v b="$(median $tb)" -v x="$(median $ma)" -v y="$(median $mb)" \
      'BEGIN { printf "%-46s %9.3f %9.3f %7.2f %9.1f %9.1f %7.2f\n", n, a, b, b / a, x / 1024, y / 1024, y / x }'
  done
done
echo "load after:$(uptime | sed 's/.*load average://')"
