#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS
# (default 60) from its seed corpus. Any crash or sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
SECONDS_EACH="${FUZZ_SECONDS:-60}"

# Line tables only: a crash report keeps its files and lines.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld" \
  -DVELMOK_BUILD_FUZZ=ON -DVELMOK_BUILD_TESTS=OFF -DVELMOK_BUILD_BENCH=OFF >/dev/null
# Only the fuzz targets: the window and the programs are built by the other stages.
targets=()
for src in fuzz/*_fuzz.cpp; do targets+=(--target "$(basename "$src" .cpp)"); done
cmake --build build-fuzz -j "$JOBS" "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The targets run side by side: each runs for its own time limit, so the stage
# takes one limit rather than one per target, on however many cores there are.
names=()
pids=()
works=()
for exe in build-fuzz/bin/*_fuzz; do
  [ -x "$exe" ] || continue
  name="$(basename "$exe" _fuzz)"
  work="$(mktemp -d)"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/"; fi
  echo "== fuzzing $name for ${SECONDS_EACH}s"
  "$exe" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/${name}-" -print_final_stats=0 "$work" \
      > "build-fuzz/${name}.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
  works+=("$work")
done

status=0
for i in "${!pids[@]}"; do
  name="${names[$i]}"
  if ! wait "${pids[$i]}"; then
    echo "fuzz target $name failed:"; tail -60 "build-fuzz/${name}.log"; status=1
  else
    echo "$name: $(grep -E "^(#[0-9]+\s+DONE|Done )" "build-fuzz/${name}.log" | tail -1 || true)"
  fi
  rm -rf "${works[$i]}"
done
exit $status
