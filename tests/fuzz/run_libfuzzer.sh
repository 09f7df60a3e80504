#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (KWS_FUZZ_BUILD names another folder)
# and runs one of them over its seeds:
#   tests/fuzz/run_libfuzzer.sh TARGET [RUNS] [libFuzzer options...]
#   tests/fuzz/run_libfuzzer.sh --build-only
# TARGET is xml, workbook, word or pdf_count; RUNS the number of inputs (default 100000; -1 runs until
# stopped, with -max_total_time=S for a timed campaign). The seed of the mutations is
# KWS_FUZZ_SEED (default 1), so that a run of a count is the same run again. New corpus entries go
# to build-fuzz/fuzz-work/TARGET, findings (crash-*, leak-*, timeout-*, oom-*) to
# build-fuzz/fuzz-findings/TARGET/. Needs clang and its runtime (Debian: clang, libclang-rt-14-dev).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KWS_FUZZ_BUILD:-$root/build-fuzz}
target=${1:?"usage: $0 xml|workbook|word|pdf_count [RUNS] [libFuzzer options...] | --build-only"}
shift
if ! command -v clang++ >/dev/null 2>&1; then
  echo "run_libfuzzer.sh: needs clang and libclang-rt-14-dev (apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi
if [ ! -f "$build/build.ninja" ]; then
  extra=()
  if command -v ccache >/dev/null 2>&1; then
    extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  if command -v ld.lld >/dev/null 2>&1; then
    extra+=(-DKWS_LINKER=lld)
  fi
  # -O1 with line tables and the asserts kept; the element pool off, so that AddressSanitizer
  # sees every element object as a heap block of its own. Warnings are errors, as in the test
  # build: clang's warnings are not all GCC's.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DKWS_WERROR=ON \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" -DKWS_FUZZ=ON -DKWS_BUILD_TESTS=OFF -DKWS_BUILD_BENCH=OFF \
    -DKWS_ELEMENT_POOL=OFF "${extra[@]}"
fi
cmake --build "$build" -j "${KWS_JOBS:-$(nproc)}" --target xml_fuzz workbook_fuzz word_fuzz pdf_count_fuzz
[ "$target" = --build-only ] && exit 0
case "$target" in
  xml | pdf_count) max_len=65536 ;;
  workbook | word) max_len=262144 ;;
  *) echo "run_libfuzzer.sh: no target $target (xml, workbook, word, pdf_count)" >&2; exit 2 ;;
esac
runs=100000
if [ $# -gt 0 ] && [[ "$1" =~ ^-?[0-9]+$ ]]; then
  runs=$1
  shift
fi
work=$build/fuzz-work/$target
findings=$build/fuzz-findings/$target
mkdir -p "$work" "$findings"
exec "$build/tests/fuzz/${target}_fuzz" -runs="$runs" -seed="${KWS_FUZZ_SEED:-1}" -max_len="$max_len" \
  -timeout=30 -rss_limit_mb=2560 -artifact_prefix="$findings/" -print_final_stats=1 "$@" \
  "$work" "$build/tests/fuzz/corpus/$target"
