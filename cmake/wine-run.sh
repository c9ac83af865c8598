#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cross build's emulator: runs one Windows test program under Wine, from the program's own
# folder as a Windows user would. Wine hands no QT_* variable from here to the program, so those
# are set inside cmd; a font folder is handed over as a Windows path. WINEPREFIX and DISPLAY
# come from whoever runs ctest (scripts/build-windows.sh).
set -euo pipefail
exe=$1
shift
winpath() { local path=$1; echo "Z:${path//\//\\}"; }
settings=""
for name in QT_QPA_PLATFORM QT_FORCE_STDERR_LOGGING QT_QPA_FONTDIR; do
  value=${!name:-}
  [ -n "$value" ] || continue
  [ "$name" = QT_QPA_FONTDIR ] && value=$(winpath "$value")
  settings+="set $name=$value&& "
done
cd "$(dirname "$exe")"
exec wine cmd /c "$settings$(basename "$exe")${*:+ $*}"
