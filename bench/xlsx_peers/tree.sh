#!/usr/bin/env bash
# A tree of 2,000 workbooks of 5,000 cells each (1,000 packages, 1,000 legacy workbooks; made once
# by make_tree.py) searched for "needlework" (in 20 of them) by search_tree, against openpyxl's
# read-only mode over the packages plus xlrd 1.2 over the legacy workbooks, one process each
# (find_tree.py): whole processes, median of RUNS (default 3), peak memory. Prints the goal's ratio.
# Needs a release build (ninja search_tree), python3-xlsxwriter, python3-openpyxl, python3-xlrd and
# LibreOffice.
#   tree.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
source "$(dirname "$0")/peers.sh"
OURS=$(cd "$1" && pwd)/bench
WORK=${2:-/tmp/kws-tree-peers}
[ -d "$WORK/tree" ] || /usr/bin/python3 "$PEERS_DIR/make_tree.py" "$WORK/tree"
echo "tree: $WORK/tree ($(ls "$WORK/tree" | wc -l) files, $(du -sm "$WORK/tree" | cut -f1) MB)"
echo "machine: $(nproc) cores; load:$(uptime | sed 's/.*load average://')"
RUNS=${RUNS:-3}
measure "ours: search_tree" "$OURS/search_tree" "$WORK/tree" "*.xlsx,*.xls" needlework
measure "openpyxl read-only (.xlsx)" /usr/bin/python3 "$PEERS_DIR/find_tree.py" openpyxl "$WORK/tree" needlework
measure "xlrd 1.2 (.xls)" /usr/bin/python3 "$PEERS_DIR/find_tree.py" xlrd "$WORK/tree" needlework
peers=$(awk -v a="${SECS[openpyxl read-only (.xlsx)]}" -v b="${SECS[xlrd 1.2 (.xls)]}" 'BEGIN { print a + b }')
echo
goal "tree: (openpyxl + xlrd) / search_tree" "$peers" "${SECS[ours: search_tree]}" ">=" 20
