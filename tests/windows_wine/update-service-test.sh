#!/usr/bin/env bash
# The update service as Windows code under Wine, against local peers:
#   update-service-test.sh UPDATE_SERVICE_BUILD WORK_DIR RELEASE_TOOL
# The installed 0.1.0 (linking the real update service, built for Windows)
# runs a manual check through the update flow, its dialogs answered from a
# script. The update host's name is known only to the template's
# DNS-over-HTTPS resolver; its server's CA only to Wine's system store.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$1"
work="$2"
release_tool="$3"
source "$here/wine-test-lib.sh"

rm -rf "$work"; mkdir -p "$work/site"
peers=()
trap 'for pid in "${peers[@]}"; do kill "$pid" 2>/dev/null; done; wine "$build/system_root_store.exe" remove "$work/ca.der" >/dev/null 2>&1; true' EXIT
clean_slate
updater_folders() { find "$user_dir" -type d -name 'Quorvane-*-updater-*' 2>/dev/null; }
updater_folders | xargs -r rm -rf

echo "--- a CA and the update host's certificate"
host=updates.quorvane.test
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Quorvane test CA" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl x509 -in "$work/ca.pem" -outform der -out "$work/ca.der"
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$host" \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile <(printf 'subjectAltName=DNS:%s,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' "$host") \
  -out "$work/server.pem" 2>/dev/null

start_peer() {  # name, then the peer's arguments; sets port_<name>
  local name="$1"; shift
  python3 "$here/update-service-peers.py" "$@" > "$work/$name.port" 2> "$work/$name.err" &
  peers+=($!)
  for _ in $(seq 100); do [ -s "$work/$name.port" ] && break; sleep 0.1; done
  [ -s "$work/$name.port" ] || { cat "$work/$name.err"; fail "the $name did not start"; }
  printf -v "port_$name" '%s' "$(head -1 "$work/$name.port")"
}
start_peer site https-site "$work/site" "$work/server.pem" "$work/server.key" "$work/site.log"
start_peer resolver doh "$work/server.pem" "$work/server.key" "$work/resolver.log"
start_peer proxy connect-proxy "$work/proxy.log"
touch "$work/site.log" "$work/resolver.log" "$work/proxy.log"

echo "--- 0.1.0 installed; 0.2.0 packed, signed and offered"
mkdir -p "$work/payload-0.1.0" "$work/payload-0.2.0"
cp "$build/client-0.1.0/quorvane.exe" "$work/payload-0.1.0/"
cp "$build/client-0.2.0/quorvane.exe" "$work/payload-0.2.0/"
echo "0.2.0 notes" > "$work/payload-0.2.0/notes.txt"
build_installer "$work/payload-0.1.0" "$work/setup-0.1.0.exe" 0.1.0
wine "$work/setup-0.1.0.exe" /S
cmp -s "$install_dir/quorvane.exe" "$work/payload-0.1.0/quorvane.exe" || fail "0.1.0 not installed"
package="$work/site/Quorvane_0.2.0_x64-setup.exe"
build_installer "$work/payload-0.2.0" "$package" 0.2.0
"$release_tool" keygen --unencrypted -s "$work/update.key" -p "$work/update.pub" > "$work/pubkey.txt"
# The stand-in client's identifier, which its packages' signatures must name.
product=org.quorvane.desktop
# One publication time for every manifest of the test: the client refuses a
# manifest published before one it took, and the cases below take them in
# another order than they were written.
published="$(date -u +%Y-%m-%dT%H:%M:%SZ)"
"$release_tool" sign -s "$work/update.key" --product "$product" --version 0.2.0 "$package" >/dev/null
site="https://$host:$port_site"
"$release_tool" manifest -s "$work/update.key" --product "$product" --pub-date "$published" --version 0.2.0 \
  --url "$site/Quorvane_0.2.0_x64-setup.exe" \
  --signature "$package.sig" --notes "update service test" -o "$work/site/latest.json" >/dev/null
# The same signature over a package changed in its last byte.
cp "$package" "$work/site/tampered.exe"
last="$(tail -c 1 "$package" | od -An -tu1 | tr -d ' ')"
printf "\\$(printf '%03o' $((last ^ 1)))" |
  dd of="$work/site/tampered.exe" bs=1 seek=$(($(stat -c %s "$package") - 1)) conv=notrunc status=none
"$release_tool" manifest -s "$work/update.key" --product "$product" --pub-date "$published" --version 0.2.0 \
  --url "$site/tampered.exe" \
  --signature "$package.sig" -o "$work/site/tampered.json" >/dev/null
# The genuine 0.1.0 installer, signed as 0.1.0, offered as 9.9.9 in a
# manifest signed with the same key (with minisign itself: the release tool
# refuses to write a manifest whose package names another version).
relabelled="$work/site/relabelled.exe"
cp "$work/setup-0.1.0.exe" "$relabelled"
"$release_tool" sign -s "$work/update.key" --product "$product" --version 0.1.0 "$relabelled" >/dev/null
expires="$(date -u -d '+30 days' +%Y-%m-%dT%H:%M:%SZ)"
printf '{"version":"9.9.9","pub_date":"%s","expires":"%s","platforms":{"windows-x86_64-nsis":{"url":"%s","signature":"%s"}}}' \
  "$published" "$expires" "$site/relabelled.exe" "$(cat "$relabelled.sig")" > "$work/site/relabelled.json"
minisign -S -s "$work/update.key" -m "$work/site/relabelled.json" -x "$work/site/relabelled.json.minisig" \
  -t "relabelled" </dev/null >/dev/null

# Runs the installed 0.1.0's manual check: run_client NAME ENDPOINT_PATH
# ANSWERS [ARGUMENTS...]; its update log, dialogs and status land in
# $work/NAME.{log,dialogs,status}.
run_client() {
  local name="$1" endpoint="$2" answers="$3"; shift 3
  local status=0
  env -u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY -u no_proxy -u NO_PROXY \
    "${client_env[@]}" \
    QUORVANE_CLIENT_ENDPOINT="$site/$endpoint" \
    QUORVANE_CLIENT_PUBKEY="$(cat "$work/pubkey.txt")" \
    QUORVANE_CLIENT_DOH="https://127.0.0.1:$port_resolver/dns-query" \
    QUORVANE_CLIENT_LOG="$(windows_path "$work/$name.log")" \
    QUORVANE_CLIENT_DIALOGS="$(windows_path "$work/$name.dialogs")" \
    QUORVANE_CLIENT_ANSWERS="$answers" \
    QUORVANE_CLIENT_RECORD="$(windows_path "$work/record")" \
    timeout 120 "$QUORVANE_WINE" "$install_dir/quorvane.exe" "$@" || status=$?
  echo "$status" > "$work/$name.status"
  touch "$work/$name.log" "$work/$name.dialogs"
}
client_env=()

# Wine's Schannel does not check the server's chain when libcurl leaves
# the check to it (with the CA never added, or taken out, the check still
# succeeds), so under Wine this shows the road over HTTPS and the resolver,
# not the trust decision; the CA goes into the store as on Windows.
echo "--- over HTTPS, the name from the DNS-over-HTTPS resolver: 0.2.0 offered"
wine "$build/system_root_store.exe" add "$work/ca.der" || fail "cannot add the CA to the system store"
run_client trusted latest.json decline
grep -q 'failed to check' "$work/trusted.log" && { cat "$work/trusted.log"; fail "the check failed"; }
grep -q 'Доступна новая версия Quorvane 0.2.0' "$work/trusted.dialogs" ||
  { cat "$work/trusted.dialogs" "$work/trusted.log"; fail "0.2.0 was not offered"; }
grep -qx "GET /latest.json" "$work/site.log" || fail "the endpoint was not asked"
grep -q "^$host 1\$" "$work/resolver.log" || { cat "$work/resolver.log"; fail "the DNS-over-HTTPS resolver was not asked for $host"; }


echo "--- through a CONNECT proxy: a package changed in one byte is refused, nothing in %TEMP%"
: > "$work/proxy.log"
temp_dir="$user_dir/AppData/Local/Temp"
mkdir -p "$temp_dir"
find "$temp_dir" | sort > "$work/temp-before"
client_env=(HTTPS_PROXY="http://127.0.0.1:$port_proxy")
run_client tampered tampered.json accept
client_env=()
[ "$(grep -c "^CONNECT $host:$port_site\$" "$work/proxy.log")" -eq 3 ] ||
  { cat "$work/proxy.log"; fail "the manifest, its signature and the package did not all go through the proxy"; }
grep -q "Не удалось скачать или установить обновление:" "$work/tampered.dialogs" &&
  tail -2 "$work/tampered.dialogs" | head -1 | grep -q "The signature verification failed\$" ||
  { cat "$work/tampered.dialogs"; fail "the changed package was not refused with the verifier's text"; }
find "$temp_dir" | sort > "$work/temp-after"
cmp -s "$work/temp-before" "$work/temp-after" ||
  { diff "$work/temp-before" "$work/temp-after"; fail "a refused package left something in %TEMP%"; }

echo "--- a genuine older package offered as 9.9.9 is refused after its download, nothing handed off"
find "$temp_dir" | sort > "$work/temp-before"
run_client relabelled relabelled.json accept
grep -q "Не удалось скачать или установить обновление:" "$work/relabelled.dialogs" &&
  tail -2 "$work/relabelled.dialogs" | head -1 | grep -q "The signature is for Quorvane 0.1.0, not for the offered 9.9.9\$" ||
  { cat "$work/relabelled.dialogs" "$work/relabelled.log"; fail "the relabelled package was not refused with its text"; }
[ -z "$(find "$user_dir" -type d -name 'Quorvane-9.9.9-updater-*')" ] || fail "the relabelled package was handed off"
cmp -s "$install_dir/quorvane.exe" "$work/payload-0.1.0/quorvane.exe" || fail "the installation changed"
find "$temp_dir" | sort > "$work/temp-after"
cmp -s "$work/temp-before" "$work/temp-after" ||
  { diff "$work/temp-before" "$work/temp-after"; fail "a refused package left something in %TEMP%"; }

echo "--- NO_PROXY names the update host: the proxy is not asked for it"
: > "$work/proxy.log"
client_env=(HTTPS_PROXY="http://127.0.0.1:$port_proxy" NO_PROXY="$host")
run_client no-proxy latest.json decline
client_env=()
grep -q 'Доступна новая версия Quorvane 0.2.0' "$work/no-proxy.dialogs" || { cat "$work/no-proxy.log"; fail "no offer"; }
# The resolver on 127.0.0.1 is not named in NO_PROXY: its requests may go
# through the proxy; the update host's may not.
! grep -q "^CONNECT $host:" "$work/proxy.log" || { cat "$work/proxy.log"; fail "the proxy was asked despite NO_PROXY"; }

echo "--- the whole road: accepted, verified, handed over, installed, restarted"
touch "$work/before-hand-off"
run_client road latest.json accept --профиль "Мой профиль" "a b"
[ "$(cat "$work/road.status")" -eq 0 ] || { cat "$work/road.log" "$work/road.dialogs"; fail "the hand-off ended with status $(cat "$work/road.status")"; }
[ "$(od -c < "$work/record-0.1.0")" = "$(printf '0.1.0\0--профиль\0Мой профиль\0a b\0' | od -c)" ] ||
  { od -c < "$work/record-0.1.0"; fail "0.1.0 got other arguments"; }
wait_for "$work/record-0.2.0" 60 || { cat "$work/road.log" "$work/road.dialogs"; fail "the updated program was not restarted"; }
[ "$(od -c < "$work/record-0.2.0")" = "$(printf '0.2.0\0--профиль\0Мой профиль\0a b\0' | od -c)" ] ||
  { od -c < "$work/record-0.2.0"; fail "0.2.0 was restarted with other arguments"; }
cmp -s "$install_dir/quorvane.exe" "$work/payload-0.2.0/quorvane.exe" || fail "quorvane.exe not replaced"
cmp -s "$install_dir/notes.txt" "$work/payload-0.2.0/notes.txt" || fail "notes.txt not installed"
handed="$(find "$user_dir" -path '*/Quorvane-0.2.0-updater-*/*' -type f -newer "$work/before-hand-off")"
[ "$(printf '%s\n' "$handed" | grep -c .)" -eq 1 ] || fail "expected one handed-over installer file, found: $handed"
cmp -s "$handed" "$package" || fail "the installer file differs from the signed package"

echo "update service test passed"
