#!/usr/bin/env bash
# Writes the PDF benchmark's tree: BROKEN broken PDFs (one byte each, "x": poppler opens, says
# "May not be a PDF file" and gives up, as it does for the many PDFs cut to nothing on a real
# disk) and REAL real PDFs, written by LibreOffice from 30 small documents of one to three pages
# (English, German and Chinese text; one in ten holds the keyword "needlework"), each copied
# REAL/30 times.
#   make_pdfs.sh DIR [BROKEN [REAL]]      (default 3000 and 300)
set -euo pipefail
dir=$1
broken=${2:-3000}
real=${3:-300}
mkdir -p "$dir/broken" "$dir/real" "$dir/src"
for i in $(seq 1 "$broken"); do printf 'x' > "$dir/broken/b$i.pdf"; done
python3 - "$dir/src" <<'PY'
import sys, random
out = sys.argv[1]
rng = random.Random(7)
words = ("report quarter sales figure region market budget plan review office account "
         "Bericht Umsatz Quartal Gebiet Markt Haushalt Prüfung Konto").split()
cjk = "年度报告摘要市场销售预算计划审查办公账户区域数据分析结果"
for d in range(30):
    lines = []
    for p in range(rng.randint(40, 120)):
        if p % 3 == 2:
            lines.append("".join(rng.choice(cjk) for _ in range(rng.randint(10, 40))))
        else:
            lines.append(" ".join(rng.choice(words) for _ in range(rng.randint(8, 16))))
    if d % 10 == 0:
        lines.insert(len(lines) // 2, "the needlework of the quarter")
    with open(f"{out}/doc{d:02d}.txt", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
PY
(cd "$dir/src" && soffice --headless --convert-to pdf --outdir "$dir/src" ./*.txt > /dev/null 2>&1)
n=0
while [ "$n" -lt "$real" ]; do
  for f in "$dir"/src/*.pdf; do
    [ "$n" -lt "$real" ] || break
    cp "$f" "$dir/real/r$n.pdf"
    n=$((n + 1))
  done
done
