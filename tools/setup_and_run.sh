#!/usr/bin/env bash
# Installs the dependencies, builds VELMOK and starts the windowed program.
# On a machine without a display it says so and shows the program working
# through its scripted smoke run in a virtual display instead.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"

bash tools/install_deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs and the demo catalogue they open: the tests and benchmarks
# are the test command's to build.
cmake --build build -j "$JOBS" --target velmok-gui velmok-dyno velmok_seed_db
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/velmok-gui "$@"
fi
echo "No display here: running velmok-gui's scripted smoke run in a virtual display (xvfb-run) instead."
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/bin/velmok-gui --smoke
