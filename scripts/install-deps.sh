#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the game need.
# Calls apt-get only when something is missing, so a second run is quick.
set -euo pipefail

packages=(
  # toolchain
  g++ make cmake pkg-config clang libclang-rt-14-dev lld clang-format ccache
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # board model and engine
  zlib1g-dev uthash-dev
  # OpenGL ES 2.0: window (SDL2) and headless (EGL on Mesa's software renderer)
  libsdl2-dev libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0
  # images, property lists and text
  libpng-dev libjpeg62-turbo-dev libpugixml-dev libpango1.0-dev libcairo2-dev
  libfontconfig-dev libfreetype-dev fonts-dejavu-core fonts-wqy-microhei
  # Helvetica's metrics for the texts the screens place by Helvetica's widths
  fonts-liberation2
  # sound
  libopenal-dev libsndfile1-dev libmpg123-dev
  # the JACK library, for the root-run test's planted JACK database (a run
  # never uses the JACK output unless it is named)
  libjack-jackd2-0
  # window smoke tests
  xvfb xauth xdotool x11-utils imagemagick sox inotify-tools openbox
  # a second window manager for the window tests (STAR_WINDOW_BREAK_MANAGERS)
  icewm
  # a copy with a file capability in the root-run tests (setcap)
  libcap2-bin
  # crashing tests' backtraces (scripts/test.sh)
  gdb
  # where start-up memory goes (bench/app)
  heaptrack
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
