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

read -r ossl_enc_t ossl_enc_m ossl_enc_c < <(best "${openssl_bf[@]}" -e -in "$work/attachment.bin" -out "$work/attachment.bf")
read -r ossl_dec_t ossl_dec_m ossl_dec_c < <(best "${openssl_bf[@]}" -d -in "$work/attachment.bf" -out "$work/attachment.back")
read -r cli_enc_t cli_enc_m cli_enc_c < <(best "$cli" encrypt --zlm --message /dev/null --attach "$work/attachment.bin" --output "$work/message.zlm")
read -r cli_dec_t cli_dec_m cli_dec_c < <(best "$cli" decrypt --force --output-dir "$work/out" "$work/message.zlm")
cmp -s "$work/attachment.bin" "$work/out/attachment.bin" || { echo "round trip mismatch" >&2; exit 1; }

attachment_kib=$((mib * 1024))
row() {  # name zelmarin: s KiB cpu; openssl: s KiB cpu
    awk -v n="$1" -v t="$2" -v m="$3" -v c="$4" -v ot="$5" -v om="$6" -v oc="$7" -v a="$attachment_kib" 'BEGIN {
        printf "| %s | %.2f s (cpu %.2f s) | %.2f s (cpu %.2f s) | %.2f | %.2f | %.2f× | %.2f× |\n",
            n, t, c, ot, oc, (ot > 0 ? t / ot : 0), (oc > 0 ? c / oc : 0), m / a, om / a }'
}
echo "zelmarin-cli vs openssl enc -bf-ecb, $mib MiB attachment, best of $runs ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
echo
echo "| step | zelmarin-cli | openssl | time ratio | cpu ratio | zelmarin-cli peak / attachment | openssl peak / attachment |"
echo "|---|---|---|---|---|---|---|"
row "encrypt to .zlm" "$cli_enc_t" "$cli_enc_m" "$cli_enc_c" "$ossl_enc_t" "$ossl_enc_m" "$ossl_enc_c"
row "decrypt from .zlm" "$cli_dec_t" "$cli_dec_m" "$cli_dec_c" "$ossl_dec_t" "$ossl_dec_m" "$ossl_dec_c"
