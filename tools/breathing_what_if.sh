#!/usr/bin/env bash
# Shows how the breathing model answers three what-ifs on the LS3 that a real engine
# would not answer the same way: a higher redline, a higher idle and a bigger bore,
# each on an edited copy of data/engines/ls3_stock.json, all over the same static band.
# The figures in docs/physics/limitations.md come from this script.
# Usage: tools/breathing_what_if.sh [BUILD_DIR]   (default: build)
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
DYNO="$BUILD/bin/velmok-dyno"
BASE="$ROOT/data/engines/ls3_stock.json"
[ -x "$DYNO" ] || { echo "breathing_what_if: $DYNO not built" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Same band for every copy, so only the engine changes.
START=1000
END=6600
PROBE=2000

# Writes an edited copy: $1 name, then sed expressions.
variant() {
    local name="$1"
    shift
    local out="$work/$name.json"
    cp "$BASE" "$out"
    for expr in "$@"; do
        local before
        before="$(cat "$out")"
        sed -i -E "$expr" "$out"
        if [ "$before" = "$(cat "$out")" ]; then
            echo "breathing_what_if: '$expr' changed nothing in $name" >&2
            exit 1
        fi
    done
}

bore="$(sed -n -E 's/.*"bore_mm": *([0-9.]+).*/\1/p' "$BASE" | head -1)"
displacement="$(sed -n -E 's/.*"displacement_L": *([0-9.]+).*/\1/p' "$BASE" | head -1)"
bigBore="$(awk -v b="$bore" 'BEGIN { printf "%.4f", b * 1.05 }')"
bigDisplacement="$(awk -v d="$displacement" 'BEGIN { printf "%.4f", d * 1.05 * 1.05 }')"

cp "$BASE" "$work/base.json"
variant redline_7600 's/"redline_rpm": *[0-9.]+/"redline_rpm": 7600/'
variant idle_1100 's/"idle_rpm": *[0-9.]+/"idle_rpm": 1100/'
variant bore_plus_5pct "s/\"bore_mm\": *[0-9.]+/\"bore_mm\": $bigBore/" \
    "s/\"displacement_L\": *[0-9.]+/\"displacement_L\": $bigDisplacement/"

# Prints: peak power kW, its rpm, peak torque N·m, its rpm, torque at $PROBE rpm.
figures() {
    "$DYNO" --test static --start-rpm "$START" --end-rpm "$END" --csv "$work/$1.csv" \
        "$work/$1.json" >/dev/null 2>&1 || { echo "breathing_what_if: $1 failed" >&2; exit 1; }
    awk -F, -v probe="$PROBE" '
        /^#/ || NR == 1 { next }
        { rpm = $2 + 0; t = $5 + 0; p = $6 / 1000
          if (p > pp) { pp = p; pr = rpm }
          if (t > tt) { tt = t; tr = rpm }
          if (rpm == probe) at = t }
        END { printf "%.2f %.0f %.2f %.0f %.2f\n", pp, pr, tt, tr, at }' "$work/$1.csv"
}

read -r P0 PR0 T0 TR0 A0 <<<"$(figures base)"
printf 'LS3 static calculation %s-%s rpm (%s)\n' "$START" "$END" "${BASE#"$ROOT"/}"
printf '%-16s %20s %22s %20s\n' "copy" "peak power" "peak torque" "torque at $PROBE rpm"
printf '%-16s %9.1f kW @ %4s %11.1f N·m @ %4s %14.1f N·m\n' base "$P0" "$PR0" "$T0" "$TR0" "$A0"
for name in redline_7600 idle_1100 bore_plus_5pct; do
    read -r P PR T TR A <<<"$(figures "$name")"
    awk -v n="$name" -v p="$P" -v pr="$PR" -v t="$T" -v tr="$TR" -v a="$A" \
        -v p0="$P0" -v t0="$T0" -v a0="$A0" 'BEGIN {
        printf "%-16s %9.1f kW @ %4s %+5.1f %% %5.1f N·m @ %4s %+5.1f %% %8.1f N·m %+5.1f %%\n",
               n, p, pr, 100 * (p / p0 - 1), t, tr, 100 * (t / t0 - 1), a, 100 * (a / a0 - 1) }'
done
