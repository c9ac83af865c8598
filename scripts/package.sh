#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package as it is handed out: the `package` preset's build (Debian's
# hardening flags, no build path in the binaries), every date in the package set to the last
# commit's, the installed layout, lintian and hardening-check tests run on it, and SHA256SUMS
# written beside it, for the package and for the web page it carries (handed out on its own too). Two runs of one commit give the same bytes (scripts/check-reproducible.sh).
#   scripts/package.sh [BUILD_DIR]   (default build/package; prints the package's path last)
# ZELMARIN_PACKAGE_CHECKS=0 builds the programs and the package only, without tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
# cpack writes the package's parts with the umask's modes, and they go into it as they are.
umask 022

# rcc and cpack both read it: the resources' and the package's file times.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH QT_QPA_PLATFORM=offscreen

# The web page first: the package ships it, and it is handed out beside the package.
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)" >/dev/null

checks=${ZELMARIN_PACKAGE_CHECKS:-1}
tests=ON
[ "$checks" = 1 ] || tests=OFF
cmake --preset package -B "$build" -DBUILD_TESTING=$tests >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/zelmarin_*.deb "$build/SHA256SUMS"
(cd "$build" && cpack -G DEB >/dev/null)
if [ "$checks" = 1 ]; then
  ctest --test-dir "$build" -R '^install\.' --output-on-failure
fi
debs=("$build"/zelmarin_*.deb)
[ -f "${debs[0]}" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
dpkg-deb --contents "${debs[0]}" | grep -q '/usr/share/zelmarin/zelmarin-web.html$' ||
  { echo "package.sh: the package holds no web page" >&2; exit 1; }
cp build/web/zelmarin-web.html "$build/"
(cd "$build" && sha256sum -- "$(basename "${debs[0]}")" zelmarin-web.html >SHA256SUMS)
cat "$build/SHA256SUMS"
echo "${debs[0]}"
