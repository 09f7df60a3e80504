#!/usr/bin/env bash
# Installs what building and running the window needs (only that: tools/debian-packages.txt,
# section [run]), builds the window and the command-line drivers (search_tree, xls_cells,
# xls_dump) into build/ and starts the search window. Arguments go to the window.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-packages.sh
if [ ! -f build/build.ninja ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKWS_BUILD_TESTS=OFF "${launcher[@]}"
fi
cmake --build build --target kwsearch search_tree xls_cells xls_dump
exec build/app/kwsearch "$@"
