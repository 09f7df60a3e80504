#!/usr/bin/env bash
# Installs what the build and the tests need (tools/debian-packages.txt, sections [run] and
# [test]), checks the formatting of the sources (tools/check-format.sh), builds with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-test/ with warnings as errors and runs
# every test through CTest, builds the libFuzzer targets with clang into build-fuzz/, then builds
# the tests of the label thread with ThreadSanitizer into build-tsan/ and runs them. ccache speeds
# up the builds when it is there.
#
# KWS_SKIP_FORMAT_CHECK=1 ./test.sh skips the format check. KWS_JOBS=N ./test.sh runs N jobs at
# once in the format check, the builds and CTest (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")"
export KWS_JOBS="${KWS_JOBS:-$(nproc)}"
tools/ensure-packages.sh --test
if [ "${KWS_SKIP_FORMAT_CHECK:-0}" != 1 ]; then
  tools/check-format.sh
fi
extra=()
if command -v ccache >/dev/null 2>&1; then
  extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Paths below the checkout hashed as relative ones, and the build folder's own path left out,
  # so that a second clone of the same sources (CI's, a worktree's) compiles from the cache.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi
# lld links the many sanitizer-built test executables in a fraction of ld's time.
if command -v ld.lld >/dev/null 2>&1; then
  extra+=(-DKWS_LINKER=lld)
fi
# -O1 and line tables only (-g1): a sanitizer's report still names file and line, and a cold
# build takes about half the compile time of -O2 -g. The test sources themselves build at -O0.
flags=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKWS_WERROR=ON -DKWS_TEST_CODE_FLAGS=-O0
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
if [ ! -f build-test/build.ninja ]; then
  cmake -S . -B build-test -DKWS_SANITIZE=ON "${flags[@]}" "${extra[@]}"
fi
cmake --build build-test -j "$KWS_JOBS"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The three libFuzzer targets built with clang into build-fuzz/ (tests/fuzz/run_libfuzzer.sh: only
# they and the libraries they need, warnings as errors), so that a campaign's build keeps compiling
# between campaigns; the smoke runs of the suite run them. The build runs at a lower priority beside
# the suite, on the processors the suite's last and longest tests leave idle; its output is shown
# when it fails.
nice -n 10 tests/fuzz/run_libfuzzer.sh --build-only >build-fuzz.log 2>&1 &
fuzz_build=$!
suite=0
ctest --test-dir build-test --output-on-failure -j "$KWS_JOBS" --timeout 600 || suite=$?
if ! wait "$fuzz_build"; then
  cat build-fuzz.log
  echo "test.sh: the libFuzzer build with clang failed (build-fuzz.log)" >&2
  exit 1
fi
[ "$suite" = 0 ] || exit "$suite"

# The tests of every part that runs a thread of its own (label thread: the search worker, the
# inflate-ahead thread, the page buffers kept across threads, ...) once more under
# ThreadSanitizer, only their targets built, into build-tsan/.
if [ ! -f build-tsan/build.ninja ]; then
  cmake -S . -B build-tsan -DKWS_TSAN=ON -DKWS_BUILD_BENCH=OFF "${flags[@]}" "${extra[@]}"
fi
cmake --build build-tsan -j "$KWS_JOBS" --target kws_thread_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir build-tsan -L thread --output-on-failure -j "$KWS_JOBS" --timeout 600
