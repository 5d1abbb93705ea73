#!/usr/bin/env bash
# Self-update figures, all in one run on one machine:
#   1. ZalvoSha256 over a file vs `openssl dgst -sha256` over the same file (throughput ratio, goal >= 0.9)
#   2. download + verify from a loopback server vs `curl -o FILE` of the same URL (time ratio, goal <= 1.3)
# Usage: bench/update/run.sh BUILD_DIR [SIZE_MIB]   (RUNS=n sets the repetitions, best run counts)
# Use an optimised build for figure 2 (e.g. the release preset); figure 1 is always optimised.
set -euo pipefail

bin="$1/bin"
size_mib="${2:-256}"
runs="${RUNS:-5}"
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }
# Wall seconds of one run of the command (output discarded).
timed() {
    local start end
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}
best_of() {
    local i
    for i in $(seq "$runs"); do timed "$@"; done | sort -g | head -1
}

package="$work/package.zip"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$package"
digest=$(openssl dgst -sha256 -r "$package" | cut -d' ' -f1)
ours=$("$bin/bench_sha256_file" "$package" | cut -d' ' -f1)
if [ "$ours" != "$digest" ]; then
    echo "digest mismatch: $ours vs $digest" >&2
    exit 1
fi
impl=$("$bin/bench_sha256_file" "$package" | cut -d' ' -f2)

t_openssl=$(best_of openssl dgst -sha256 "$package")
t_zalvo=$(best_of "$bin/bench_sha256_file" "$package")
t_portable=$(best_of "$bin/bench_sha256_file" "$package" portable)
awk -v mib="$size_mib" -v o="$t_openssl" -v z="$t_zalvo" -v p="$t_portable" -v impl="$impl" 'BEGIN {
    printf "sha256 %d MiB: openssl %.3f s (%.0f MiB/s), ZalvoSha256 %s %.3f s (%.0f MiB/s), portable %.3f s (%.0f MiB/s)\n",
        mib, o, mib / o, impl, z, mib / z, p, mib / p
    printf "sha256 throughput ratio ZalvoSha256/openssl: %.2f (goal >= 0.9)\n", o / z
}'

"$bin/bench_file_server" "$package" >"$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
url="http://127.0.0.1:$(head -1 "$work/port")/Quorvane-macOS-arm64.zip"

t_curl=$(best_of curl -s -o "$work/curl.out" "$url")
cmp -s "$work/curl.out" "$package" || { echo "curl copy differs" >&2; exit 1; }
rm -f "$work/curl.out"
t_ours=$(best_of "$bin/bench_download_verify" "$url" "$digest")
awk -v mib="$size_mib" -v c="$t_curl" -v u="$t_ours" 'BEGIN {
    printf "download %d MiB: curl -o %.3f s, downloadAndVerify %.3f s\n", mib, c, u
    printf "download+verify time ratio ours/curl: %.2f (goal <= 1.3)\n", u / c
}'
