#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs Debian's hardening-check on the installed programs: every protection it knows of
# (PIE, stack protector, fortified functions, RELRO, immediate binding, stack-clash and
# control-flow protection) must be there; a "no" fails.
# One exception, which hardening-check's manual names a false alarm: a program whose every
# fortifiable call the compiler proved safe (or could not size) imports no checking function
# and gets "no, only unprotected functions found!". That is accepted only while another program
# of the same build, made with the same flags, shows fortified functions.
#   check-hardening.sh ROOT
set -uo pipefail
root=$1
programs=("$root"/usr/bin/zelmarin "$root"/usr/bin/zelmarin-cli)
features=("Position Independent Executable" "Stack protected" "Fortify Source functions"
          "Read-only relocations" "Immediate binding" "Stack clash protection" "Control flow integrity")
kFalseAlarm='Fortify Source functions: no, only unprotected functions found!'

declare -A reports
fortified=0
for program in "${programs[@]}"; do
  reports[$program]=$(hardening-check "$program" 2>&1)
  echo "${reports[$program]}"
  grep -q 'Fortify Source functions: yes' <<<"${reports[$program]}" && fortified=1
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for program in "${programs[@]}"; do
  report=${reports[$program]}
  for feature in "${features[@]}"; do
    grep -q "^ $feature: " <<<"$report" || fail "$(basename "$program"): hardening-check says nothing of '$feature'"
  done
  while IFS= read -r line; do
    if [ "$line" = "$kFalseAlarm" ] && [ "$fortified" -eq 1 ]; then
      echo "accepted for $(basename "$program"): $line (the same flags fortify another program)"
      continue
    fi
    fail "$(basename "$program"):$line"
  done < <(grep -E ': no\b' <<<"$report" | sed 's/^ *//')
done
[ "$failures" -eq 0 ] || exit 1
echo "both programs carry every protection hardening-check knows"
