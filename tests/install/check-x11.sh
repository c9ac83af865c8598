#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# On a real X server (run under xvfb-run): the installed window program, started as the
# launcher starts it, shows the program's icon to the window manager and carries the window
# class the launcher names, so the taskbar ties its window to the launcher and its icon.
#   xvfb-run -a check-x11.sh ROOT
set -uo pipefail
root=$1
prefix=$root/usr
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
mkdir -p "$XDG_CONFIG_HOME" "$TMPDIR" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

"$prefix/bin/zelmarin" >"$work/log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^Zelmarin$' | head -1)
if [ -z "$window" ]; then
  fail "no window titled Zelmarin appeared"
  cat "$work/log"
  exit 1
fi

class=$(xprop -id "$window" WM_CLASS)
wanted=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/io.zelmarin.Zelmarin.desktop")
[ -n "$wanted" ] || fail "the launcher names no StartupWMClass"
case "$class" in
  *"\"$wanted\""*) ;;
  *) fail "WM_CLASS is $class, the launcher's StartupWMClass is '$wanted'" ;;
esac
# The icon goes to the window manager as _NET_WM_ICON: width, height, then ARGB pixels.
icon=$(xprop -id "$window" -notype 32c _NET_WM_ICON | head -c 200)
case "$icon" in
  "_NET_WM_ICON = "[1-9]*) ;;
  *) fail "the window gives no icon: '$icon'" ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "window $window: $class, with an icon"
