#!/usr/bin/env bash
# Side-by-side figures for the update package path, timed as whole commands
# in one run:
#   - verifying a package with our verifier against `minisign -V`, for a
#     prehashed (default) and a legacy (-l) signature made by minisign itself;
#   - downloading it from a loopback HTTP server with our downloader against
#     `curl -s -o /dev/null`;
#   - the peak memory of ours against the package size.
# A benchmark, not a test: it prints figures and ratios and judges nothing.
# It fails only when a command fails or gives a wrong answer, since its
# figures would then mean nothing.
#
#   bench/compare-with-tools.sh [build dir]
#
# The build dir (default $QUORVANE_BUILD_DIR, else ./build) must be
# configured; the two commands are brought up to date in it first.
#   PACKAGE_MIB  package size in MiB (default 256)
#   RUNS         counted runs of each command, after one warm-up (default 5)
# Everything it makes lives in one temporary folder, removed at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${QUORVANE_BUILD_DIR:-$root/build}}"
package_mib="${PACKAGE_MIB:-256}"
runs="${RUNS:-5}"

fail() { printf 'compare-with-tools: %s\n' "$*" >&2; exit 1; }

for tool in minisign curl python3 /usr/bin/time base64; do
  command -v "$tool" >/dev/null || fail "$tool is missing (the Debian packages minisign, curl, python3, time)"
done
[ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build folder"
cmake --build "$build" --target verify_signature_cli package_download_cli -j2 >/dev/null
verifier="$build/bench/signature_verify/verify_signature_cli"
downloader="$build/bench/package_download/package_download_cli"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-compare.XXXXXX")"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# run_once FILE EXPECTED_STDOUT COMMAND...
# Runs the command once and appends "wall_ns peak_kib" to FILE. The wall
# time is taken around the command alone; the peak is the command's own
# maximum resident set.
run_once() {
  local record=$1 expected=$2
  shift 2
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/peak" "$@" >"$work/stdout" 2>"$work/stderr" ||
    fail "failed: $* ($(cat "$work/stderr"))"
  end=$(date +%s%N)
  [ "$(cat "$work/stdout")" = "$expected" ] ||
    fail "unexpected output from $*: $(head -c 200 "$work/stdout")"
  echo "$((end - start)) $(tail -n 1 "$work/peak")" >>"$record"
}

# Prints "min median" of column COLUMN of FILE, scaled by DIVISOR.
min_median() {
  local file=$1 column=$2 divisor=$3
  cut -d' ' -f"$column" "$file" | sort -n | awk -v d="$divisor" \
    '{ v[NR] = $1 / d } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f", v[1], m }'
}

# Median of A_i / B_i over the runs taken in turn.
pairwise_median_ratio() {
  paste -d' ' <(cut -d' ' -f1 "$1") <(cut -d' ' -f1 "$2") | awk '{ print $1 / $2 }' | sort -g | awk \
    '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

results=()
# compare NAME A_EXPECTED A_ARRAY B_EXPECTED B_ARRAY
# One warm-up of each, then RUNS runs of A and B in turn, so a drift in the
# machine's speed falls on both alike.
compare() {
  local name=$1 a_expected=$2 b_expected=$4
  local -n a_command=$3 b_command=$5
  local a_file="$work/$name.a" b_file="$work/$name.b"
  run_once /dev/null "$a_expected" "${a_command[@]}"
  run_once /dev/null "$b_expected" "${b_command[@]}"
  for ((i = 0; i < runs; i++)); do
    run_once "$a_file" "$a_expected" "${a_command[@]}"
    run_once "$b_file" "$b_expected" "${b_command[@]}"
  done
  results+=("$name")
}

package="$work/package.bin"
package_bytes=$((package_mib * 1024 * 1024))
echo "load before: $(uptime)"
echo "making a ${package_mib} MiB random package and minisign signatures in $work ..."
head -c "$package_bytes" /dev/urandom >"$package"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -S -s "$work/key.sec" -m "$package" -x "$work/package.prehashed.sig" >/dev/null </dev/null
minisign -S -l -s "$work/key.sec" -m "$package" -x "$work/package.legacy.sig" >/dev/null </dev/null
algorithm() { sed -n 2p "$1" | base64 -d | head -c 2; }
[ "$(algorithm "$work/package.prehashed.sig")" = ED ] || fail "minisign -S did not make a prehashed signature"
[ "$(algorithm "$work/package.legacy.sig")" = Ed ] || fail "minisign -S -l did not make a legacy signature"

for form in prehashed legacy; do
  ours=("$verifier" "$package" "$work/package.$form.sig" "$work/key.pub")
  theirs=(minisign -V -q -p "$work/key.pub" -m "$package" -x "$work/package.$form.sig")
  echo "verifying ($form) ..."
  compare "verify-$form" "Signature verified" ours "" theirs
done

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$work" "$port" >/dev/null 2>&1 &
server_pid=$!
url="http://127.0.0.1:$port/package.bin"
for _ in $(seq 100); do
  curl -s -o /dev/null -r 0-0 "$url" && break
  sleep 0.1
done
curl -s -o /dev/null -r 0-0 "$url" || fail "the loopback server did not start"
ours=("$downloader" "$url")
theirs=(curl -s -o /dev/null "$url")
echo "downloading ..."
compare download "$package_bytes" ours "" theirs

echo "load after:  $(uptime)"
echo
echo "package ${package_mib} MiB; ${runs} runs of each after one warm-up, in turn; timed as whole commands"
echo "A = ours; B = minisign -V (verify) or curl -s -o /dev/null (download)"
echo
printf '%-18s %9s %9s %9s %9s %12s %14s\n' "wall seconds" "A min" "A median" "B min" "B median" "A/B medians" "A/B pairwise"
for name in "${results[@]}"; do
  read -r a_min a_median <<<"$(min_median "$work/$name.a" 1 1e9)"
  read -r b_min b_median <<<"$(min_median "$work/$name.b" 1 1e9)"
  printf '%-18s %9s %9s %9s %9s %12s %14s\n' "$name" "$a_min" "$a_median" "$b_min" "$b_median" \
    "$(awk -v a="$a_median" -v b="$b_median" 'BEGIN { printf "%.2f", a / b }')" \
    "$(pairwise_median_ratio "$work/$name.a" "$work/$name.b")"
done
echo
printf '%-18s %14s %16s %14s\n' "peak memory" "A median MiB" "A / package" "B median MiB"
for name in "${results[@]}"; do
  read -r _ a_peak <<<"$(min_median "$work/$name.a" 2 1024)"
  read -r _ b_peak <<<"$(min_median "$work/$name.b" 2 1024)"
  printf '%-18s %14.1f %16s %14.1f\n' "$name" "$a_peak" \
    "$(awk -v a="$a_peak" -v p="$package_mib" 'BEGIN { printf "%.2f", a / p }')" "$b_peak"
done
