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
# A workflow preset configures, builds and tests, with as many jobs as there are cores.
workflow() { CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs cmake --workflow --preset "$1"; }

# The web page first: the programs ship it, so their build (and its install test) finds it.
echo "== the web page (preset web)"
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"

echo "== build and test (warnings are errors)"
workflow test

echo "== core and CLI under AddressSanitizer and UndefinedBehaviorSanitizer"
workflow sanitize

echo "== the web page: the core's tests as WebAssembly, the page in chromium against build/test's CLI"
ctest --preset web

if [ -x fuzz/run.sh ]; then
  echo "== fuzzers"
  fuzz/run.sh "${ZELMARIN_FUZZ_SECONDS:-30}"
fi
