#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors and runs every test:
# the whole suite headless, the core and CLI tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzzer for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== build and test (warnings are errors)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMARIN_WERROR=ON >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test --output-on-failure -j"$jobs"

echo "== core and CLI under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELMARIN_CRYPTO_ONLY=ON \
  -DZELMARIN_SANITIZE=ON -DZELMARIN_WERROR=ON >/dev/null
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

if [ -x fuzz/run.sh ]; then
  echo "== fuzzers"
  fuzz/run.sh "${ZELMARIN_FUZZ_SECONDS:-30}"
fi
