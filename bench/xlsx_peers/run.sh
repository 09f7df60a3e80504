#!/usr/bin/env bash
# Loads and searches a workbook of 1,000,000 cells (100,000 rows by 10 columns, half shared strings,
# half numbers; made by make_workbook.py with xlsxwriter) for a keyword held only by its last
# string cell, timed as whole processes in one run with peak memory (median of RUNS, default 5):
#   ours        xls_find (load + the workbook search); search_tree over a folder holding the file
#   npm xlsx    the npm package "xlsx", installed by this script into WORK/npm (find_npm_xlsx.js)
#   openpyxl    read-only mode, every value as text (find_openpyxl.py)
#   unzip -p    inflating every part of the package, nothing else
# and the start of a process: search_tree over an empty folder against unzip -p of a one-file zip,
# run alternately STARTS times (default 21). Prints each goal's ratio ("GOAL" lines).
# Needs a release build (cmake -DCMAKE_BUILD_TYPE=Release; ninja xls_find search_tree), Debian's
# python3-xlsxwriter, python3-openpyxl, zip, unzip, nodejs and npm.
#   run.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
source "$(dirname "$0")/peers.sh"
prepare "$PEERS_DIR/make_workbook.py" million.xlsx "$@"
measure_ours_and_npm "*.xlsx"
measure "openpyxl read-only" /usr/bin/python3 "$PEERS_DIR/find_openpyxl.py" "$BOOK" needlework
measure "unzip -p (inflate only)" sh -c "unzip -p '$BOOK' > /dev/null"
mkdir -p "$WORK/empty" "$WORK/one"
[ -f "$WORK/one/one.zip" ] || (cd "$WORK/one" && printf 'x\n' > one.txt && zip -q one.zip one.txt)
measure_start "start: search_tree, empty folder" "$OURS/search_tree" "$WORK/empty" "*.xlsx" needlework -- \
  "start: unzip -p, one-file zip" unzip -p "$WORK/one/one.zip"
echo
compare "openpyxl read-only" "ours: xls_find"
compare "npm xlsx" "ours: xls_find"
compare "ours: xls_find" "unzip -p (inflate only)"
echo
goal "xlsx: search_tree / unzip -p" "${SECS[ours: search_tree]}" "${SECS[unzip -p (inflate only)]}" "<=" 1.0
goal "xlsx: openpyxl read-only / search_tree" "${SECS[openpyxl read-only]}" "${SECS[ours: search_tree]}" ">=" 30
goal "xlsx: npm xlsx / search_tree" "${SECS[npm xlsx]}" "${SECS[ours: search_tree]}" ">=" 30
goal_memory "xlsx: search_tree peak memory below openpyxl's" "${PEAK[ours: search_tree]}" "${PEAK[openpyxl read-only]}"
goal "start: search_tree empty folder / unzip -p one file" "${SECS[start: search_tree, empty folder]}" \
  "${SECS[start: unzip -p, one-file zip]}" "<=" 2.0
