#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package and installs it into a fresh Debian 12 root the way a user would,
# with `apt-get install ./zelmarin_*.deb`: every dependency must come from Debian's archive, both
# programs must start, and the launcher, the icons and the .zlm file type must be where the
# desktop looks, with the desktop's own caches updated by dpkg's triggers.
# Needs root and Debian's package archive; CI does not run it.
#   scripts/check-deb.sh [BUILD_DIR]   (default build/deb, the `package` preset; KEEP_ROOT=1 keeps the root)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "check-deb.sh: needs root (it builds a Debian root with mmdebstrap)" >&2
  exit 2
fi
scripts/install-deps.sh
build=${1:-build/deb}

echo "== building the package in $build (scripts/package.sh)"
log=$(mktemp /tmp/zelmarin-package.XXXXXX)
scripts/package.sh "$build" >"$log" 2>&1 || { tail -n 40 "$log"; rm -f "$log"; exit 1; }
deb=$(tail -n1 "$log")
rm -f "$log"
[ -f "$deb" ] || { echo "check-deb.sh: no package made" >&2; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends Maintainer | sed 's/^/   /'

root=$(mktemp -d /tmp/zelmarin-deb-root.XXXXXX)
checks=$(mktemp /tmp/zelmarin-deb-checks.XXXXXX)
cleanup() {
  rm -f "$checks"
  if [ "${KEEP_ROOT:-0}" = 1 ]; then echo "the root stays in $root"; else rm -rf "$root"; fi
}
trap cleanup EXIT

# What runs inside the fresh root once the package is installed. Anything that fails ends
# mmdebstrap, and with it this script, with an error.
cat >"$checks" <<'CHECKS'
set -eu
version=$1
id=io.zelmarin.Zelmarin
fail() { echo "FAIL: $*"; exit 1; }
echo "== inside the fresh root"

out=$(zelmarin-cli --version)
echo "   zelmarin-cli --version: $out"
[ "$out" = "zelmarin-cli $version" ] || fail "zelmarin-cli --version said '$out'"
out=$(zelmarin --version)
echo "   zelmarin --version: $out"
[ "$out" = "zelmarin $version" ] || fail "zelmarin --version said '$out'"

# The window program starts (its Qt plugins load) and runs until it is stopped.
rc=0
env QT_QPA_PLATFORM=offscreen HOME=/root TMPDIR=/tmp timeout 5 zelmarin >/tmp/zelmarin.log 2>&1 || rc=$?
[ "$rc" -eq 124 ] || { cat /tmp/zelmarin.log; fail "zelmarin ended with $rc instead of running"; }
echo "   zelmarin ran headless until stopped"

for path in \
  /usr/share/applications/$id.desktop \
  /usr/share/icons/hicolor/scalable/apps/$id.svg \
  /usr/share/icons/hicolor/48x48/apps/$id.png \
  /usr/share/metainfo/$id.metainfo.xml \
  /usr/share/mime/packages/$id.xml \
  /usr/share/man/man1/zelmarin.1.gz \
  /usr/share/zelmarin/zelmarin.html \
  /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so; do
  [ -f "$path" ] || fail "$path is missing"
  echo "   present: $path"
done

# dpkg's triggers have told the desktop: the MIME database knows *.zlm, the desktop database
# names our launcher for it, and the icon cache holds our icon.
grep -q ':application/x-zelmarin:\*\.zlm$' /usr/share/mime/globs2 || fail "*.zlm is not in the MIME database"
echo "   MIME database: $(grep 'application/x-zelmarin' /usr/share/mime/globs2)"
grep -q "^application/x-zelmarin=.*$id.desktop" /usr/share/applications/mimeinfo.cache \
  || fail "the desktop database does not offer the launcher for .zlm files"
echo "   desktop database: $(grep '^application/x-zelmarin=' /usr/share/applications/mimeinfo.cache)"
default=$(XDG_DATA_DIRS=/usr/share xdg-mime query default application/x-zelmarin)
[ "$default" = "$id.desktop" ] || fail "xdg-mime names '$default' for .zlm files"
echo "   xdg-mime query default application/x-zelmarin: $default"
[ -f /usr/share/icons/hicolor/icon-theme.cache ] && [ /usr/share/icons/hicolor/icon-theme.cache -nt "/usr/share/icons/hicolor/scalable/apps/$id.svg" ] \
  || fail "the hicolor icon cache was not updated"
grep -q "$id" /usr/share/icons/hicolor/icon-theme.cache || fail "the icon cache lacks $id"
echo "   hicolor icon cache holds $id"
echo "== all checks passed in the fresh Debian 12 root"
CHECKS

echo "== making a fresh Debian 12 root in $root and installing $(basename "$deb") there"
# The desktop's database tools come first, as on a desktop, so that installing the package
# fires their triggers. mmdebstrap's apt leaves recommended packages out; a desktop's does not.
mmdebstrap --variant=apt --quiet \
  --include=desktop-file-utils,shared-mime-info,hicolor-icon-theme,gtk-update-icon-cache \
  --customize-hook="copy-in '$deb' '$checks' /tmp" \
  --customize-hook="chroot \"\$1\" sh -c 'cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o APT::Install-Recommends=true ./$(basename "$deb")'" \
  --customize-hook="chroot \"\$1\" sh /tmp/$(basename "$checks") '$version'" \
  bookworm "$root"
