#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Zelmarin for 64-bit Windows with Debian's mingw-w64 against a prebuilt Qt for
# Windows, packages it with cpack into build/windows/package (a zip and an installer, with
# SHA256SUMS), runs every test under Wine with ctest (Wine is the build's emulator), checks that
# files written by the Windows build are read by the Linux build and back, and that the installer
# installs and uninstalls.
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
# How that Qt was built goes into the packages, with its licence.
qt_recipe=$(dirname "$qt_source")
[ -d "$qt_source" ] && [ -f "$qt_source/build-qt-mingw.sh" ] && qt_recipe=$qt_source
for file in build-qt-mingw.sh qtbase-directwrite-without-direct2d.patch; do
  [ -f "$qt_recipe/$file" ] || { echo "no $file beside the Qt for Windows (in $qt_recipe)" >&2; exit 1; }
done
tests=ON
[ "$package_only" = 1 ] && tests=OFF
# -O2: GCC 12 warns falsely (-Wrestrict) inside libstdc++'s string code at -O3.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZEL_EXTRA_FIND_ROOTS="$gtest" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DZELMARIN_SVG2PNG="$svg2png" -DZELMARIN_WERROR=ON -DZELMARIN_BENCH=OFF -DBUILD_TESTING=$tests \
  -DZELMARIN_HARDENING=ON -DZELMARIN_REPRODUCIBLE=ON -DZELMARIN_QT_RECIPE_DIR="$qt_recipe" >/dev/null
cmake --build "$build" -j"$jobs"
bin=$build/bin
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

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

# --- packages: cpack's zip and installer (cmake/WindowsPackage.cmake) --------------------------
step "packaging"
# The web page comes from the Linux side (the preset web builds it; the build copies it into bin).
[ -f "$bin/zelmarin-web.html" ] || { echo "no zelmarin-web.html: build the preset web first (scripts/test.sh does)" >&2; exit 1; }
package=$out/package
rm -rf "$package"
# zip writes local times: UTC, so that the zip is the same wherever it is made.
(cd "$build" && TZ=UTC cpack -B "$package" >/dev/null)
rm -rf "$package/_CPack_Packages"
zipfile=Zelmarin-$version-windows-x64.zip
setup=Zelmarin-$version-windows-x64-setup.exe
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

# Every test under Wine through ctest (cmake/wine-run.sh is the emulator). Wine's pseudo-console
# and process start fail now and then on a busy machine, in tests that pass hundreds of times in
# a row here: a test that fails runs once more, and only a second failure fails the build.
export QT_QPA_PLATFORM=offscreen QT_FORCE_STDERR_LOGGING=1 QT_QPA_FONTDIR=$fonts
wine_ctest() { ctest --test-dir "$build" --output-on-failure --timeout 900 --repeat until-pass:2 "$@"; }

step "running the tests under Wine"
failed=()
[ "$pe_failed" -eq 0 ] || failed+=("the programs' protections")
wine_ctest -j"$jobs" -LE windows-display || failed+=("tests under Wine")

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
  wine_ctest -L windows-display || failed+=("tests on the windows platform")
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
