#!/usr/bin/env bash
# The updater on a filtered network: the first of two DNS-over-HTTPS
# resolvers refuses connections, drops every packet (silent), or works; the
# second always works. Times the first check of a process, a second check in
# the same process (a manual check after the start-up one), and the whole
# road (first check, then the package download and its signature check),
# through the client's own check and download code (failover_road_cli).
# Runs as root in a private network namespace with only loopback and a veth
# pair that swallows every packet sent to the silent address; a local HTTPS update service
# (quorvane-serve-updates) answers for quorvane-service.test, a name only the
# local resolvers (tests/e2e/doh_server.py) know. The bench fails if the
# silent resolver's link saw no packet, since it would then have measured
# nothing. A benchmark, not a test: it prints medians and judges nothing.
#
#   bench/failover/failover.sh [build dir]    (inside ./dev shell)
#   RUNS         runs of each case, taken in turn (default 5)
#   PACKAGE_MIB  package size in MiB (default 8)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-${QUORVANE_BUILD_DIR:-$root/build}}"
runs="${RUNS:-5}"
package_mib="${PACKAGE_MIB:-8}"
fail() { printf 'failover: %s\n' "$*" >&2; exit 1; }

if [ "${QUORVANE_FAILOVER_INSIDE:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || fail "needs root for a private network namespace"
  for tool in ip unshare minisign python3 curl base64; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
  done
  [ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build folder"
  cmake --build "$build" --target failover_road_cli quorvane-serve-updates -j2 >/dev/null
  echo "load before: $(uptime)"
  QUORVANE_FAILOVER_INSIDE=1 unshare --net -- "$0" "$build"
  echo "load after:  $(uptime)"
  exit 0
fi

road="$build/bench/failover/failover_road_cli"
server="$build/tools/serve-updates/quorvane-serve-updates"
tls="$build/test-tls"
[ -f "$tls/server.pem" ] || fail "$tls has no test certificate: build the tests first"
service_name=quorvane-service.test
service_port=9443
second_port=9444
first_port=9445
refusing_port=9446
silent_address=10.77.0.9
other_silent_address=10.77.0.10

ip link set lo up
# Frames sent out of one end of a veth pair towards a hardware address that
# the other end does not have are dropped there: connecting to the address
# behind it gets no answer at all, as towards a resolver that a filter
# silences.
ip link add quorvane-drop type veth peer name quorvane-sink
ip addr add 10.77.0.1/24 dev quorvane-drop
ip link set quorvane-drop up
ip link set quorvane-sink up
for address in "$silent_address" "$other_silent_address"; do
  ip neigh add "$address" lladdr 02:00:00:00:77:09 dev quorvane-drop nud permanent
done

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-failover.XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/site" "$work/out"
{ printf 'MZ'; head -c $((package_mib * 1024 * 1024 - 2)) /dev/urandom; } >"$work/site/package.bin"
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -S -s "$work/key.sec" -m "$work/site/package.bin" -x "$work/package.sig" >/dev/null </dev/null
printf '{"version":"0.2.0","url":"https://%s:%s/package.bin","signature":"%s","pub_date":"%s","expires":"%s"}' \
  "$service_name" "$service_port" "$(base64 -w0 "$work/package.sig")" \
  "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$(date -u -d '+30 days' +%Y-%m-%dT%H:%M:%SZ)" >"$work/site/latest.json"
# The client reads only a manifest signed with its key, published beside it.
minisign -S -s "$work/key.sec" -m "$work/site/latest.json" -x "$work/site/latest.json.minisig" >/dev/null </dev/null

"$server" --root "$work/site" --cert "$tls/server.pem" --key "$tls/server-key.pem" --port "$service_port" \
  >/dev/null 2>&1 &
pids+=($!)
for port in "$second_port" "$first_port"; do
  python3 -c '
import sys, time
sys.path.insert(0, sys.argv[1])
from doh_server import DohServer
DohServer(sys.argv[2], int(sys.argv[3]), {sys.argv[4]: "127.0.0.1"})
while True:
    time.sleep(3600)
' "$root/tests/e2e" "$tls" "$port" "$service_name" &
  pids+=($!)
done
for port in "$service_port" "$second_port" "$first_port"; do
  for _ in $(seq 100); do
    curl -s --cacert "$tls/ca.pem" -o /dev/null "https://127.0.0.1:$port/" && break
    sleep 0.1
  done
done

second="https://127.0.0.1:$second_port/dns-query"
declare -A first=(
  [refusing]="https://127.0.0.1:$refusing_port/dns-query"
  [silent]="https://$silent_address/dns-query"
  [working]="https://127.0.0.1:$first_port/dns-query"
)
cases=(refusing silent working)
manifest="https://$service_name:$service_port/latest.json"
# /proc/net/dev is this namespace's own view (/sys would show the host's).
sent_towards_silent() { tr ':' ' ' </proc/net/dev | awk '$1 == "quorvane-drop" { print $11 }'; }
dropped_before=$(sent_towards_silent)

echo "package ${package_mib} MiB, $runs runs of each case in turn; seconds"
for ((run = 0; run < runs; run++)); do
  for case in "${cases[@]}"; do
    "$road" "$manifest" "$work/key.pub" "$work/out" "$tls/ca.pem" "${first[$case]}" "$second" \
      >"$work/stdout" 2>"$work/stderr" || fail "$case: $(cat "$work/stderr")"
    cat "$work/stdout" >>"$work/$case"
    [ "$run" -eq 0 ] && { echo "--- what the first run with the $case first resolver waited for:"; cat "$work/stderr"; }
  done
done
# Both resolvers silent: how long until the check gives up, and with what.
dead_runs=$(( (runs + 1) / 2 ))
for ((run = 0; run < dead_runs; run++)); do
  started=$(date +%s.%N)
  if "$road" "$manifest" "$work/key.pub" "$work/out" "$tls/ca.pem" "${first[silent]}" \
      "https://$other_silent_address/dns-query" >"$work/stdout" 2>"$work/stderr"; then
    fail "a check with every resolver silent succeeded"
  fi
  awk -v now="$(date +%s.%N)" -v started="$started" 'BEGIN { printf "%.3f\n", now - started }' >>"$work/all-silent"
  grep -q "check failed: error sending request for url ($manifest)" "$work/stderr" ||
    fail "unexpected failure with every resolver silent: $(cat "$work/stderr")"
done
echo "--- what the last run with every resolver silent waited for:"
cat "$work/stderr"
dropped=$(($(sent_towards_silent) - dropped_before))
[ "$dropped" -gt 0 ] || fail "no packet went to the silent resolver: nothing was measured"
echo "packets swallowed on the way to the silent resolver: $dropped"

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { grep -o "$2=[0-9.]*" "$work/$1" | cut -d= -f2; }
printf '\n%-16s %12s %13s %9s %7s\n' "first resolver" "first check" "second check" download road
for case in "${cases[@]}"; do
  printf '%-16s %12s %13s %9s %7s\n' "$case" "$(field "$case" first_check | median)" \
    "$(field "$case" second_check | median)" "$(field "$case" download | median)" "$(field "$case" road | median)"
done
printf '%-16s %12s   (check failed: no resolver gave the address; median of %s)\n' "all silent" \
  "$(median <"$work/all-silent")" "$dead_runs"
