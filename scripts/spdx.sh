#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file names its licence in its first lines, in its own comment form. Source files
# are the repository's files (tracked, or new and not ignored) of the kinds below; data, pictures,
# documents and formats without comments (JSON, TSV, Debian's copyright) are not.
#   scripts/spdx.sh           adds `SPDX-License-Identifier: GPL-3.0-or-later` where it is missing
#   scripts/spdx.sh --check   only lists the files without one, and fails if there are any
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-add}
case $mode in add|--check) ;; *) echo "usage: $0 [--check]" >&2; exit 2 ;; esac
kLine='SPDX-License-Identifier:'

# comment_form FILE: how FILE writes a one-line comment ("" = not a source file).
comment_form() {
  case $1 in
    *.cpp|*.h|*.inc|*.c|*.js|*.mjs|*.rc|*.rc.in) echo '// %s' ;;
    CMakeLists.txt|*/CMakeLists.txt|*.cmake|*.sh|*.desktop|.ci/run) echo '# %s' ;;
    *.html|*.xml|*.xml.in|*.manifest|*.manifest.in) echo '<!-- %s -->' ;;
    *.nsi) echo '; %s' ;;
    *.[1-8]) echo '.\" %s' ;;
    *)
      # Scripts without an extension, such as the bash completion, go by their first line.
      if [[ $1 != *.* ]] && head -c 64 "$1" | grep -qE '^(#!|# )'; then echo '# %s'; fi ;;
  esac
}

# licence FILE: AppStream descriptions are CC0 by their own rule (their metadata_license).
licence() {
  case $1 in
    *.metainfo.xml.in) echo CC0-1.0 ;;
    *) echo GPL-3.0-or-later ;;
  esac
}

missing=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  form=$(comment_form "$file")
  [ -n "$form" ] || continue
  head -n 3 "$file" | grep -qF "$kLine" && continue
  missing=$((missing + 1))
  if [ "$mode" = --check ]; then
    echo "no SPDX line in its first lines: $file"
    continue
  fi
  line=${form/\%s/$kLine $(licence "$file")}
  # A shebang, an XML declaration and an HTML doctype must stay first.
  if head -n 1 "$file" | grep -qE '^(#!|<\?xml|<!DOCTYPE|<!doctype)'; then
    after=1
  else
    after=0
  fi
  tmp=$(mktemp)
  { head -n "$after" "$file"; printf '%s\n' "$line"; tail -n +"$((after + 1))" "$file"; } >"$tmp"
  cat "$tmp" >"$file"  # keeps the file's mode
  rm -f "$tmp"
  echo "added: $file"
done < <(git ls-files -z --cached --others --exclude-standard)

if [ "$mode" = --check ]; then
  [ "$missing" -eq 0 ] || { echo "$missing file(s) lack the line; scripts/spdx.sh adds it"; exit 1; }
  echo "every source file names its licence"
fi
