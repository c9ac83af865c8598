#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test program on a real X server of its own: Xvfb with the openbox window manager,
# so that drags, the clipboard and other programs' windows behave as on a desktop.
# With --wayland first, the test runs on the Wayland compositor weston instead, shown in a window
# of that X server: its seat takes the input the X server makes, and the test speaks Wayland.
# Exit code 77 (skipped) only on a developer machine without the tools; CI must have them.
set -uo pipefail

wayland=""
if [ "${1:-}" = "--wayland" ]; then wayland=1; shift; fi
test_program=$1
shift

tools=(xvfb-run Xvfb openbox xdotool xclip pcmanfm)
if [ -n "$wayland" ]; then tools=(xvfb-run Xvfb xdotool weston weston-debug wl-copy wl-paste); fi
missing=()
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "missing tools: ${missing[*]} (scripts/install-deps.sh installs them)"
  if [ -n "${CI:-}" ]; then exit 1; fi
  exit 77
fi

# Everything the desktop programs keep (settings, sockets, caches) goes to a folder of this run.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" \
  XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 GTK_A11Y=none

if [ -n "$wayland" ]; then
  # No panel, no launchers, no animation: nothing but the test's windows, placed at once. The
  # debug protocol lets the test read where the compositor put them (weston-debug scene-graph).
  cat >"$scratch/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
locking=false
animation=none
startup-animation=none
INI
  inner=$(cat <<'INNER'
weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 --socket=wayland-test \
  --config="$XDG_RUNTIME_DIR/../weston.ini" --debug --log="$XDG_RUNTIME_DIR/../weston.log" 2>/dev/null &
compositor=$!
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/wayland-test" ] && break
  sleep 0.1
done
# A path, not a name: the test points the runtime folder elsewhere for its own files.
WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/wayland-test" QT_QPA_PLATFORM=wayland "$@"
status=$?
[ $status -eq 0 ] || tail -n 20 "$XDG_RUNTIME_DIR/../weston.log"
kill "$compositor" 2>/dev/null
wait "$compositor" 2>/dev/null
exit $status
INNER
)
else
inner=$(cat <<'INNER'
openbox >/dev/null 2>&1 &
wm=$!
# The window manager owns the screen before any window is mapped.
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status
INNER
)
fi

runner=()
if command -v dbus-run-session >/dev/null 2>&1; then runner=(dbus-run-session --); fi
# A hard limit on top of the test's own bounded waits: a run never hangs CI.
timeout --kill-after=10 240 "${runner[@]}" xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" \
  bash -c "$inner" inner "$test_program" "$@"
