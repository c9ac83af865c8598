#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# zelmarin-cli encrypt and decrypt of one large attachment, to and from .zlm and armored text,
# beside `openssl enc -bf-ecb` (binary, and -a base64 for the armored rows) over the same file
# in the same run. Prints a markdown table: each time with its CPU time, the ratio to openssl,
# its target, and the peak resident memory of both programs. Each figure is the best of a few
# runs with the file in the page cache.
#
#   bench/cli_zlm.sh [path/to/zelmarin-cli] [MiB ...] [runs]
#   e.g. bench/cli_zlm.sh build/release/bin/zelmarin-cli "256 1024" 3
set -euo pipefail

cli=${1:-build/release/bin/zelmarin-cli}
sizes=${2:-256}
runs=${3:-3}
[[ -x $cli ]] || { echo "no zelmarin-cli at $cli (build it first)" >&2; exit 1; }
command -v openssl >/dev/null || { echo "openssl is needed for the comparison" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZELMARIN_PASSWORD="benchmark passphrase of five words"
key=00112233445566778899AABBCCDDEEFF
openssl_bf=(openssl enc -bf-ecb -nosalt -nopad -K "$key" -provider legacy -provider default)

# Prints "seconds peak-KiB cpu-seconds" of the best run (lowest time). CPU time (user + system)
# is given too: on a busy machine it says more than the wall clock.
best() {
    local best_time="" best_mem="" best_cpu=""
    for ((i = 0; i < runs; i++)); do
        local t m u s
        read -r t m u s < <(/usr/bin/time -f "%e %M %U %S" "$@" 2>&1 >/dev/null | tail -n 1)
        if [[ -z $best_time ]] || awk "BEGIN{exit !($t < $best_time)}"; then
            best_time=$t best_mem=$m best_cpu=$(awk "BEGIN{print $u + $s}")
        fi
    done
    echo "$best_time $best_mem $best_cpu"
}

row() {  # step MiB target; zelmarin: s KiB cpu; openssl: s KiB cpu
    awk -v n="$1" -v mib="$2" -v target="$3" -v t="$4" -v m="$5" -v c="$6" -v ot="$7" -v om="$8" -v oc="$9" 'BEGIN {
        printf "| %s | %d MiB | %.2f s (cpu %.2f s) | %.1f MiB | %.2f s (cpu %.2f s) | %.1f MiB | %.2f | %s |\n",
            n, mib, t, c, m / 1024, ot, oc, om / 1024, (ot > 0 ? t / ot : 0), target }'
}

echo "zelmarin-cli vs openssl enc -bf-ecb, best of $runs ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg) at the start)"
echo
echo "| step | attachment | zelmarin-cli | zelmarin-cli peak | openssl | openssl peak | time ratio | target |"
echo "|---|---|---|---|---|---|---|---|"
for mib in $sizes; do
    rm -rf "${work:?}"/*
    head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/attachment.bin"
    mkdir "$work/out"
    read -r oe_t oe_m oe_c < <(best "${openssl_bf[@]}" -e -in "$work/attachment.bin" -out "$work/attachment.bf")
    read -r od_t od_m od_c < <(best "${openssl_bf[@]}" -d -in "$work/attachment.bf" -out "$work/attachment.back")
    read -r oae_t oae_m oae_c < <(best "${openssl_bf[@]}" -a -e -in "$work/attachment.bin" -out "$work/attachment.b64")
    read -r oad_t oad_m oad_c < <(best "${openssl_bf[@]}" -a -d -in "$work/attachment.b64" -out "$work/attachment.back")
    rm -f "$work/attachment.bf" "$work/attachment.b64" "$work/attachment.back"
    read -r ze_t ze_m ze_c < <(best "$cli" encrypt --zlm --message /dev/null --attach "$work/attachment.bin" --output "$work/message.zlm")
    read -r zd_t zd_m zd_c < <(best "$cli" decrypt --force --output-dir "$work/out" "$work/message.zlm")
    cmp -s "$work/attachment.bin" "$work/out/attachment.bin" || { echo ".zlm round trip mismatch" >&2; exit 1; }
    rm -f "$work/message.zlm" "$work/out/attachment.bin"
    read -r ae_t ae_m ae_c < <(best "$cli" encrypt --message /dev/null --attach "$work/attachment.bin" --output "$work/message.asc")
    read -r ad_t ad_m ad_c < <(best "$cli" decrypt --force --output-dir "$work/out" "$work/message.asc")
    cmp -s "$work/attachment.bin" "$work/out/attachment.bin" || { echo "armored round trip mismatch" >&2; exit 1; }
    row "encrypt to .zlm" "$mib" "<= 0.25" "$ze_t" "$ze_m" "$ze_c" "$oe_t" "$oe_m" "$oe_c"
    row "decrypt from .zlm" "$mib" "<= 0.25" "$zd_t" "$zd_m" "$zd_c" "$od_t" "$od_m" "$od_c"
    row "encrypt to armor" "$mib" "<= 0.5" "$ae_t" "$ae_m" "$ae_c" "$oae_t" "$oae_m" "$oae_c"
    row "decrypt from armor" "$mib" "<= 0.5" "$ad_t" "$ad_m" "$ad_c" "$oad_t" "$oad_m" "$oad_c"
done
echo
echo "openssl for the armored rows: the same command with -a (base64). Peak: resident memory (/usr/bin/time %M)."
