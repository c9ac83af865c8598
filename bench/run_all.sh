#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks (the release preset, in build/release), runs them all and writes
# docs/benchmarks.md: one markdown table with each figure, its ratio and its target, and the
# machine it ran on. Takes some minutes; the raw output of each benchmark is kept in
# build/release/*.log.
#
#   bench/run_all.sh [cli MiB, default "256 1024"] [window MiB, default 20]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
out=$root/docs/benchmarks.md
cli_mib=${1:-256 1024}
window_mib=${2:-20}

(cd "$root" && cmake --preset release >/dev/null &&
    cmake --build --preset release -j"$(nproc)" --target zelmarin_bench_core zelmarin_bench_window zelmarin_bench_unpack zelmarin_bench_repair \
        zelmarin-cli)

# The core benchmarks at two sizes (one in the caches, one well beyond), three repetitions each,
# of which the ratio table keeps the fastest (the machine is shared); every size would take most
# of an hour. The repetitions of all figures are shuffled together, so that a busy spell of the
# host falls on both sides of a ratio rather than on one figure's three runs.
echo "core benchmarks..." >&2
"$build/bin/zelmarin_bench_core" \
    --benchmark_filter='^(encrypt|decrypt)/.*/(4MiB|64MiB)|^(encode|decode|checksum)/.*/4MiB' \
    --benchmark_repetitions=3 --benchmark_min_time=0.2 --benchmark_enable_random_interleaving=true \
    --thread_waits >"$build/core.log" 2>&1
echo "zelmarin-cli beside openssl enc..." >&2
bash "$root/bench/cli_zlm.sh" "$build/bin/zelmarin-cli" "$cli_mib" 3 >"$build/cli.log" 2>&1
echo "repair of a damaged message..." >&2
"$build/bin/zelmarin_bench_repair" 5 >"$build/repair.log" 2>&1
echo "Encrypt Window and Decrypt Window..." >&2
QT_QPA_PLATFORM=offscreen "$build/bin/zelmarin_bench_window" "$window_mib" 3 >"$build/window.log" 2>/dev/null
echo "Decrypt Window of thousands of tiny attachments..." >&2
QT_QPA_PLATFORM=offscreen "$build/bin/zelmarin_bench_unpack" 10000 3 >"$build/unpack.log" 2>/dev/null
# The web page against this zelmarin-cli, when the preset web has built it.
web_page=$root/build/web/zelmarin-web.html
if [[ -f $web_page && -x /usr/bin/chromium && -d $root/tests/web/node_modules ]]; then
    echo "the web page in chromium..." >&2
    (cd "$root" && node bench/web_page.mjs "$web_page" "$build/bin/zelmarin-cli" "$window_mib" 200 3) \
        >"$build/web.log" 2>&1 || true
fi

# Prints "yes" when the ratio meets a target written as ">= x" or "<= x", "-" without target.
met() {
    awk -v r="$1" -v t="$2" 'BEGIN {
        if (t !~ /^(>=|<=) *[0-9.]+$/) { print "-"; exit }
        op = substr(t, 1, 2); v = substr(t, 3) + 0
        print ((op == ">=" ? r + 0 >= v : r + 0 <= v) ? "yes" : "**no**") }'
}

# Leading and trailing blanks off (xargs would choke on the quote in "text's").
trim() {
    local s=$1
    s=${s#"${s%%[![:space:]]*}"}
    s=${s%"${s##*[![:space:]]}"}
    printf '%s' "$s"
}

rows=()
row() {  # figure, measured, reference, ratio, target
    rows+=("| $1 | $2 | $3 | $4 | $5 | $(met "$4" "$5") |")
}

# Core: the ratio table at the end of its output (figure, base, size, ours, base, ratio, cpu ratio,
# target); every figure with a target, every loop as a fraction of the load bound, and the
# automatic choice beside them. The ratio of the calling threads' CPU times, where it means
# something, goes with the figure: the host's other work moves it least.
while IFS='|' read -r _ figure base size ours theirs ratio cpu target _; do
    figure=$(trim "$figure") base=$(trim "$base") size=$(trim "$size")
    target=$(trim "$target") ratio=$(trim "$ratio") cpu=$(trim "$cpu")
    [[ -n $target || $figure == *" auto" || $base == load_bound ]] || continue
    measured="$(trim "$ours") MB/s"
    [[ $cpu == - ]] || measured+=" (ratio by CPU time $cpu)"
    row "$figure, $size" "$measured" "$base $(trim "$theirs") MB/s" "$ratio" "$target"
done < <(grep -E '^\| (encrypt|decrypt|encode|decode|checksum) ' "$build/core.log")

# CLI: time ratio per step and size, and the peak memory beside it (at most 64 MiB whatever
# the size of the message).
while IFS='|' read -r _ step size ours peak theirs theirs_peak ratio target _; do
    step=$(trim "$step") size=$(trim "$size") peak=$(trim "$peak")
    row "zelmarin-cli $step, $size" "$(trim "$ours"), peak $peak" \
        "openssl enc -bf-ecb$([[ $step == *armor* ]] && echo " -a") $(trim "$theirs"), peak $(trim "$theirs_peak")" \
        "$(trim "$ratio")" "$(trim "$target")"
    row "zelmarin-cli $step, $size: peak memory (MiB)" "$peak" "" "${peak% MiB}" "<= 64"
done < <(grep -E '^\| (encrypt|decrypt) ' "$build/cli.log")

# Repair: one lost digit mended, beside the plain decode and decipher that every decrypt costs;
# the search for one changed digit at its largest, which is to stay under a second.
while read -r size best plain ratio; do
    row "repair of one lost digit, $size attachment" "$best ms" "decode + decipher $plain ms" "$ratio" ""
done < <(sed -nE 's|^repair/([0-9]+)MiB: one lost digit mended in ([0-9.]+) ms.*decipher ([0-9.]+) ms.*ratio ([0-9.]+)$|\1MiB \2 \3 \4|p' "$build/repair.log")
while read -r size best; do
    row "search for one changed digit, $size message (every candidate)" "$best ms" "1 s" \
        "$(awk -v b="$best" 'BEGIN { printf "%.2f", b / 1000 }')" "<= 1"
done < <(sed -nE 's|^changed-digit/([0-9]+)KiB: every candidate tried in ([0-9.]+) ms.*|\1KiB \2|p' "$build/repair.log")

# Window: its table's rows after the header; the reference is one setPlainText of the armored
# text into a plain text area, or for browsing the same browsing there.
while IFS='|' read -r _ figure ours theirs ratio target _; do
    figure=$(trim "$figure")
    reference="setPlainText"
    [[ $figure == browsing* ]] && reference="plain text area"
    row "$figure, $window_mib MiB attachment" "$(trim "$ours")" \
        "$reference $(trim "$theirs")" "$(trim "$ratio")" "$(trim "$target")"
done < <(grep -E '^\| (Encrypt|Decrypt|browsing)' "$build/window.log")

# Unpacking many tiny attachments: each count once with the working folder on disk and once in
# memory; clearing the list again is the reference, as both create or remove a file per row.
while IFS='|' read -r _ folder count best each clear _; do
    row "Decrypt Window of $(trim "$count") tiny attachments, working folder $(trim "$folder")" \
        "$(trim "$best") s ($(trim "$each") ms each)" "clearing the list $(trim "$clear") s" "" ""
done < <(grep -E '^\| (temporary|runtime) ' "$build/unpack.log")

# The web page's rows come out of bench/web_page.mjs ready to use.
if [[ -f $build/web.log ]]; then
    while IFS= read -r line; do rows+=("$line"); done < <(grep -E '^\| page ' "$build/web.log")
fi

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)
avx2=$(grep -qw avx2 /proc/cpuinfo && echo yes || echo no)
avx512=$(grep -qw avx512f /proc/cpuinfo && echo yes || echo no)
{
    echo "# Benchmarks"
    echo
    echo "Written by \`bench/run_all.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'): $(nproc) cores, $cpu," \
        "AVX2 $avx2, AVX-512 $avx512, load $(cut -d' ' -f1-3 /proc/loadavg) at the end."
    echo
    echo "Each ratio compares two figures of the same run. Cipher, Encode, Decode and the checksum"
    echo "are rates (MB/s, the fastest of three repetitions), so higher is better; zelmarin-cli and the"
    echo "windows are times (the best of three runs) and memory, so lower is better. The raw output is in"
    echo "build/release/*.log."
    echo
    echo "| figure | measured | reference | ratio | target | met |"
    echo "|---|---|---|---:|---|---|"
    printf '%s\n' "${rows[@]}"
    echo
    grep -E '^selected cipher loop' "$build/core.log" || true
    grep -E '^cipher threads' "$build/core.log" || true
    # What the figures above do not say by themselves: which targets are met where, and what
    # limits the others (written by hand after a run, in bench/notes.md).
    if [[ -f $root/bench/notes.md ]]; then
        echo
        cat "$root/bench/notes.md"
    fi
} >"$out"
echo "wrote $out" >&2
