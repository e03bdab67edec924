#!/usr/bin/env bash
# Side-by-side figures for the update package road, timed as whole commands
# in one run:
#   - verifying a package with our verifier against `minisign -V`, for a
#     prehashed (default) and a legacy (-l) signature made by minisign itself;
#   - the whole road over loopback HTTPS, as in production: our download,
#     verification and installer write as one command against
#     `curl -o FILE && minisign -V -m FILE`, for both signature forms;
#   - the peak memory of our road that grows with the package (against a
#     1 MiB package), and the bytes a resume after a drop at 60 % costs;
#   - wall time, CPU time (user + system) and peak memory of each, the latter
#     also against the package size.
# The HTTPS server is the project's own (cpp-httplib over OpenSSL, the one
# serve-updates uses), which keeps up with curl on loopback; a Python server
# would cap both at its own speed.
# A benchmark, not a test: it prints figures and ratios and judges nothing.
# It fails only when a command fails or gives a wrong answer, since its
# figures would then mean nothing.
#
#   bench/compare-with-tools.sh [build dir]
#
# The build dir (default $QUORVANE_BUILD_DIR, else ./build) must be
# configured; the commands are brought up to date in it first.
#   PACKAGE_MIB  package size in MiB (default 256)
#   RUNS         counted runs of each command, after one warm-up (default 5)
# Everything it makes lives in one temporary folder, removed at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${QUORVANE_BUILD_DIR:-$root/build}}"
package_mib="${PACKAGE_MIB:-256}"
runs="${RUNS:-5}"

fail() { printf 'compare-with-tools: %s\n' "$*" >&2; exit 1; }

for tool in minisign curl openssl python3 /usr/bin/time base64; do
  command -v "$tool" >/dev/null || fail "$tool is missing (the Debian packages minisign, curl, openssl, python3, time)"
done
[ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build folder"
cmake --build "$build" --target verify_signature_cli update_road_cli quorvane-serve-updates -j2 >/dev/null
verifier="$build/bench/signature_verify/verify_signature_cli"
road="$build/bench/update_road/update_road_cli"
server="$build/tools/serve-updates/quorvane-serve-updates"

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
# Runs the command once and appends "wall_s cpu_s peak_kib" to FILE, as the
# kernel accounts the command and everything it waited for. What the road
# wrote is removed afterwards, outside the timing.
run_once() {
  local record=$1 expected=$2
  shift 2
  /usr/bin/time -f '%e %U %S %M' -o "$work/usage" "$@" >"$work/stdout" 2>"$work/stderr" ||
    fail "failed: $* ($(cat "$work/stderr"))"
  case "$(cat "$work/stdout")" in
    $expected) ;;
    *) fail "unexpected output from $*: $(head -c 200 "$work/stdout")" ;;
  esac
  rm -rf "$work/out" && mkdir "$work/out"
  tail -n 1 "$work/usage" | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' >>"$record"
}

# Prints "min median" of column COLUMN of FILE, scaled by DIVISOR.
min_median() {
  local file=$1 column=$2 divisor=$3
  cut -d' ' -f"$column" "$file" | sort -g | awk -v d="$divisor" \
    '{ v[NR] = $1 / d } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f", v[1], m }'
}

# Median of A_i / B_i of column COLUMN over the runs taken in turn.
pairwise_median_ratio() {
  paste -d' ' <(cut -d' ' -f"$3" "$1") <(cut -d' ' -f"$3" "$2") | awk '$2 > 0 { print $1 / $2 }' | sort -g | awk \
    '{ v[NR] = $1 } END { if (NR == 0) { printf "-"; exit } printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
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

package="$work/site/package.bin"
package_bytes=$((package_mib * 1024 * 1024))
mkdir -p "$work/site" "$work/out" "$work/tls"
echo "load before: $(uptime)"
echo "making a ${package_mib} MiB package (an \"MZ\" setup program as far as the client can tell), minisign signatures and a throw-away CA in $work ..."
{ printf 'MZ'; head -c $((package_bytes - 2)) /dev/urandom; } >"$package"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -S -s "$work/key.sec" -m "$package" -x "$work/package.prehashed.sig" >/dev/null </dev/null
minisign -S -l -s "$work/key.sec" -m "$package" -x "$work/package.legacy.sig" >/dev/null </dev/null
algorithm() { sed -n 2p "$1" | base64 -d | head -c 2; }
[ "$(algorithm "$work/package.prehashed.sig")" = ED ] || fail "minisign -S did not make a prehashed signature"
[ "$(algorithm "$work/package.legacy.sig")" = Ed ] || fail "minisign -S -l did not make a legacy signature"

tls="$work/tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
  -keyout "$tls/ca-key.pem" -out "$tls/ca.pem" -subj "/CN=Quorvane bench CA (throw-away)" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$tls/server-key.pem" -out "$tls/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
  "extendedKeyUsage=serverAuth" "subjectAltName=IP:127.0.0.1" >"$tls/server-ext.cnf"
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca-key.pem" -set_serial 1 \
  -days 1 -extfile "$tls/server-ext.cnf" -out "$tls/server.pem" 2>/dev/null

for form in prehashed legacy; do
  ours=("$verifier" "$package" "$work/package.$form.sig" "$work/key.pub")
  theirs=(minisign -V -q -p "$work/key.pub" -m "$package" -x "$work/package.$form.sig")
  echo "verifying ($form) ..."
  compare "verify-$form" "Signature verified" ours "" theirs
done

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$server" --root "$work/site" --cert "$tls/server.pem" --key "$tls/server-key.pem" --port "$port" >/dev/null 2>&1 &
server_pid=$!
url="https://127.0.0.1:$port/package.bin"
for _ in $(seq 100); do
  curl -s --cacert "$tls/ca.pem" -o /dev/null -r 0-0 "$url" && break
  sleep 0.1
done
curl -s --cacert "$tls/ca.pem" -o /dev/null -r 0-0 "$url" || fail "the loopback HTTPS server did not start"
for form in prehashed legacy; do
  ours=("$road" "$url" "$work/package.$form.sig" "$work/key.pub" "$work/out" "$tls/ca.pem")
  theirs=(sh -c 'curl -s --cacert "$1" -o "$2/package.bin" "$3" && minisign -V -q -p "$4" -m "$2/package.bin" -x "$5"'
    sh "$tls/ca.pem" "$work/out" "$url" "$work/key.pub" "$work/package.$form.sig")
  echo "the whole road over HTTPS ($form) ..."
  compare "road-$form" "$work/out/Quorvane-0.2.0-updater-*/Quorvane-0.2.0-installer.exe" ours "" theirs
done

# Peak memory that grows with the package: the same road for a 1 MiB
# package, whose peak holds everything the road needs whatever the size
# (libraries, TLS, buffers), taken from the 256 MiB road's.
small="$work/site/small.bin"
{ printf 'MZ'; head -c $((1024 * 1024 - 2)) /dev/urandom; } >"$small"
minisign -S -s "$work/key.sec" -m "$small" -x "$work/small.sig" >/dev/null </dev/null
small_road=("$road" "https://127.0.0.1:$port/small.bin" "$work/small.sig" "$work/key.pub" "$work/out" "$tls/ca.pem")
echo "the road for a 1 MiB package, for the memory that does not grow with the package ..."
for ((i = 0; i < runs; i++)); do
  run_once "$work/road-1MiB.a" "$work/out/Quorvane-0.2.0-updater-*/Quorvane-0.2.0-installer.exe" "${small_road[@]}"
done

# The bytes a resume costs: a server of its own (it must give a validator
# and honour ranges) drops the first connection at 60 %; the road retries
# after its wait and asks for the rest. Counted as body bytes the server
# sent, over all requests.
resume_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$root/bench/resume_server.py" "$package" "$tls/server.pem" "$tls/server-key.pem" "$resume_port" 0.6 \
  "$work/resume.log" >/dev/null 2>&1 &
resume_pid=$!
resume_url="https://127.0.0.1:$resume_port/package.bin"
for _ in $(seq 100); do
  curl -s --cacert "$tls/ca.pem" -o /dev/null -I "$resume_url" && break
  sleep 0.1
done
rm -f "$work/resume.log"
echo "the road with a drop at 60 % ..."
run_once "$work/resume.a" "$work/out/Quorvane-0.2.0-updater-*/Quorvane-0.2.0-installer.exe" \
  "$road" "$resume_url" "$work/package.prehashed.sig" "$work/key.pub" "$work/out" "$tls/ca.pem"
kill "$resume_pid" 2>/dev/null || true
wait "$resume_pid" 2>/dev/null || true

echo "load after:  $(uptime)"
echo
echo "package ${package_mib} MiB; ${runs} runs of each after one warm-up, in turn; timed as whole commands"
echo "A = ours; B = minisign -V (verify-*) or curl -o FILE && minisign -V -m FILE over loopback HTTPS (road-*)"
for column in "1 wall seconds" "2 CPU seconds (user + system)"; do
  read -r number title <<<"$column"
  echo
  printf '%-18s %9s %9s %9s %9s %12s %14s\n' "$title" "A min" "A median" "B min" "B median" "A/B medians" "A/B pairwise"
  for name in "${results[@]}"; do
    read -r a_min a_median <<<"$(min_median "$work/$name.a" "$number" 1)"
    read -r b_min b_median <<<"$(min_median "$work/$name.b" "$number" 1)"
    printf '%-18s %9s %9s %9s %9s %12s %14s\n' "$name" "$a_min" "$a_median" "$b_min" "$b_median" \
      "$(awk -v a="$a_median" -v b="$b_median" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }')" \
      "$(pairwise_median_ratio "$work/$name.a" "$work/$name.b" "$number")"
  done
done
echo
printf '%-18s %14s %16s %14s %16s\n' "peak memory" "A median MiB" "A / package" "B median MiB" "B / package"
for name in "${results[@]}"; do
  read -r _ a_peak <<<"$(min_median "$work/$name.a" 3 1024)"
  read -r _ b_peak <<<"$(min_median "$work/$name.b" 3 1024)"
  printf '%-18s %14.1f %16s %14.1f %16s\n' "$name" "$a_peak" \
    "$(awk -v a="$a_peak" -v p="$package_mib" 'BEGIN { printf "%.2f", a / p }')" "$b_peak" \
    "$(awk -v a="$b_peak" -v p="$package_mib" 'BEGIN { printf "%.2f", a / p }')"
done

echo
read -r _ big_peak <<<"$(min_median "$work/road-prehashed.a" 3 1024)"
read -r _ small_peak <<<"$(min_median "$work/road-1MiB.a" 3 1024)"
printf 'peak memory of our road, median MiB: %.1f for %s MiB, %.1f for 1 MiB; growth with the package %.1f MiB\n' \
  "$big_peak" "$package_mib" "$small_peak" "$(awk -v a="$big_peak" -v b="$small_peak" 'BEGIN { print a - b }')"
echo
echo "resume after a drop at 60 % (prehashed road), per request: Range, status, body bytes sent"
cat "$work/resume.log"
awk -v p="$package_bytes" '{ t += $3 } END { printf "total %d bytes = %.4f x the package\n", t, t / p }' "$work/resume.log"
[ "$(wc -l <"$work/resume.log")" -ge 2 ] || fail "the drop was not retried"
