#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The web page first: the guide's Save Web Page... hands out the copy the build places beside it.
cmake --preset web >/dev/null
cmake --build --preset web --target zelmarin_web_page
cmake --preset release >/dev/null
cmake --build --preset release --target zelmarin
exec build/release/bin/zelmarin "$@"
