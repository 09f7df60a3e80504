#!/usr/bin/env bash
# Stores LibreOffice's reading of the Word 6.0/95 documents that tests/office/word6codepages_test.cpp
# writes (Debian's LibreOffice: apt-get install libreoffice-writer-nogui): NAME.txt, UTF-8, for
# each NAME.doc. The test reads them where LibreOffice is not installed, and checks them against
# LibreOffice where it is.
#   make-expected.sh BUILD_DIR        BUILD_DIR holds tests/office/office_tests
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
KWS_WORD6_OUT="$tmp" "$1/tests/office/office_tests" \
  --gtest_filter='Word6CodePages.WriteDocumentsForTheStoredReading' >/dev/null
soffice -env:UserInstallation="file://$tmp/profile" --headless \
  --convert-to 'txt:Text (encoded):UTF8' --outdir "$tmp/out" "$tmp"/*.doc >/dev/null 2>&1
cp "$tmp"/out/*.txt "$here/"
