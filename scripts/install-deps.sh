#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian 12 package that the build, the tests, the benchmarks and the program need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
  qt6-qpa-plugins libgl-dev libxkbcommon-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev openssl
  clang libclang-rt-dev
  xvfb xauth x11-apps imagemagick poppler-utils fonts-dejavu-core
  desktop-file-utils appstream shared-mime-info librsvg2-bin groff-base dpkg-dev file mmdebstrap
  bash-completion
  libxcb1-dev openbox xdotool xclip pcmanfm trayer x11-utils dbus
  e2fsprogs util-linux
)

# Release packages: lintian and hardening-check (devscripts, 4 MB beside lintian's own
# dependencies) check the Debian package; diffoscope explains a build that is not reproducible.
packages+=(lintian devscripts diffoscope-minimal)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
