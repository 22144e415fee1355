#!/usr/bin/env bash
# The accuracy file's check names what its figures come from: in a scratch copy
# of the sources and data, a file it writes passes its check, and fails it once
# a source the figures depend on changes, though no figure moves.
# Usage: bash tools/check_accuracy_fingerprint.sh ACCURACY_REPORT_PROGRAM SOURCE_DIR
set -euo pipefail
tool="$1"
source_dir="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/src"
cp -r "$source_dir/data" "$scratch/data"
for d in core dyno systems forced_induction exhaust utils app; do
    cp -r "$source_dir/src/$d" "$scratch/src/$d"
done
cd "$scratch"
"$tool" --write report.md >/dev/null
"$tool" --check report.md >/dev/null || { echo "a file just written fails its own check"; exit 1; }
echo "// one more line" >> src/dyno/charge_air.hpp
if "$tool" --check report.md >/dev/null 2>err.txt; then
    echo "a changed source passes the check"
    exit 1
fi
grep -q "the figures have not moved" err.txt || { cat err.txt; exit 1; }
rm src/dyno/charge_air.hpp
if "$tool" --check report.md >/dev/null 2>&1; then
    echo "a removed source passes the check"
    exit 1
fi
echo "the accuracy file's check follows its sources"
