#!/usr/bin/env bash
# zelmarin-cli encrypt to and decrypt from .zlm of one large attachment, beside
# `openssl enc -bf-ecb` over the same file; prints a markdown table with the time ratio and
# the peak memory as a multiple of the attachment. Each figure is the best of a few runs
# with the file in the page cache.
#
#   bench/cli_zlm.sh [path/to/zelmarin-cli] [MiB] [runs]
set -euo pipefail

cli=${1:-build/release/bin/zelmarin-cli}
mib=${2:-256}
runs=${3:-3}
[[ -x $cli ]] || { echo "no zelmarin-cli at $cli (build it first)" >&2; exit 1; }
command -v openssl >/dev/null || { echo "openssl is needed for the comparison" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZELMARIN_PASSWORD=benchmark
key=00112233445566778899AABBCCDDEEFF
openssl_bf=(openssl enc -bf-ecb -nosalt -nopad -K "$key" -provider legacy -provider default)

head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/attachment.bin"
mkdir "$work/out"

# Prints "seconds peak-KiB" of the best run (lowest time).
best() {
    local best_time="" best_mem=""
    for ((i = 0; i < runs; i++)); do
        local line
        line=$(/usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -n 1)
        local t=${line% *} m=${line#* }
        if [[ -z $best_time ]] || awk "BEGIN{exit !($t < $best_time)}"; then
            best_time=$t best_mem=$m
        fi
    done
    echo "$best_time $best_mem"
}

read -r ossl_enc_t ossl_enc_m < <(best "${openssl_bf[@]}" -e -in "$work/attachment.bin" -out "$work/attachment.bf")
read -r ossl_dec_t ossl_dec_m < <(best "${openssl_bf[@]}" -d -in "$work/attachment.bf" -out "$work/attachment.back")
read -r cli_enc_t cli_enc_m < <(best "$cli" encrypt --zlm --attach "$work/attachment.bin" --output "$work/message.zlm")
read -r cli_dec_t cli_dec_m < <(best "$cli" decrypt --force --output-dir "$work/out" "$work/message.zlm")
cmp -s "$work/attachment.bin" "$work/out/attachment.bin" || { echo "round trip mismatch" >&2; exit 1; }

attachment_kib=$((mib * 1024))
row() {  # name zelmarin-s zelmarin-KiB openssl-s openssl-KiB
    awk -v n="$1" -v t="$2" -v m="$3" -v ot="$4" -v om="$5" -v a="$attachment_kib" 'BEGIN {
        printf "| %s | %.2f s | %.2f s | %.2f | %.2f× | %.2f× |\n", n, t, ot, (ot > 0 ? t / ot : 0), m / a, om / a }'
}
echo "zelmarin-cli vs openssl enc -bf-ecb, $mib MiB attachment, best of $runs ($(nproc) cores)"
echo
echo "| step | zelmarin-cli | openssl | time ratio | zelmarin-cli peak / attachment | openssl peak / attachment |"
echo "|---|---|---|---|---|---|"
row "encrypt to .zlm" "$cli_enc_t" "$cli_enc_m" "$ossl_enc_t" "$ossl_enc_m"
row "decrypt from .zlm" "$cli_dec_t" "$cli_dec_m" "$ossl_dec_t" "$ossl_dec_m"
