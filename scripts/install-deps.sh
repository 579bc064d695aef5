#!/usr/bin/env bash
# Installs what the build, the tests and `make run` need. Safe to run again:
# only packages that are missing are fetched.
set -euo pipefail

PACKAGES=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev libqt6svg6 libqscintilla2-qt6-dev
  libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  gputils binutils
  libhidapi-dev
  gpsim gpsim-dev libglib2.0-dev
  dpkg-dev file desktop-file-utils lintian imagemagick
  xvfb xauth fonts-dejavu-core xdotool openbox
  clang libclang-rt-14-dev clang-format-14 python3
  g++-mingw-w64-x86-64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2; exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get update -qq >/tmp/velmar-apt.log 2>&1; then
  echo "install-deps: apt-get update failed; see /tmp/velmar-apt.log" >&2
  tail -n 20 /tmp/velmar-apt.log >&2; exit 1
fi
if ! $SUDO apt-get install -y -qq "${missing[@]}" >>/tmp/velmar-apt.log 2>&1; then
  echo "install-deps: could not install: ${missing[*]}" >&2
  tail -n 20 /tmp/velmar-apt.log >&2; exit 1
fi
