#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELMARIN_BENCH=OFF >/dev/null
cmake --build build/release --target zelmarin
exec build/release/bin/zelmarin "$@"
