#!/usr/bin/env bash
# Makes linearized.pdf: three pages of text, linearized ("fast web view") by Ghostscript's pdfwrite
# (apt-get install ghostscript). A linearized file begins with its first page and the objects it
# needs; its page tree lies near the end, so that a copy cut short keeps the first page's bytes
# but not the pages (tests/platform/pdfdoc_test.cpp, tests/app/findtext_test.cpp).
set -euo pipefail
cd "$(dirname "$0")"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cat > "$out/three.ps" <<'PS'
/Helvetica findfont 14 scalefont setfont
72 700 moveto (Alpha first page words 1234) show showpage
72 700 moveto (Bravo second page words 5678) show showpage
72 700 moveto (Charlie third page words 9012) show showpage
PS
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dFastWebView=true -sOutputFile="$out/linearized.pdf" "$out/three.ps" 2>/dev/null
cp "$out/linearized.pdf" .
