#!/usr/bin/env bash
# Remakes docs/validation/accuracy.generated.md from the current code and data.
# The file names a fingerprint of the simulation's sources and data, which
# the test velmok_accuracy_file_current checks with the figures.
# Usage: bash tools/make_accuracy_report.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cd "$root"
cmake --build "$build" --target velmok-accuracy-report -j 3 >/dev/null
mkdir -p docs/validation
"$build/bin/velmok-accuracy-report" --write docs/validation/accuracy.generated.md
