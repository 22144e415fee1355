#!/usr/bin/env bash
# Installs the dependencies, builds VELMOK and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"

bash tools/install_deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
if [ -x build/bin/velmok-dyno ]; then
  exec build/bin/velmok-dyno "${@:-data/engines/ls3_stock.json}"
else
  exec build/bin/velmok-version
fi
