#!/usr/bin/env bash
# Times our readers against docx2txt (.docx) and catdoc (.doc) extracting the text of the same
# documents, and reports wall time and peak memory of each. Needs: LibreOffice (for the corpus),
# docx2txt and catdoc (apt-get install docx2txt catdoc), and a release build of office_extract,
# search_tree and make_word6 (the latter where the tests are built too).
#   run.sh BUILD_DIR [CORPUS_DIR [MIDSIZE_DIR [WORD6_DIR]]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ours=$1/bench/office/office_extract
corpus=${2:-/tmp/office-corpus}
[ -d "$corpus/doc" ] || "$here/make_corpus.sh" "$corpus" 1000
cd "$corpus"
measure() {  # label, command...: prints seconds and peak resident kilobytes
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o /tmp/office-bench-time "$@" > /tmp/office-bench-out 2>/dev/null
  read -r secs kb < /tmp/office-bench-time
  printf '%-52s %8.2f s %8d KB  %s %s\n' "$label" "$secs" "$kb" \
    "$(grep -c needlework /tmp/office-bench-out || true) lines with needlework" "$(grep '^hits' /tmp/office-bench-out || true)"
}
measure "ours: 1000 .docx, text, one process" "$ours" --text docx/*.docx
measure "ours: 1000 .docx, text, a process each" bash -c "for f in docx/*.docx; do \"$ours\" --text \"\$f\"; done"
measure "docx2txt: 1000 .docx, a process each" bash -c 'for f in docx/*.docx; do docx2txt "$f" -; done'
measure "ours: 1000 .doc, text, one process" "$ours" --text doc/*.doc
measure "ours: 1000 .doc, text, a process each" bash -c "for f in doc/*.doc; do \"$ours\" --text \"\$f\"; done"
measure "catdoc: 1000 .doc, one process" catdoc doc/*.doc
measure "catdoc: 1000 .doc, a process each" bash -c 'for f in doc/*.doc; do catdoc "$f"; done'
"$ours" --find needlework docx/*.docx doc/*.doc

# Mid-size round: 1,000 copies of ten documents of about 77 KB (LibreOffice's Word 97, many
# paragraphs, headings, bold and italic runs, lists, tables), searched in one process by the search
# itself (search_tree) and read by catdoc in one process, side by side, alternating, five rounds.
search=$1/bench/search_tree
mid=${3:-/tmp/office-midsize}
[ -d "$mid/doc" ] || "$here/make_midsize.py" "$mid" 1000 10
uptime
for round in 1 2 3 4 5; do
  measure "ours: 1000 mid-size .doc, search, round $round" "$search" "$mid/doc" '*.doc' needlework
  measure "catdoc: 1000 mid-size .doc, round $round" catdoc "$mid"/doc/*.doc
done

# Word 6.0/95 round: 1,000 Word 95 documents of about 3 KB of text in three code pages each
# (make_word6), searched in one process. Run with the builds to compare (the decoders kept per
# thread or opened per document: see README.md).
w6=${4:-/tmp/office-word6}
if [ -x "$1/bench/office/make_word6" ]; then
  [ -d "$w6" ] || "$1/bench/office/make_word6" "$w6" 1000
  for round in 1 2 3 4 5; do measure "ours: 1000 Word 95 .doc, search, round $round" "$search" "$w6" '*.doc' needlework; done
fi
