#!/usr/bin/env bash
# Installs what the build and the tests need (tools/debian-packages.txt, sections [run] and
# [test]), builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-test/ and runs
# every test through CTest. ccache speeds up the build when it is there.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-packages.sh --test
if [ ! -f build-test/build.ninja ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKWS_SANITIZE=ON "${launcher[@]}"
fi
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-test
ctest --output-on-failure -j "$(nproc)" --timeout 600
