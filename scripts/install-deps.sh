#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian 12 package that the build, the tests, the benchmarks and the program need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
  qt6-qpa-plugins qt6-wayland libgl-dev libxkbcommon-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev openssl
  clang libclang-rt-dev
  xvfb xauth x11-apps imagemagick poppler-utils fonts-dejavu-core
  desktop-file-utils appstream shared-mime-info librsvg2-bin groff-base dpkg-dev file mmdebstrap
  bash-completion libzxcvbn-dev diceware
  libxcb1-dev openbox xdotool xclip pcmanfm trayer x11-utils dbus at-spi2-core weston wl-clipboard
  e2fsprogs util-linux
)

# ---- The web page (preset web): Emscripten, GoogleTest's sources for the core's tests as
# WebAssembly, and the browsers its test drives. Node comes with emscripten when none is there. ----
packages+=(emscripten googletest chromium firefox-esr)
if ! command -v node >/dev/null 2>&1; then packages+=(nodejs npm); fi

# Release packages: lintian and hardening-check (devscripts, 4 MB beside lintian's own
# dependencies) check the Debian package; diffoscope explains a build that is not reproducible.
packages+=(lintian devscripts diffoscope-minimal)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -ne 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---- The web page's browser test: puppeteer-core as the lock file pins it, and never a
# browser of its own (the test drives Debian's chromium). ----
web_tests="$(dirname "$0")/../tests/web"
if ! cmp -s "$web_tests/package-lock.json" "$web_tests/node_modules/.installed-lock.json" 2>/dev/null; then
  (cd "$web_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null &&
   cp package-lock.json node_modules/.installed-lock.json)
fi
