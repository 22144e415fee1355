#!/usr/bin/env bash
# Runs a program that opens a real window: under xvfb-run (Mesa's software
# OpenGL) when it is installed, else on the current display. Exit 77 tells CTest
# the test was skipped for want of a display; under CI=true that is a failure.
set -u
if command -v xvfb-run >/dev/null 2>&1; then
  export LIBGL_ALWAYS_SOFTWARE=1
  # Start the free-number search at a random display: tests run in parallel,
  # and two searches from the same number can share one server that the first
  # to finish takes down. -noreset: by default the server resets when its last
  # client leaves and refuses connections meanwhile, so a test program's next
  # window could find no display.
  exec xvfb-run -a -n "$((100 + RANDOM % 800))" -s "-screen 0 1920x1080x24 -noreset" "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
echo "run_gui_test: no display and no xvfb-run; skipping $1" >&2
if [ "${CI:-}" = "true" ]; then
  echo "run_gui_test: CI=true, a skipped window test fails the run" >&2
  exit 1
fi
exit 77
