#!/usr/bin/env bash
# Installs what the build and the tests need (tools/debian-packages.txt, sections [run] and
# [test]), checks the formatting of the sources (tools/check-format.sh), builds with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-test/ with warnings as errors and runs
# every test through CTest. ccache speeds up the build when it is there.
#
# KWS_SKIP_FORMAT_CHECK=1 ./test.sh skips the format check.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure-packages.sh --test
if [ "${KWS_SKIP_FORMAT_CHECK:-0}" != 1 ]; then
  tools/check-format.sh
fi
if [ ! -f build-test/build.ninja ]; then
  extra=()
  if command -v ccache >/dev/null 2>&1; then
    extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  # lld links the many sanitizer-built test executables in a fraction of ld's time.
  if command -v ld.lld >/dev/null 2>&1; then
    extra+=(-DKWS_LINKER=lld)
  fi
  # -O1 and line tables only (-g1): a sanitizer's report still names file and line, and a cold
  # build takes about half the compile time of -O2 -g. The test sources themselves build at -O0.
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKWS_SANITIZE=ON -DKWS_WERROR=ON \
    -DKWS_TEST_CODE_FLAGS=-O0 \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "${extra[@]}"
fi
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-test
ctest --output-on-failure -j "$(nproc)" --timeout 600
