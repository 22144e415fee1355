#!/usr/bin/env bash
# Installs the build into a scratch prefix inside the build folder and checks
# the installed copy from an empty working folder: velmok-dyno runs an example
# that names a fuel file beside it, and velmok-gui passes its smoke run (which
# needs the installed data, guide and catalogue). Exit 77 (no display) passes
# through from run_smoke.sh; under CI=true that is a failure there.
set -u
cmake_cmd="$1"
build="$2"
here="$(cd "$(dirname "$0")" && pwd)"
prefix="$(mktemp -d "$build/installed_smoke.XXXXXX")" || exit 1
work="$(mktemp -d "${TMPDIR:-/tmp}/velmok_installed.XXXXXX")" || exit 1
trap 'rm -rf "$prefix" "$work"' EXIT
if ! "$cmake_cmd" --install "$build" --prefix "$prefix" >/dev/null; then
  echo "run_installed_smoke: cmake --install into $prefix failed" >&2
  exit 1
fi
cd "$work" || exit 1
# Both paths relative to the scratch folder; the example's fuel file is found
# beside it.
example="$(realpath --relative-to=. "$prefix/share/velmok/data/examples/e85_fuel_file_inline4.json")"
dyno="$(realpath --relative-to=. "$prefix/bin/velmok-dyno")"
if ! "$dyno" --test static "$example" >dyno.out 2>dyno.err; then
  echo "run_installed_smoke: the installed velmok-dyno failed on a relative path:" >&2
  cat dyno.err >&2
  exit 1
fi
bash "$here/run_smoke.sh" "$prefix/bin/velmok-gui"
