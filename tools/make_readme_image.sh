#!/usr/bin/env bash
# Remakes docs/images/main_window.png: the last stage of the window's scripted
# smoke run (every panel after an inertia pull of the LS3).
# Usage: bash tools/make_readme_image.sh [BUILD_DIR]   (default: build)
# Runs under xvfb-run when it is installed, else on $DISPLAY.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target velmok-gui velmok_seed_db -j 3 >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A configuration folder of its own, with the first-run walkthrough done, so
# the picture shows the windows rather than the tour or the user's settings.
mkdir -p "$work/config/VELMOK" "$work/shots"
printf '{\n  "tutorial_completed": true\n}\n' > "$work/config/VELMOK/onboarding_state.json"
cd "$root"  # the data folder is found as a user finds it
VELMOK_SMOKE_SHOTS="$work/shots" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    bash tools/run_gui_test.sh "$build/bin/velmok-gui" --smoke >"$work/smoke.log" 2>&1 || {
    cat "$work/smoke.log" >&2
    exit 1
}
grep -q "^SMOKE PASS: " "$work/smoke.log" || { cat "$work/smoke.log" >&2; exit 1; }
cp "$work/shots/smoke_12_done.png" docs/images/main_window.png
echo "docs/images/main_window.png remade from the smoke run's last stage"
