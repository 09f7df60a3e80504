#!/usr/bin/env bash
# Workbooks whose every text cell holds a different text, each cell carrying its own text (made by
# make_workbooks.py, see there), searched for a keyword that only the last text cell holds, timed
# as whole processes in one run with peak memory (median of RUNS, default 5; see
# ../xlsx_peers/peers.sh):
#   inline, n and 4n rows    search_tree against unzip -p; openpyxl's read-only mode at n
#   shared, n and 4n rows    the same texts through a shared-strings part (the control)
#   every other road         rich inline strings, t="str" cells, formula string results, comments,
#                            legacy LABEL records, legacy formula string results: search_tree at
#                            n and 4n rows (ROAD_ROWS, ROAD_ROWS x 4)
# Prints each goal's ratio ("GOAL" lines): inline at n no slower than unzip -p; 4n rows at most
# 4.6 times n on every road; peak memory at n no more than 159 MB (the hash of 65535 chains).
# The workbooks are made once under WORK_DIR (default /tmp/kws-unique-strings; about 1.5 GB).
# Needs a release build (cmake -DCMAKE_BUILD_TYPE=Release; ninja search_tree), unzip and Debian's
# python3-openpyxl.
#   run.sh BUILD_DIR [WORK_DIR]      ROWS (default 200000: 2,000,000 cells of 10 a row),
#                                    ROAD_ROWS (default 50000), OPENPYXL_RUNS (default 1)
set -euo pipefail
source "$(dirname "$0")/../xlsx_peers/peers.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
OURS=$(cd "$1" && pwd)/bench
WORK=${2:-/tmp/kws-unique-strings}
ROWS=${ROWS:-200000} ROAD_ROWS=${ROAD_ROWS:-50000}
mkdir -p "$WORK"

# book KIND ROWS: the folder holding the workbook (made when missing); legacy workbooks have 40
# cells a row, so their rows are a quarter.
book() {
  local ext=xlsx rows=$2
  [[ $1 == legacy_* ]] && ext=xls rows=$((rows / 4))
  local dir=$WORK/$1-$rows
  if [ ! -f "$dir/book.$ext" ]; then
    mkdir -p "$dir"
    /usr/bin/python3 "$HERE/make_workbooks.py" "$1" "$rows" "$dir/book.$ext.part"
    mv "$dir/book.$ext.part" "$dir/book.$ext"
  fi
  echo "$dir"
}

# ours LABEL KIND ROWS: search_tree over the workbook's folder.
ours() {
  local dir
  dir=$(book "$2" "$3")
  measure "$1" "$OURS/search_tree" "$dir" "*.xlsx,*.xls" needlework
}

echo "machine: $(nproc) cores; load:$(uptime | sed 's/.*load average://')"
N=$ROWS N4=$((ROWS * 4))
for size in $N $N4; do
  ours "inline $size rows: search_tree" inline $size
  dir=$(book inline $size)
  measure "inline $size rows: unzip -p" sh -c "unzip -p '$dir/book.xlsx' > /dev/null"
  ours "shared $size rows: search_tree" shared $size
done
RUNS=${OPENPYXL_RUNS:-1} PEAKRUNS=1 measure "inline $N rows: openpyxl read-only" \
  /usr/bin/python3 "$HERE/../xlsx_peers/find_openpyxl.py" "$(book inline $N)/book.xlsx" needlework
ROADS="rich_inline str formula comments legacy_label legacy_formula"
for road in $ROADS; do
  ours "$road $((ROAD_ROWS * 10)) cells: search_tree" "$road" "$ROAD_ROWS"
  ours "$road $((ROAD_ROWS * 40)) cells: search_tree" "$road" $((ROAD_ROWS * 4))
done
echo
compare "inline $N rows: openpyxl read-only" "inline $N rows: search_tree"
compare "inline $N rows: unzip -p" "inline $N rows: search_tree"
compare "inline $N rows: search_tree" "shared $N rows: search_tree"
echo
goal "inline, $N rows: search_tree / unzip -p" "${SECS[inline $N rows: search_tree]}" "${SECS[inline $N rows: unzip -p]}" "<=" 1.0
goal "inline: 4n / n rows" "${SECS[inline $N4 rows: search_tree]}" "${SECS[inline $N rows: search_tree]}" "<=" 4.6
goal "shared (control): 4n / n rows" "${SECS[shared $N4 rows: search_tree]}" "${SECS[shared $N rows: search_tree]}" "<=" 4.6
for road in $ROADS; do
  goal "$road: 4n / n cells" "${SECS[$road $((ROAD_ROWS * 40)) cells: search_tree]}" \
    "${SECS[$road $((ROAD_ROWS * 10)) cells: search_tree]}" "<=" 4.6
done
awk -v o="${PEAK[inline $N rows: search_tree]}" 'BEGIN {
  printf "GOAL %-52s %7.1f MB (<= 159 MB) %s\n", "inline, n rows: search_tree peak memory", o / 1024, o <= 159 * 1024 ? "met" : "NOT met" }'
