#!/usr/bin/env bash
# A legacy workbook of 10,000 notes (made by make_notes.py: xlsxwriter, then LibreOffice Calc saving
# BIFF8, about 3.8 MB) loaded with every note printed, timed as whole processes in one run with
# peak memory: ours (xls_note_lines, which loads the workbook through the component, reading the
# drawing and binding each NOTE, and prints the comments as xls_dump does) and xlrd (notes_xlrd.py,
# formatting_info=True): peak memory of three runs each, then the median wall clock of RUNS_MS runs
# each. Needs a release build, python3-xlsxwriter, python3-xlrd and LibreOffice.
#   run.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../xlsx_peers/peers.sh"
OURS=$(cd "$1" && pwd)/bench
WORK=${2:-/tmp/kws-notes-peers}
BOOK=$WORK/notes.xls
mkdir -p "$WORK"
[ -f "$BOOK" ] || /usr/bin/python3 "$here/make_notes.py" "$BOOK"
echo "workbook: $BOOK ($(stat -c %s "$BOOK") bytes)"
"$OURS/xls_note_lines" "$BOOK" | sort > "$WORK/ours.txt"
/usr/bin/python3 "$here/notes_xlrd.py" "$BOOK" | sort > "$WORK/xlrd.txt"
echo "comment lines: ours $(wc -l < "$WORK/ours.txt"), xlrd $(wc -l < "$WORK/xlrd.txt")," \
     "differing $(comm -3 "$WORK/ours.txt" "$WORK/xlrd.txt" | wc -l)"
measure "ours: xls_note_lines" "$OURS/xls_note_lines" "$BOOK"
measure "xlrd" /usr/bin/python3 "$here/notes_xlrd.py" "$BOOK"
# Peak memory from those runs; their wall clock (hundredths of a second) is too coarse here.
awk -v o="${PEAK[ours: xls_note_lines]}" -v x="${PEAK[xlrd]}" \
  'BEGIN { printf "peak memory: ours %d KB, xlrd %d KB, xlrd / ours %.2f x\n", o, x, x / o }'

# The median wall clock of RUNS_MS runs (default 21) of each, in turn, in microseconds.
median_us() {
  local t0 t1 run
  for ((run = 0; run < ${RUNS_MS:-21}; ++run)); do
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
ours_us=$(median_us "$OURS/xls_note_lines" "$BOOK")
xlrd_us=$(median_us /usr/bin/python3 "$here/notes_xlrd.py" "$BOOK")
awk -v o="$ours_us" -v x="$xlrd_us" \
  'BEGIN { printf "median wall clock: ours %.1f ms, xlrd %.1f ms, xlrd / ours %.2f x\n", o / 1000, x / 1000, x / o }'
