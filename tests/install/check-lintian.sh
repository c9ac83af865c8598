#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package from the build folder, as `cpack -G DEB` does for a release, and
# has lintian read it at its default profile: no error and no warning may remain; it depends
# on Qt's platform plugins for X11 and for Wayland.
#   check-lintian.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack made no package"
  exit 1
fi
debs=("$work"/zelmarin_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: cpack made no package"; exit 1; }
# Qt loads its platform plugins at run time, so no library pulls them in: without the one for
# the session's display system (X11 or Wayland) the window cannot open.
depends=$(dpkg-deb -f "${debs[0]}" Depends)
for plugin in qt6-qpa-plugins qt6-wayland; do
  if ! grep -qE "(^|, )$plugin( |,|$)" <<<"$depends"; then
    echo "FAIL: the package does not depend on $plugin (Depends: $depends)"
    exit 1
  fi
done
# Root runs it too (CI does); lintian only warns about that on its standard error.
report=$(lintian --fail-on error,warning "${debs[0]}" 2>&1)
rc=$?
grep -v 'running with root privileges' <<<"$report"
if [ "$rc" -ne 0 ] || grep -qE '^[EW]: ' <<<"$report"; then
  echo "FAIL: lintian finds errors or warnings in $(basename "${debs[0]}")"
  exit 1
fi
echo "lintian: $(basename "${debs[0]}") is clean"
