#!/usr/bin/env bash
# Installs VELMOK's build and test dependencies from Debian's packages.
# Shared by the README's two set-up commands and by CI.
set -euo pipefail

PACKAGES=(
  cmake g++ pkg-config make
  libsqlite3-dev nlohmann-json3-dev
  libglfw3-dev libgl-dev libimgui-dev libstb-dev fonts-dejavu-core
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev lld
  xvfb xauth libgl1-mesa-dri
  xdg-utils  # xdg-open: Help > Documentation hands the guide to the desktop
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install_deps: all packages present"
  exit 0
fi

echo "install_deps: installing ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
