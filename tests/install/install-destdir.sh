#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into ROOT twice, as a package does (prefix /usr) and as a person building
# from source does (prefix /usr/local): ROOT/usr/... and ROOT/local/usr/local/...
set -euo pipefail
build=$1 root=$2
rm -rf "$root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
DESTDIR="$root/local" cmake --install "$build" --prefix /usr/local >/dev/null
echo "installed into $root (prefix /usr) and $root/local (prefix /usr/local)"
