#!/usr/bin/env bash
# The scripted smoke run of the windowed program as a test: passes only on its
# "SMOKE PASS: " line. Without a display it is skipped (77), except under
# CI=true, where a skip fails like any other outcome.
set -u
gui="$1"
here="$(cd "$(dirname "$0")" && pwd)"
# Under the address sanitizer: Mesa unloads its software driver when the window
# closes, and the driver's process-lifetime allocations then carry no library
# name a suppression could match. The program's own code is leak-checked by
# the unit and window tests; the smoke run checks everything else.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
# From an empty working folder of its own: data, guide and catalogue must be
# found from where the program lies, not from where it was started.
case "$gui" in /*) ;; *) gui="$PWD/$gui" ;; esac
work="$(mktemp -d "${TMPDIR:-/tmp}/velmok_smoke.XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
out="$(bash "$here/run_gui_test.sh" "$gui" --smoke 2>&1)"
code=$?
printf '%s\n' "$out"
if [ "$code" -eq 77 ]; then
  if [ "${CI:-}" = "true" ]; then
    echo "run_smoke: the smoke run was skipped; under CI=true that fails" >&2
    exit 1
  fi
  exit 77
fi
# The scripted run keeps the user's window layout as it was: it writes none.
if [ -e "$work/imgui.ini" ]; then
  echo "run_smoke: the smoke run wrote a layout file (imgui.ini)" >&2
  exit 1
fi
if [ "$code" -ne 0 ] || ! printf '%s\n' "$out" | grep -q "^SMOKE PASS: "; then
  echo "run_smoke: no SMOKE PASS line (exit $code)" >&2
  exit 1
fi
exit 0
