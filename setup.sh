#!/usr/bin/env bash
# Installs what Floebrawl needs on Debian (only what is missing), then configures and
# builds. Usage: ./setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 libegl-dev
  libopenal-dev libsndfile1-dev libstb-dev libtinyxml-dev libboost-dev
  zlib1g zlib1g-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core fonts-comfortaa
  libgtk-3-dev libgtest-dev libgmock-dev libbenchmark-dev
  fluidsynth fluid-soundfont-gm
  xvfb
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build=${1:-build}
shift || true
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja "$@" >/dev/null
elif [ $# -gt 0 ]; then
  cmake -S . -B "$build" "$@" >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
