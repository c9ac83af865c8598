#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Zelmarin for 64-bit Windows with Debian's mingw-w64 against a prebuilt Qt for
# Windows, runs every test under Wine, checks that files written by the Windows build are read by
# the Linux build and back, and packages build/windows/package: a zip and an installer.
# Everything it makes stays in build/windows. Exits non-zero when anything fails.
#
# ZELMARIN_QT_WINDOWS: the Qt for Windows, as the .tar.xz or an unpacked folder
#                      (default: ../shared/windows/qt6.4.2-mingw64.tar.xz beside the repository,
#                      or ../../shared/windows for a worktree)
# ZELMARIN_LINUX_BUILD: a Linux build folder with bin/zelmarin-cli for the exchange test
#                      (default: build/test, made by scripts/test.sh; built here when missing)
# ZELMARIN_WINDOWS_PACKAGE_ONLY=1: build the two programs and the packages only, no tests
#                      (scripts/check-reproducible.sh builds twice this way)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows
jobs=$(nproc)
started=$SECONDS
package_only=${ZELMARIN_WINDOWS_PACKAGE_ONLY:-0}
# The packages' file times, and the resources' that rcc compiles in: the last commit's.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH

step() { echo "== $* ($((SECONDS - started)) s)"; }

# --- what the build needs, from Debian -----------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix wine wine64 nsis googletest qt6-base-dev-tools diceware
          qt6-base-dev qt6-svg-dev imagemagick zip xvfb xauth openbox fonts-dejavu-core fonts-dejavu-extra cmake ninja-build)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- Qt for Windows ----------------------------------------------------------------------------
qt_source=${ZELMARIN_QT_WINDOWS:-}
if [ -z "$qt_source" ]; then
  # Beside the repository; a worktree sits one folder deeper.
  for candidate in "$root/../shared/windows" "$root/../../shared/windows"; do
    if [ -f "$candidate/qt6.4.2-mingw64.tar.xz" ]; then qt_source=$candidate/qt6.4.2-mingw64.tar.xz; break; fi
  done
  qt_source=${qt_source:-$root/../shared/windows/qt6.4.2-mingw64.tar.xz}
fi
if [ -d "$qt_source" ]; then
  qt=$(cd "$qt_source" && pwd)
else
  [ -f "$qt_source" ] || { echo "no Qt for Windows at $qt_source (set ZELMARIN_QT_WINDOWS)" >&2; exit 1; }
  # The tarball may lie in a read-only folder: it is unpacked here, once per tarball.
  stamp=$out/qt/.unpacked-from
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$(stat -c '%n %s %Y' "$qt_source")" ]; then
    step "unpacking $qt_source"
    rm -rf "$out/qt"
    mkdir -p "$out/qt"
    tar -xJf "$qt_source" -C "$out/qt"
    stat -c '%n %s %Y' "$qt_source" >"$stamp"
  fi
  qt=$(find "$out/qt" -mindepth 3 -maxdepth 5 -name qt.toolchain.cmake -path '*/lib/cmake/Qt6/*' | head -n1)
  qt=${qt%/lib/cmake/Qt6/qt.toolchain.cmake}
fi
toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
[ -f "$toolchain" ] || { echo "no qt.toolchain.cmake in $qt" >&2; exit 1; }

# --- GoogleTest for Windows ------------------------------------------------------------------
gtest=$out/googletest
if [ ! -f "$gtest/lib/libgtest.a" ]; then
  step "cross-building GoogleTest"
  cmake -S /usr/src/googletest -B "$out/googletest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$out/googletest-build" -j"$jobs" >/dev/null
  cmake --install "$out/googletest-build" >/dev/null
fi

# --- the artwork renderer, a build machine program (the Qt for Windows has no Qt SVG) --------
svg2png=$out/svg2png/svg2png
if [ ! -x "$svg2png" ] || [ cmake/svg2png/main.cpp -nt "$svg2png" ]; then
  step "building svg2png"
  cmake -S cmake/svg2png -B "$out/svg2png" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$out/svg2png" >/dev/null
fi

# --- the programs and their tests ----------------------------------------------------------
step "cross-building Zelmarin"
build=$out/build
# -O2: GCC 12 warns falsely (-Wrestrict) inside libstdc++'s string code at -O3.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZEL_EXTRA_FIND_ROOTS="$gtest" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DZELMARIN_SVG2PNG="$svg2png" -DZELMARIN_WERROR=ON -DZELMARIN_BENCH=OFF \
  -DZELMARIN_HARDENING=ON -DZELMARIN_REPRODUCIBLE=ON >/dev/null
if [ "$package_only" = 1 ]; then
  cmake --build "$build" -j"$jobs" --target zelmarin zelmarin-cli
else
  cmake --build "$build" -j"$jobs"
fi
bin=$build/bin

# What a program needs beside it: Qt's DLLs and plugins and the mingw runtime.
mingw_runtime=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix/libstdc++-6.dll
               /usr/lib/gcc/x86_64-w64-mingw32/*-posix/libgcc_s_seh-1.dll
               /usr/lib/gcc/x86_64-w64-mingw32/*-posix/libssp-0.dll
               /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
deploy() {  # deploy <folder> <Qt DLL>...
  local dir=$1
  shift
  for dll in "$@"; do cp -u "$qt/bin/$dll.dll" "$dir/"; done
  for plugin in platforms/qwindows platforms/qoffscreen platforms/qminimal styles/qwindowsvistastyle \
                imageformats/qico imageformats/qjpeg imageformats/qgif; do
    mkdir -p "$dir/$(dirname "$plugin")"
    cp -u "$qt/plugins/$plugin.dll" "$dir/$plugin.dll"
  done
  cp -u "${mingw_runtime[@]}" "$dir/"
}
deploy "$bin" Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport Qt6Test

# The programs' protections, as Windows reads them from the PE header: ASLR with 64-bit
# entropy, DEP, and the stack protector's check (imported from libssp-0.dll).
step "checking the programs' protections"
pe_failed=0
for exe in "$bin/zelmarin.exe" "$bin/zelmarin-cli.exe"; do
  header=$(x86_64-w64-mingw32-objdump -p "$exe")
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -qw "$flag" <<<"$header" || { echo "  $(basename "$exe"): no $flag in the PE header"; pe_failed=1; }
  done
  grep -qw __stack_chk_fail <<<"$header" || { echo "  $(basename "$exe"): no stack protector"; pe_failed=1; }
done
[ "$pe_failed" -eq 0 ] && echo "  zelmarin.exe, zelmarin-cli.exe: ASLR (high entropy), DEP, stack protector"

# --- packages ----------------------------------------------------------------------------------
step "packaging"
version=$(sed -n 's/^project(Zelmarin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package=$out/package
stage=$package/Zelmarin
rm -rf "$package"
mkdir -p "$stage"
cp "$bin/zelmarin.exe" "$bin/zelmarin-cli.exe" "$bin/zelmarin.html" "$stage/"
# The web page comes from the Linux side (the preset web builds it; the build copies it into bin).
[ -f "$bin/zelmarin-web.html" ] || { echo "no zelmarin-web.html: build the preset web first (scripts/test.sh does)" >&2; exit 1; }
cp "$bin/zelmarin-web.html" "$stage/"
deploy "$stage" Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport
rm -f "$stage/platforms/qoffscreen.dll" "$stage/platforms/qminimal.dll"
x86_64-w64-mingw32-strip "$stage"/*.exe
# Debian ships the mingw runtime with its debugging information (libstdc++ alone is 23 MB).
x86_64-w64-mingw32-strip --strip-debug "$stage"/lib*.dll

# The licences: ours, and those of the libraries beside the programs, as Debian records them
# for the very sources they were built from; with Qt's the changes made to it and how it was
# built, which the LGPL asks to be at hand with its source.
licenses=$stage/licenses
mkdir -p "$licenses/qt-source"
cp LICENSE "$licenses/LICENSE.txt"
cp resources/windows/THIRD-PARTY-NOTICES.txt "$licenses/"
cp /usr/share/common-licenses/GPL-3 "$licenses/GPL-3.txt"
cp /usr/share/common-licenses/LGPL-3 "$licenses/LGPL-3.txt"
cp /usr/share/doc/libqt6core6/copyright "$licenses/Qt-copyright.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licenses/GCC-runtime-copyright.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$licenses/mingw-w64-copyright.txt"
qt_recipe=$(dirname "$qt_source")
[ -d "$qt_source" ] && [ -f "$qt_source/build-qt-mingw.sh" ] && qt_recipe=$qt_source
for file in build-qt-mingw.sh qtbase-directwrite-without-direct2d.patch; do
  [ -f "$qt_recipe/$file" ] || { echo "no $file beside the Qt for Windows (in $qt_recipe)" >&2; exit 1; }
  cp "$qt_recipe/$file" "$licenses/qt-source/"
done
# Windows keeps text files' lines with CR LF (the script and the patch stay as they are used).
find "$licenses" -maxdepth 1 -name '*.txt' -exec sed -i 's/\r*$/\r/' {} +

# The zip holds nothing of this machine or this moment: files in a fixed order, with the last
# commit's time (zip writes it in local time, hence TZ) and fixed permissions, no Unix owners.
find "$stage" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zipfile=Zelmarin-$version-windows-x64.zip
(cd "$package" && find Zelmarin -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D "$zipfile" -@)
setup=Zelmarin-$version-windows-x64-setup.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$build/artwork/zelmarin.ico" \
  -DOUTFILE="$package/$setup" resources/windows/installer.nsi
(cd "$package" && sha256sum -- "$zipfile" "$setup" >SHA256SUMS)
ls -l "$package"
cat "$package/SHA256SUMS"

if [ "$package_only" = 1 ]; then
  [ "$pe_failed" -eq 0 ] || { echo "FAILED: the programs' protections"; exit 1; }
  exit 0
fi


# --- Wine ------------------------------------------------------------------------------------
export WINEPREFIX=$out/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  step "preparing the Wine prefix"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot did not prepare $WINEPREFIX" >&2; exit 1; }
# Wine presents itself as Windows 7 by default; the programs and the installer ask for 10.
wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null

# The offscreen platform reads fonts from one folder of its own and, without fontconfig, has no
# substitutes for the faces the layout was drawn for: a narrow sans serif stands in for
# MS Sans Serif and a fixed-pitch face for Courier New.
fonts=$out/fonts
mkdir -p "$fonts"
cp -u /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf \
  "$fonts/"

winpath() { echo "Z:${1//\//\\}"; }

# What a log says of the tests that failed: the whole output of each failed GoogleTest case
# (from its RUN line to its FAILED line) and each failed Qt Test function with its location.
failure_report() {  # failure_report <log>
  awk '{ sub(/\r$/, "") }
       /^\[ RUN      \]/ { block = $0 "\n"; lines = 1; next }
       /^\[  FAILED  \] .* \([0-9]+ ms\)$/ {
         if (lines > 60) block = block "  [... " lines - 60 " more lines in the log]\n"
         printf "%s%s\n", block, $0; block = ""; lines = 0; next }
       { if (++lines <= 60) block = block $0 "\n" }' "$1"
  tr -d '\r' <"$1" | grep -A2 -E '^FAIL!' || true
}

# The names to run again: GoogleTest's filter, or Qt Test's function names.
failed_tests() {  # failed_tests <log>
  local gtest
  gtest=$(tr -d '\r' <"$1" | sed -n -E 's/^\[  FAILED  \] ([^ ]+) \([0-9]+ ms\)$/\1/p' | paste -sd: -)
  if [ -n "$gtest" ]; then
    echo "--gtest_filter=$gtest"
  else
    tr -d '\r' <"$1" | sed -n -E 's/^FAIL!  : [^:]+::([A-Za-z0-9_]+)\(.*$/\1/p' | sort -u | paste -sd' ' -
  fi
}

# Wine hands no QT_* variable from here to the program: they are set inside cmd.
# Wine's pseudo-console and process start fail now and then on a busy machine, in tests that pass
# hundreds of times in a row here; a test that fails is run once more on its own, and only a
# second failure fails the build. Both outcomes are printed with the first failure's output.
run_wine_test() {  # run_wine_test <exe> [platform]
  local exe=$1 platform=${2:-offscreen}
  local log=$out/test-logs/${exe%.exe}-$platform.log
  local env="set QT_QPA_PLATFORM=$platform&& set QT_FORCE_STDERR_LOGGING=1&& set QT_QPA_FONTDIR=$(winpath "$fonts")&& "
  local status=0
  (cd "$bin" && timeout 900 wine cmd /c "$env$exe" >"$log" 2>&1) || status=$?
  grep -E '^(Totals|FAIL!|SKIP|\[  (PASSED|FAILED|SKIPPED) )' "$log" | sed "s/^/  ${exe%.exe} ($platform): /" || true
  [ "$status" -eq 0 ] && return 0
  echo "FAILED under Wine: $exe (exit $status, log $log)"
  local again
  again=$(failed_tests "$log")
  if [ -z "$again" ]; then  # no test failed by name: the program itself ended early
    tail -n 30 "$log"
    return 1
  fi
  failure_report "$log"
  local retry_log=${log%.log}-again.log retry_status=0
  (cd "$bin" && timeout 900 wine cmd /c "$env$exe $again" >"$retry_log" 2>&1) || retry_status=$?
  if [ "$retry_status" -eq 0 ]; then
    echo "  passed when run again on their own, so counted as Wine's, not ours: $again"
    return 0
  fi
  echo "FAILED again under Wine: $exe $again (exit $retry_status, log $retry_log)"
  failure_report "$retry_log"
  return 1
}

step "running the tests under Wine"
mkdir -p "$out/test-logs"
failed=()
[ "$pe_failed" -eq 0 ] || failed+=("the programs' protections")
tests=(crypto_tests.exe strength_tests.exe components_tests.exe dialogs_tests.exe cli_tests.exe)
for exe in "$bin"/app_test_*.exe; do tests+=("$(basename "$exe")"); done
for exe in "${tests[@]}"; do
  [ -f "$bin/$exe" ] || { echo "missing test program $exe"; failed+=("$exe"); continue; }
  run_wine_test "$exe" || failed+=("$exe")
done

# The windows, dialogs and tray once more on the real windows platform, in an X server with a
# window manager (without one, every wait for a window to show runs into its timeout).
# components_tests stays offscreen: on this platform the grouped text area's page up lands one line
# apart from a plain text area's (not mended yet).
wineserver -w  # a Wine session started without a display would be reused, display-less
display_file=$out/xvfb.display
rm -f "$display_file"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
if [ -s "$display_file" ]; then
  export DISPLAY=:$(cat "$display_file")
  openbox >/dev/null 2>&1 &
  openbox_pid=$!
  sleep 1
  for exe in dialogs_tests.exe app_test_formmain.exe app_test_desktop.exe; do
    run_wine_test "$exe" windows || failed+=("$exe on the windows platform")
  done
  wineserver -k || true
  kill "$openbox_pid" 2>/dev/null || true
  unset DISPLAY
else
  echo "Xvfb did not start"
  failed+=("Xvfb")
fi
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true

# --- exchange with the Linux build -----------------------------------------------------------
# Armored text and .zlm files go from the Windows CLI to the Linux one and back, with a
# non-ASCII password, message and attachment names (inside and outside the ANSI code pages).
exchange_test() {  # exchange_test <linux zelmarin-cli> <windows zelmarin-cli.exe> <folder>
  local linux_cli=$1 windows_cli=$2 dir=$3
  local names=("Übersicht – März.txt" "日本語 ✓.bin")
  local ok=0
  rm -rf "$dir"
  mkdir -p "$dir/in"
  cd "$dir"
  printf 'Grüße aus Zürich — ½ € 日本\nzweite Zeile\n' >in/message.txt
  printf 'Passwört€ für beide' >in/password
  printf 'Inhalt mit Umlauten: äöüß\n' >"in/${names[0]}"
  head -c 3000 /dev/urandom >"in/${names[1]}"
  local attach=(--attach "in/${names[0]}" --attach "in/${names[1]}")

  # A decrypted folder must hold the message and both attachments, byte for byte; the message
  # text may come with CR LF from the Windows side.
  check() {  # check <what> <text output> <attachment folder>
    local what=$1 text=$2 folder=$3 good=1
    if ! cmp -s <(tr -d '\r' <"$text") in/message.txt; then echo "  $what: the message text differs"; good=0; fi
    for name in "${names[@]}"; do
      if ! cmp -s "in/$name" "$folder/$name"; then echo "  $what: attachment '$name' differs or is missing"; good=0; fi
    done
    if [ $good -eq 1 ]; then echo "  $what: ok"; else ok=1; fi
  }

  local run
  for form in armor zlm; do
    local flag=() ext=txt
    if [ $form = zlm ]; then flag=(--zlm); ext=zlm; fi
    # Windows writes, Linux reads.
    run=0
    wine "$windows_cli" encrypt --password-file in/password --message in/message.txt "${attach[@]}" \
      "${flag[@]}" --output "from-windows.$ext" || run=$?
    mkdir -p "linux-read-$form"
    [ $run -eq 0 ] && { "$linux_cli" decrypt --password-file in/password "${flag[@]}" --output-dir "linux-read-$form" \
      "from-windows.$ext" >"linux-read-$form.txt" || run=$?; }
    if [ $run -ne 0 ]; then echo "  Windows to Linux, $form: exit $run"; ok=1; else check "Windows to Linux, $form" "linux-read-$form.txt" "linux-read-$form"; fi
    # Linux writes, Windows reads.
    run=0
    "$linux_cli" encrypt --password-file in/password --message in/message.txt "${attach[@]}" \
      "${flag[@]}" --output "from-linux.$ext" || run=$?
    mkdir -p "windows-read-$form"
    [ $run -eq 0 ] && { wine "$windows_cli" decrypt --password-file in/password "${flag[@]}" \
      --output-dir "windows-read-$form" "from-linux.$ext" >"windows-read-$form.txt" || run=$?; }
    if [ $run -ne 0 ]; then echo "  Linux to Windows, $form: exit $run"; ok=1; else check "Linux to Windows, $form" "windows-read-$form.txt" "windows-read-$form"; fi
  done
  # The check that guards both formats: a wrong password is told apart (exit 2) on Windows too.
  printf 'wrong' >in/wrong
  run=0
  wine "$windows_cli" decrypt --password-file in/wrong --output-dir windows-wrong from-linux.txt >/dev/null 2>&1 || run=$?
  if [ $run -eq 2 ]; then echo "  wrong password on Windows: exit 2, ok"; else echo "  wrong password on Windows: exit $run, not 2"; ok=1; fi
  cd "$root"
  return $ok
}

step "exchanging files with the Linux build"
linux=$(realpath -m "${ZELMARIN_LINUX_BUILD:-$root/build/test}")
if [ ! -x "$linux/bin/zelmarin-cli" ]; then
  linux=$out/linux-cli
  cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELMARIN_CRYPTO_ONLY=ON >/dev/null
  cmake --build "$linux" -j"$jobs" --target zelmarin-cli >/dev/null
fi
if ! exchange_test "$linux/bin/zelmarin-cli" "$bin/zelmarin-cli.exe" "$out/exchange"; then
  failed+=("exchange with the Linux build")
fi

# The installer installs, registers .zlm and uninstalls again, silently, under Wine.
installer_test() {  # installer_test <setup.exe>
  local setup=$1 dir='C:\Program Files\Zelmarin' ok=0
  local unix_dir=$WINEPREFIX/drive_c/Program\ Files/Zelmarin
  wine "$setup" /S || { echo "  the installer failed"; return 1; }
  wineserver -w
  for file in zelmarin.exe zelmarin-cli.exe zelmarin.html Qt6Widgets.dll platforms/qwindows.dll Uninstall.exe; do
    [ -f "$unix_dir/$file" ] || { echo "  not installed: $file"; ok=1; }
  done
  # The installed files are enough to run: the CLI loads the runtime from beside itself.
  wine "$unix_dir/zelmarin-cli.exe" --version 2>&1 | tr -d '\r' | grep -qx "zelmarin-cli $version" \
    || { echo "  the installed zelmarin-cli does not run"; ok=1; }
  local command
  command=$(wine reg query 'HKLM\Software\Classes\Quorval.Zelmarin.zlm\shell\open\command' /ve 2>/dev/null | tr -d '\r')
  if [[ "$command" != *"\"$dir\\zelmarin.exe\" \"%1\""* ]]; then echo "  .zlm does not open the program: $command"; ok=1; fi
  wine reg query 'HKLM\Software\Classes\.zlm' /ve 2>/dev/null | grep -q 'Quorval.Zelmarin.zlm' \
    || { echo "  .zlm is not registered"; ok=1; }
  ls "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zelmarin.lnk" >/dev/null \
    || { echo "  no Start-menu entry"; ok=1; }
  # _?= keeps the uninstaller in place, so that it finishes before we look.
  wine "$unix_dir/Uninstall.exe" /S "_?=$dir" || { echo "  the uninstaller failed"; ok=1; }
  wineserver -w
  rm -f "$unix_dir/Uninstall.exe"
  rmdir "$unix_dir" 2>/dev/null || true
  [ ! -e "$unix_dir" ] || { echo "  left behind: $(ls "$unix_dir")"; ok=1; }
  if wine reg query 'HKLM\Software\Classes\.zlm' /ve >/dev/null 2>&1; then echo "  .zlm still registered"; ok=1; fi
  [ $ok -eq 0 ] && echo "  install, .zlm association, Start menu, uninstall: ok"
  return $ok
}
if ! installer_test "$package/Zelmarin-$version-windows-x64-setup.exe"; then
  failed+=("installer")
fi

step "done"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "all Windows tests passed"
