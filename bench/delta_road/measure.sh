#!/usr/bin/env bash
# The whole update road with a delta against the same road with the full
# installer, in one run, under Wine: the installed 0.1.0 (the Windows build of
# the update service) checks a local HTTPS endpoint, downloads, verifies,
# hands the package to the installer and ends; the installer applies it and
# starts 0.2.0. The payloads are those of ../delta_size/payloads.sh (Qt
# WebEngine-sized, differing only in the program file). Runs alternate
# between the roads; each starts from a fresh 0.1.0 installation. Run inside
# the build root after a build:
#   ./dev shell bench/delta_road/measure.sh [BUILD_DIR] [RUNS_PER_ROAD]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
runs="${2:-3}"
release="$build/tools/quorvane-release/quorvane-release"
clients="$build/tests/windows_wine/update-service"
for file in "$release" "$clients/client-0.1.0/quorvane.exe" "$clients/client-0.2.0/quorvane.exe" \
            "$clients/system_root_store.exe"; do
  [ -f "$file" ] || { echo "missing $file: build the tests first" >&2; exit 1; }
done
work="$(mktemp -d)"
peers=()
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' DISPLAY= WAYLAND_DISPLAY=
export QUORVANE_WINE QUORVANE_WINESERVER
QUORVANE_WINE="$(command -v /usr/lib/wine/wine64 wine64 wine | head -1)"
QUORVANE_WINESERVER="$(command -v /usr/lib/wine/wineserver64 wineserver | head -1)"
trap 'for pid in "${peers[@]}"; do kill "$pid" 2>/dev/null; done; "$QUORVANE_WINESERVER" -k 2>/dev/null; rm -rf "$work"' EXIT
"$root/tests/windows_wine/wine-prefix.sh" start
source "$root/tests/windows_wine/wine-test-lib.sh"

echo "payloads, installers, keys and peers..." >&2
source "$root/bench/delta_size/payloads.sh"
make_payloads "$work" "$clients"
mkdir -p "$work/site"
build_installer "$work/payload-0.1.0" "$work/setup-0.1.0.exe" 0.1.0
build_installer "$work/payload-0.2.0" "$work/site/full.exe" 0.2.0
"$release" delta --from "$work/payload-0.1.0" --to "$work/payload-0.2.0" --from-version 0.1.0 \
  --version 0.2.0 -o "$work/site/delta.exe" >/dev/null 2>&1
"$release" keygen --unencrypted -s "$work/update.key" -p "$work/update.pub" > "$work/pubkey.txt" 2>/dev/null
# The stand-in client's identifier, which the signatures must name.
product=org.quorvane.desktop
"$release" sign -s "$work/update.key" --product "$product" --version 0.2.0 "$work/site/full.exe" >/dev/null 2>&1
"$release" sign -s "$work/update.key" --product "$product" --version 0.2.0 --from 0.1.0 "$work/site/delta.exe" \
  >/dev/null 2>&1

host=updates.quorvane.test
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Quorvane bench CA" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl x509 -in "$work/ca.pem" -outform der -out "$work/ca.der"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=$host" \
  -CA "$work/ca.pem" -CAkey "$work/ca.key" -keyout "$work/server.key" -out "$work/server.pem" \
  -addext "subjectAltName=DNS:$host,IP:127.0.0.1" -addext "extendedKeyUsage=serverAuth" 2>/dev/null
wine "$clients/system_root_store.exe" add "$work/ca.der" >/dev/null
start_peer() {  # name, then the peer's arguments; sets port_<name>
  local name="$1"; shift
  python3 "$root/tests/windows_wine/update-service-peers.py" "$@" > "$work/$name.port" 2> "$work/$name.err" &
  peers+=($!)
  wait_for_port() { [ -s "$work/$name.port" ]; }
  for _ in $(seq 100); do wait_for_port && break; sleep 0.1; done
  wait_for_port || { cat "$work/$name.err"; fail "the $name did not start"; }
  printf -v "port_$name" '%s' "$(head -1 "$work/$name.port")"
}
start_peer site https-site "$work/site" "$work/server.pem" "$work/server.key" "$work/site.log"
start_peer resolver doh "$work/server.pem" "$work/server.key" "$work/resolver.log"
site="https://$host:$port_site"
# One publication time for both manifests: a client that took one would
# refuse the other as older if a second passed between them.
published="$(date -u +%Y-%m-%dT%H:%M:%SZ)"
"$release" manifest -s "$work/update.key" --product "$product" --pub-date "$published" --version 0.2.0 \
  --url "$site/full.exe" \
  --signature "$work/site/full.exe.sig" -o "$work/site/full.json" >/dev/null
"$release" manifest -s "$work/update.key" --product "$product" --pub-date "$published" --version 0.2.0 \
  --url "$site/full.exe" \
  --signature "$work/site/full.exe.sig" \
  --delta "0.1.0=$site/delta.exe,$work/site/delta.exe.sig" -o "$work/site/delta.json" >/dev/null

fresh_installation() {
  clean_slate
  # The Windows update service's client keeps its hand-off records here.
  rm -rf "$user_dir/AppData/Roaming/org.quorvane.desktop" "$work"/record-*
  find "$user_dir" -maxdepth 4 -type d -name 'Quorvane-*-updater-*' -exec rm -rf {} + 2>/dev/null || true
  wine "$work/setup-0.1.0.exe" /S
  cmp -s "$install_dir/quorvane.exe" "$work/payload-0.1.0/quorvane.exe" || fail "0.1.0 not installed"
}
now() { date +%s.%N; }

# One road: prints "<road> <client seconds> <apply seconds>", where the
# client's part is check, download, verification and hand-off, and the
# apply part runs from the client's end until 0.2.0 has started.
measure_road() {
  local road="$1" start handed_off started
  fresh_installation
  : > "$work/site.log"
  start="$(now)"
  env QUORVANE_CLIENT_ENDPOINT="$site/$road.json" QUORVANE_CLIENT_PUBKEY="$(cat "$work/pubkey.txt")" \
    QUORVANE_CLIENT_DOH="https://127.0.0.1:$port_resolver/dns-query" QUORVANE_CLIENT_ANSWERS=accept \
    QUORVANE_CLIENT_LOG="$(windows_path "$work/$road.log")" QUORVANE_CLIENT_RECORD="$(windows_path "$work/record")" \
    timeout 600 "$QUORVANE_WINE" "$install_dir/quorvane.exe" || fail "the $road road's client failed: $(cat "$work/$road.log")"
  handed_off="$(now)"
  wait_for "$work/record-0.2.0" 600 || fail "0.2.0 did not start after the $road road: $(cat "$work/$road.log")"
  started="$(now)"
  cmp -s "$install_dir/quorvane.exe" "$work/payload-0.2.0/quorvane.exe" || fail "the $road road did not install 0.2.0"
  grep -qx "GET /$road.exe" "$work/site.log" || fail "the $road road fetched: $(cat "$work/site.log")"
  awk -v r="$road" -v s="$start" -v h="$handed_off" -v e="$started" 'BEGIN { printf "%s %.3f %.3f\n", r, h - s, e - h }'
}

for _ in $(seq "$runs"); do
  for road in delta full; do
    echo "  $road road..." >&2
    measure_road "$road" >> "$work/times"
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '| road | package | check, download, verify, hand-off | apply and restart | whole road |\n'
printf '| --- | --- | --- | --- | --- |\n'
for road in delta full; do
  client=$(awk -v r="$road" '$1 == r { print $2 }' "$work/times" | median)
  apply=$(awk -v r="$road" '$1 == r { print $3 }' "$work/times" | median)
  whole=$(awk -v r="$road" '$1 == r { print $2 + $3 }' "$work/times" | median)
  awk -v r="$road" -v s="$(stat -c %s "$work/site/$road.exe")" -v c="$client" -v a="$apply" -v w="$whole" 'BEGIN {
    printf "| %s | %.2f MiB | %.1f s | %.1f s | %.1f s |\n", r, s / 1048576, c, a, w }'
done
echo "runs per road: $runs (medians); every run:" >&2
cat "$work/times" >&2
