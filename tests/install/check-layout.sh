#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks what `cmake --install` put under PREFIX (inside a DESTDIR): exactly the files a Linux
# desktop and its users look for, each valid for the tools that read it.
#   check-layout.sh PREFIX VERSION SOURCE_DIR [PNG_SIZE...]
set -uo pipefail
prefix=$1 version=$2 source=$3
png_sizes=${*:4}
id=io.zelmarin.Zelmarin
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expected=(
  bin/zelmarin bin/zelmarin-cli
  share/zelmarin/zelmarin.html
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/mime/packages/$id.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/zelmarin.1.gz
  share/doc/zelmarin/copyright share/doc/zelmarin/changelog.gz
)
for size in $png_sizes; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
# zelmarin-cli's manual page and completion are installed once they are in the tree.
[ -f "$source/docs/man/zelmarin-cli.1" ] && expected+=(share/man/man1/zelmarin-cli.1.gz)
[ -f "$source/resources/linux/bash-completion/zelmarin-cli" ] && expected+=(share/bash-completion/completions/zelmarin-cli)

# The web page is shipped when the build found it (ZELMARIN_WEB_PAGE_SHIPPED=ON).
[ "${ZELMARIN_WEB_PAGE_SHIPPED:-OFF}" = ON ] && expected+=(share/zelmarin/zelmarin-web.html)

# Exactly these files: nothing missing, nothing that does not belong to an installation.
want=$(printf '%s\n' "${expected[@]}" | sort)
have=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$want" != "$have" ]; then
  fail "installed files differ from the expected layout:"
  diff <(echo "$want") <(echo "$have") | sed 's/^/    /'
fi
for program in zelmarin zelmarin-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

# The launcher: valid, runs an installed program with the file, names our icon and file type.
desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = "zelmarin %f" ] || fail "Exec is '$(key Exec)'"
[ "$(key Icon)" = "$id" ] || fail "Icon is '$(key Icon)'"
[ "$(key MimeType)" = "application/x-zelmarin;" ] || fail "MimeType is '$(key MimeType)'"
case ";$(key Categories)" in *";Utility;"*) ;; *) fail "Categories lack Utility: '$(key Categories)'" ;; esac

# The AppStream description: valid offline, for this version, with a screenshot.
metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $id.metainfo.xml"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$metainfo" \
  || fail "the metainfo has no release $version"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no screenshot"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo names no launcher"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "the metainfo names no licence"

# The licence and the history as Debian's tools read them: the copyright file in the
# machine-readable form, naming the licence of every file, and a changelog for this version.
doc=$prefix/share/doc/zelmarin
head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not in Debian's machine-readable form"
grep -qx 'License: GPL-3+' "$doc/copyright" || fail "the copyright file names no GPL-3+ licence"
cmp -s "$source/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the text of the GPL version 3"
if changelog=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - 2>&1); then
  [ "$(sed -n 's/^Version: //p' <<<"$changelog")" = "$version" ] \
    || fail "the changelog's last entry is not for version $version"
else
  fail "dpkg-parsechangelog rejects the changelog: $changelog"
fi

# The file type: the MIME database built from the installed package maps *.zlm to it.
mime=$(mktemp -d)
trap 'rm -rf "$mime"' EXIT
cp -r "$prefix/share/mime" "$mime/"
if XDG_DATA_DIRS="$mime" XDG_DATA_HOME="$mime" update-mime-database "$mime/mime" 2>"$mime/errors" && [ ! -s "$mime/errors" ]; then
  grep -qx '[0-9]*:application/x-zelmarin:\*\.zlm' "$mime/mime/globs2" || fail "*.zlm is not in the MIME globs"
  grep -qx 'application/x-zelmarin:io.zelmarin.Zelmarin' "$mime/mime/icons" || fail "the file type has not our icon"
else
  fail "update-mime-database: $(cat "$mime/errors")"
fi

# The icons: an SVG and PNGs of their stated sizes.
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is not SVG"
for size in $png_sizes; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || continue
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
done

# The manual pages: compressed, formatted without a warning, for this version.
for page in "$prefix"/share/man/man1/*.1.gz; do
  gzip -t "$page" || fail "$page is not a valid gzip file"
  warnings=$(zcat "$page" | groff -man -ww -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
zcat "$prefix/share/man/man1/zelmarin.1.gz" | grep -q "^\.TH ZELMARIN 1 .*\"Zelmarin $version\"" \
  || fail "zelmarin(1) is not for version $version"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "layout under $prefix: ${#expected[@]} files, all valid"
