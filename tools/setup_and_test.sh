#!/usr/bin/env bash
# Installs the dependencies, builds VELMOK and runs every test: a normal build,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the run-control tests (the worker thread and the window's side of a run)
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
JOBS="${JOBS:-$(nproc)}"
# Line tables only (-g1): backtraces and sanitizer reports keep their files and
# lines, and the builds take about a quarter less time than with full -g.
# The sanitizer stages build with clang, faster than g++ builds them; the
# release stage keeps g++, the compiler the first set-up command builds the
# program with.
LINES_ONLY=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
# The sanitizer stages optimise the libraries lightly (-O1, as the sanitizers'
# own guides advise) and keep the tests' own code unoptimised: with fewer values
# kept in memory there is less to instrument, so both the build and the tests
# take about a quarter less time than at -O0. They link with lld.
SANITIZED=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1"
           -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld" -DVELMOK_BUILD_BENCH=OFF -DVELMOK_WERROR=ON)

bash tools/install_deps.sh

echo "== build (release with debug info)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOK_WERROR=ON "${LINES_ONLY[@]}" >/dev/null
cmake --build build -j "$JOBS"
echo "== tests"
ctest --test-dir build --output-on-failure -j "$JOBS"

echo "== build (address and undefined-behaviour sanitizers)"
CC=clang CXX=clang++ cmake -S . -B build-asan -DVELMOK_SANITIZE=ON "${SANITIZED[@]}" >/dev/null
cmake --build build-asan -j "$JOBS"
echo "== tests under sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The window tests load Mesa, GLX, X11 and GLFW, whose process-lifetime caches
# read as leaks; only those libraries' frames are suppressed.
export LSAN_OPTIONS="suppressions=$ROOT/tools/lsan_suppressions.txt:print_suppressions=0"
ctest --test-dir build-asan --output-on-failure -j "$JOBS"

echo "== build (thread sanitizer: run control)"
CC=clang CXX=clang++ cmake -S . -B build-tsan -DVELMOK_TSAN=ON "${SANITIZED[@]}" >/dev/null
cmake --build build-tsan -j "$JOBS" --target velmok_app_tests velmok_ui_main_window_tests
echo "== run-control tests under the thread sanitizer"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
(cd "$ROOT" && build-tsan/bin/velmok_app_tests \
   --gtest_filter='EndToEnd.PauseHoldsTheRunAndCancelEndsIt:EndToEnd.WorkerConsoleLineComesBeforeTheRunEnds')
(cd "$ROOT" && build-tsan/bin/velmok_ui_main_window_tests)

if [ -x tools/run_fuzz.sh ] || [ -f tools/run_fuzz.sh ]; then
  echo "== fuzzing"
  bash tools/run_fuzz.sh
fi
echo "All tests passed."
