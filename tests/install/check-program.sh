#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the window program as installed (ROOT from install-destdir.sh), headless: given a .zlm
# made by the installed zelmarin-cli, it must open ready to decrypt it, decrypt it with the
# password typed and Enter, and find its help file (probe.cpp does what the user does). Then the
# command lines it refuses, and --help/--version without a display.
#   check-program.sh ROOT PROBE VERSION DESKTOP_ID
set -uo pipefail
root=$1 probe=$2 version=$3 desktop_id=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
# Settings, temporary files and the runtime folder of this test only.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

# Runs the installed program with the probe on FILE; sets rc and keeps its output in $work/out.
probe_run() {
  local bin=$1
  shift
  env LD_PRELOAD="$probe" ZELMARIN_PROBE_PASSWORD="$password" ZELMARIN_PROBE_TEXT="$text" \
    ZELMARIN_PROBE_ATTACHMENT=notes.txt ZELMARIN_PROBE_HELP="$help" ZELMARIN_PROBE_DESKTOP_ID="$desktop_id" \
    timeout 120 "$bin" "$@" >"$work/out" 2>&1
  rc=$?
}

password='correct horse'
text='Meet at the harbour at noon.'
printf '%s' "$password" >"$work/password"
printf '%s' "$text" >"$work/message.txt"
printf 'list of things\n' >"$work/notes.txt"

for prefix in "$root/usr" "$root/local/usr/local"; do
  bin=$prefix/bin
  help=$prefix/share/zelmarin/zelmarin.html
  "$bin/zelmarin-cli" encrypt --password-file "$work/password" --message "$work/message.txt" \
    --attach "$work/notes.txt" --zlm --output "$work/message.zlm" || fail "$bin/zelmarin-cli encrypt failed"

  probe_run "$bin/zelmarin" "$work/message.zlm"
  if [ "$rc" -ne 0 ] || ! grep -q 'probe: the installed program decrypted the file and found its help' "$work/out"; then
    fail "$bin/zelmarin on a .zlm (exit $rc):"
    sed 's/^/    /' "$work/out"
  fi
  leftovers=$(find "$TMPDIR" -mindepth 1 | head -5)
  [ -z "$leftovers" ] || fail "$bin/zelmarin left files in the temporary folder: $leftovers"
done

# The probe tells a help file the program cannot find: without the installed one it must fail.
prefix=$root/local/usr/local
help=$prefix/share/zelmarin/zelmarin.html
mv "$help" "$help.away"
probe_run "$prefix/bin/zelmarin" "$work/message.zlm"
mv "$help.away" "$help"
if [ "$rc" -ne 1 ] || ! grep -q 'unexpected dialog: The Help file cannot be found!' "$work/out"; then
  fail "without its help file the program did not say so (exit $rc):"
  sed 's/^/    /' "$work/out"
fi

bin=$root/usr/bin
mkdir "$work/folder"
# Refused command lines: exit status 2, the reason on standard error, nothing on standard output.
while IFS='|' read -r reason args; do
  # shellcheck disable=SC2086
  (cd "$work" && "$bin/zelmarin" $args >"$work/stdout" 2>"$work/stderr")
  rc=$?
  if [ "$rc" -ne 2 ] || ! grep -qF "zelmarin: $reason" "$work/stderr" || [ -s "$work/stdout" ]; then
    fail "zelmarin $args: exit $rc, stderr '$(cat "$work/stderr")', stdout '$(cat "$work/stdout")'"
  fi
done <<'CASES'
unknown option '--open'|--open message.zlm
unknown option '-x'|-x
one file at a time: 2 were given|message.zlm notes.txt
'missing.zlm': no such file|missing.zlm
'folder': not a file|folder
CASES

# --help and --version need no display (none is set here) and go to standard output.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/zelmarin" --version 2>&1)
rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "zelmarin $version" ] || fail "zelmarin --version: exit $rc, '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/zelmarin" -h 2>&1)
rc=$?
[ "$rc" -eq 0 ] && [[ "$out" == "Usage: zelmarin [FILE.zlm]"* ]] || fail "zelmarin -h: exit $rc, '$out'"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the installed zelmarin decrypted a .zlm from its command line under both prefixes and found its help"
