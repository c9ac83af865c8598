#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer) in
# build/fuzz and runs each for SECONDS (default 30), one after the other, with its corpus in
# build/fuzz/corpus/NAME. Exits non-zero on the first finding (the input is kept in
# build/fuzz/artifacts).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p "$build/artifacts"
while read -r name; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  "$build/bin/$name" "$corpus" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1 2>"$build/$name.log" \
    || { tail -n 60 "$build/$name.log"; echo "FAIL: $name found a problem (see $build/artifacts)"; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$build/$name.log" || true
done <"$build/fuzzers.txt"
echo "fuzzers: no finding"
