#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, builds everything with warnings as errors and runs every test:
# the whole suite headless, the core and CLI tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzzer for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# The web page first: the programs ship it, so their build (and its install test) finds it.
echo "== the web page (preset web)"
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"

echo "== build and test (warnings are errors)"
cmake --preset test >/dev/null
cmake --build --preset test -j"$jobs"
ctest --preset test -j"$jobs"

echo "== core and CLI under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$jobs"
ctest --preset sanitize -j"$jobs"

echo "== the web page: the core's tests as WebAssembly, the page in chromium against build/test's CLI"
ctest --preset web

if [ -x fuzz/run.sh ]; then
  echo "== fuzzers"
  fuzz/run.sh "${ZELMARIN_FUZZ_SECONDS:-30}"
fi
