#!/usr/bin/env bash
# Prints, for each shipped engine, where its brake sweep (1000 rpm to the redline)
# warns of knock at the spark retard limit, with the octane its file gives. The list in
# docs/physics/limitations.md is this script's output (a test compares the two).
# Usage: tools/knock_limit_spans.sh [BUILD_DIR]   (default: build)
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
DYNO="$BUILD/bin/velmok-dyno"
[ -x "$DYNO" ] || { echo "knock_limit_spans: $DYNO not built" >&2; exit 1; }

for config in "$ROOT"/data/engines/*.json "$ROOT"/data/examples/*.json; do
    summary="$("$DYNO" --test brake "$config" 2>/dev/null)" || { echo "knock_limit_spans: $config failed" >&2; exit 1; }
    ron="$(sed -n -E 's/.*"octane_ron": *([0-9.]+).*/\1/p' "$config" | head -1)"
    ron="${ron:+ (RON $ron)}"
    span="$(printf '%s\n' "$summary" | sed -n -E 's/.*Knock at the spark retard limit ([^:]*):.*/\1/p')"
    printf -- '- `%s`%s: %s\n' "${config#"$ROOT"/}" "$ron" "${span:-none}"
done
