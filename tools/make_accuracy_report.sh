#!/usr/bin/env bash
# Remakes docs/validation/accuracy.generated.md from the current code and data.
# Commit changes to the simulation first: the file records the last commit
# that changed the simulation's sources or data.
# Usage: bash tools/make_accuracy_report.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cd "$root"
cmake --build "$build" --target velmok-accuracy-report -j 3 >/dev/null
inputs=(src/core src/dyno src/systems src/forced_induction src/exhaust src/utils src/app
        data/engines data/examples data/validation data/fuels data/maps)
commit="$(git log -1 --format=%h -- "${inputs[@]}" 2>/dev/null || true)"
[ -n "$commit" ] || commit="(not recorded)"
if [ -n "$(git status --porcelain -- "${inputs[@]}" 2>/dev/null)" ]; then
    commit="$commit + uncommitted changes"
fi
mkdir -p docs/validation
"$build/bin/velmok-accuracy-report" --commit "$commit" --write docs/validation/accuracy.generated.md
