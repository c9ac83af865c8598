#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the release packages of the last commit twice, from two clones in folders of different
# names and depths, one after the other (so at different times) and under a different umask,
# time zone and locale, without the compiler cache, and compares them byte for byte. Where they
# differ, diffoscope (Debian package diffoscope-minimal) says how.
#   scripts/check-reproducible.sh [deb|windows|all]   (default deb; KEEP=1 keeps the folders)
# Exits 0 when every package came out the same twice.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-deb}
case $what in deb|windows|all) ;; *) echo "usage: $0 [deb|windows|all]" >&2; exit 2 ;; esac
repo=$PWD
commit=$(git rev-parse HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] \
  || echo "note: uncommitted changes are not built; this checks $commit"

work=$(mktemp -d /tmp/zelmarin-reproducible.XXXXXX)
cleanup() { if [ "${KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT
export CCACHE_DISABLE=1
# The Windows build looks for Qt beside the repository; the clones are elsewhere.
export ZELMARIN_QT_WINDOWS=${ZELMARIN_QT_WINDOWS:-$(ls -d "$repo"/../shared/windows/qt6.4.2-mingw64.tar.xz \
  "$repo"/../../shared/windows/qt6.4.2-mingw64.tar.xz 2>/dev/null | head -n1)}

# build <folder> <umask> <TZ> <locale>: one clone, its packages copied to <folder>/out.
build() {
  local src=$1/$2 out=$1/out
  git clone -q --no-local "$repo" "$src"
  git -C "$src" checkout -q "$commit"
  mkdir -p "$out"
  (
    umask "$3"
    export TZ=$4 LC_ALL=$5
    cd "$src"
    if [ "$what" != windows ]; then
      ZELMARIN_PACKAGE_CHECKS=0 scripts/package.sh build/package >"$1/deb.log" 2>&1 || { tail -n 40 "$1/deb.log"; exit 1; }
      cp build/package/zelmarin_*.deb "$out/"
    fi
    if [ "$what" != deb ]; then
      # The zip carries the web page, which the Linux side builds (package.sh has already).
      if [ ! -f build/web/zelmarin-web.html ]; then
        { cmake --preset web && cmake --build --preset web; } >"$1/web.log" 2>&1 || { tail -n 40 "$1/web.log"; exit 1; }
      fi
      ZELMARIN_WINDOWS_PACKAGE_ONLY=1 scripts/build-windows.sh >"$1/windows.log" 2>&1 \
        || { tail -n 40 "$1/windows.log"; exit 1; }
      cp build/windows/package/*.zip "$out/"
    fi
  )
}

echo "== first build ($work/a)"
build "$work/a" zelmarin 022 UTC C.UTF-8
echo "== second build ($work/second-build, another umask, time zone and locale)"
build "$work/second-build" somewhere/else/src 002 Pacific/Kiritimati C

status=0
for first in "$work"/a/out/*; do
  name=$(basename "$first")
  second=$work/second-build/out/$name
  if [ ! -f "$second" ]; then
    echo "DIFFERENT: $name was made only once"
    status=1
  elif cmp -s "$first" "$second"; then
    echo "same: $name $(sha256sum <"$first" | cut -d' ' -f1)"
  else
    echo "DIFFERENT: $name"
    if command -v diffoscope >/dev/null; then
      diffoscope --text - "$first" "$second" || true
    else
      echo "(install diffoscope-minimal to see why)"
    fi
    status=1
  fi
done
exit $status
