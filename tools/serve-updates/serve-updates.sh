#!/usr/bin/env bash
# Local update service for development: shows the whole update road on one
# machine. It builds the client pointed at https://127.0.0.1:PORT, makes a
# throw-away test CA and a demo signing key, packages a "0.2.0" whose
# installer is a script, signs it and writes latest.json and its signature
# latest.json.minisig with the release tool, serves them over HTTPS and
# starts the client. The client offers 0.2.0;
# accept it and the "installer" reports the hand-off.
#
#   tools/serve-updates/serve-updates.sh [--port PORT] [--no-client] [--headless]
#
#   --port PORT   port on 127.0.0.1 (default 8443; the client build is made for it)
#   --no-client   only serve; prints how to start the demo client yourself
#   --headless    no display needed: runs the client under Xvfb, accepts the
#                 offer with xdotool and keeps screenshots of each step
#
# Trust: the client trusts only the system's CA store. The demo client runs
# in a private mount namespace in which the system bundle file is replaced by
# a copy that also holds the demo CA (unshare + a bind mount). The system's
# store is never changed, nothing else sees the demo CA, and the namespace
# disappears with the client. This needs root or unprivileged user
# namespaces (Debian's default).
#
# Everything lives in build-serve-updates/ (ignored by git); the demo key is
# unencrypted and good for nothing but this demo.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="${QUORVANE_SERVE_DIR:-$root/build-serve-updates}"
port=8443
start_client=1
headless=0
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="${2:-}"; shift $(($# > 1 ? 2 : 1)) ;;
    --no-client) start_client=0; shift ;;
    --headless) headless=1; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "serve-updates: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$port" in ''|*[!0-9]*) echo "serve-updates: --port needs a number" >&2; exit 2 ;; esac

log() { printf '\033[1m[serve-updates]\033[0m %s\n' "$*" >&2; }

build="$work/build"
keys="$work/keys"
tls="$work/tls"
site="$work/site"
downloads="$site/downloads/desktop"
handoff_log="$work/handoff.log"
mkdir -p "$build" "$keys" "$tls" "$downloads"
jobs="${QUORVANE_JOBS:-$(nproc)}"

configure() {
  local pubkey_setting=()
  [ -f "$keys/update-pubkey.txt" ] && pubkey_setting=(-DQUORVANE_UPDATE_PUBKEY_FILE="$keys/update-pubkey.txt")
  local extra=()
  read -ra extra <<<"${QUORVANE_CONFIGURE_EXTRA:-}"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF \
    -DQUORVANE_BUILD_BENCHMARKS=OFF -DQUORVANE_SERVICE_HOST="127.0.0.1:$port" "${pubkey_setting[@]}" \
    "${extra[@]}" >/dev/null
}

# 1. The tools, then a demo key pair (kept between runs, so the client is not
#    rebuilt each time), then the client that trusts that key.
log "building the release tool and the update server in $build"
configure
cmake --build "$build" -j"$jobs" --target quorvane-release quorvane-serve-updates >/dev/null
release_tool="$build/tools/quorvane-release/quorvane-release"
server="$build/tools/serve-updates/quorvane-serve-updates"
if [ ! -f "$keys/demo-release.key" ]; then
  log "making the demo key pair (unencrypted: demo only)"
  "$release_tool" keygen --unencrypted --force -s "$keys/demo-release.key" -p "$keys/demo-release.pub" \
    >"$keys/update-pubkey.txt"
fi
log "building the demo client for https://127.0.0.1:$port (the first build takes a while)"
configure
cmake --build "$build" -j"$jobs" --target quorvane >/dev/null
client="$build/app/src/lib/quorvane"

# 2. A throw-away CA and a server certificate for 127.0.0.1, made afresh on
#    every run; libcurl checks the subjectAltName, not the common name.
log "making the demo CA and server certificate in $tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -keyout "$tls/ca-key.pem" -out "$tls/ca.pem" -subj "/CN=Quorvane demo update CA (throw-away)" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$tls/server-key.pem" -out "$tls/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
  "extendedKeyUsage=serverAuth" "subjectAltName=IP:127.0.0.1,DNS:localhost" >"$tls/server-ext.cnf"
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca-key.pem" -set_serial "0x$(openssl rand -hex 8)" \
  -days 2 -extfile "$tls/server-ext.cnf" -out "$tls/server.pem" 2>/dev/null
rm -f "$tls/ca-key.pem" "$tls/server.csr"
system_bundle=/etc/ssl/certs/ca-certificates.crt
cat "$system_bundle" "$tls/ca.pem" >"$tls/trust-bundle.pem"

# 3. Version 0.2.0: a ZIP holding an "installer" that records how it was
#    started (the client unpacks it and keeps its executable bit).
log "packaging, signing and announcing version 0.2.0"
package_dir="$work/package"
rm -rf "$package_dir" && mkdir -p "$package_dir"
installer="$package_dir/Quorvane_0.2.0_x64-setup.exe"
cat >"$installer" <<EOF
#!/bin/sh
# Stand-in for the Quorvane 0.2.0 installer: records its command line.
{ printf '%s installer started with:' "\$(date +%H:%M:%S)"; for a in "\$@"; do printf ' [%s]' "\$a"; done; echo; } >>'$handoff_log'
if [ -n "\${DISPLAY:-}" ] && command -v xmessage >/dev/null 2>&1; then
  xmessage -center -timeout 120 "Quorvane 0.2.0 installer started with: \$*" >/dev/null 2>&1 &
fi
exit 0
EOF
chmod 755 "$installer"
package="$downloads/Quorvane_0.2.0_x64-setup.zip"
rm -f "$package"
(cd "$package_dir" && zip -q -X "$package" "$(basename "$installer")")
"$release_tool" sign -s "$keys/demo-release.key" --version 0.2.0 "$package"
"$release_tool" manifest -s "$keys/demo-release.key" --version 0.2.0 --notes "Demo release served by serve-updates" \
  --url "https://127.0.0.1:$port/downloads/desktop/$(basename "$package")" \
  --signature "$package.sig" -o "$downloads/latest.json"
rm -f "$handoff_log"
# The client leaves the unpacked package in the temporary folder (the real
# installer runs from there); the demo removes the ones it made.
started_marker="$work/started"
touch "$started_marker"

# 4. Serve.
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  find "${TMPDIR:-/tmp}" -maxdepth 1 -type d -name 'Quorvane-0.2.0-updater-*' -newer "$started_marker" \
    -exec rm -rf {} + 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM
server_log="$work/server.log"
: >"$server_log"
"$server" --root "$site" --cert "$tls/server.pem" --key "$tls/server-key.pem" --port "$port" >>"$server_log" 2>&1 &
pids+=($!)
tail -n +1 -f "$server_log" >&2 &
pids+=($!)
# The server prints its "serving" line once it listens.
until grep -q '^\[serve-updates\] serving' "$server_log"; do
  kill -0 "${pids[0]}" 2>/dev/null || { log "the update server did not start (is port $port free?)"; exit 1; }
  sleep 0.1
done

# Runs a command in a private mount namespace where the system CA bundle
# also holds the demo CA. As root one namespace suffices; otherwise a user
# namespace maps us to root for the bind mount, and a nested one maps back
# to our own ids before the command runs.
with_demo_trust() {
  local mount_then_run='mount --bind "$1" "$2" && shift 2 && exec "$@"'
  if [ "$(id -u)" -eq 0 ]; then
    unshare --mount --propagation private sh -c "$mount_then_run" sh "$tls/trust-bundle.pem" "$system_bundle" "$@"
  else
    unshare --user --map-root-user --mount sh -c "$mount_then_run" sh "$tls/trust-bundle.pem" "$system_bundle" \
      unshare --user --map-user="$(id -u)" --map-group="$(id -g)" "$@"
  fi
}

if [ "$start_client" -eq 0 ]; then
  log "serving https://127.0.0.1:$port/downloads/desktop/latest.json until Ctrl+C"
  log "the demo client is $client; it trusts the demo CA only where the system bundle is swapped, e.g.:"
  log "  sudo unshare --mount sh -c 'mount --bind $tls/trust-bundle.pem $system_bundle && exec $client'"
  wait "${pids[0]}"
  exit 0
fi

if ! with_demo_trust true 2>/dev/null; then
  log "cannot make a private mount namespace here (needs root or unprivileged user namespaces)."
  log "The demo client would not trust the demo CA; start the server with --no-client and see the README."
  exit 1
fi

# Chromium refuses to sandbox itself when run as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
log "starting the demo client (version 0.1.0); it checks for updates at start-up"
if [ "$headless" -eq 0 ] && [ -n "${DISPLAY:-}" ]; then
  log "accept the offer \"Скачать и установить\"; the installer's hand-off is logged in $handoff_log"
  with_demo_trust "$client" || true
else
  [ -n "${DISPLAY:-}" ] || log "no display: running under Xvfb with a tray host"
  if [ -z "${DISPLAY:-}" ] || [ "$headless" -eq 1 ]; then
    # Xvfb picks a free display number itself and writes it to fd 3, so
    # the demo never lands on someone else's display.
    rm -f "$work/xvfb-display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/xvfb-display" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/xvfb-display" ] && break; sleep 0.1; done
    [ -s "$work/xvfb-display" ] || { log "Xvfb did not start"; exit 1; }
    export DISPLAY=":$(tr -d '[:space:]' <"$work/xvfb-display")"
    trayer --edge top --align right --widthtype request --height 32 >/dev/null 2>&1 &
    pids+=($!)
  fi
  with_demo_trust "$client" &
  client_pid=$!
  # Stopped first on the way out, before its X server goes.
  pids=("$client_pid" "${pids[@]}")
  offer=""
  for _ in $(seq 300); do
    offer="$(xdotool search --onlyvisible --name "Доступно обновление" 2>/dev/null | tail -n1 || true)"
    [ -n "$offer" ] && break
    sleep 0.2
  done
  if [ -z "$offer" ]; then
    log "no update offer appeared within a minute"
    import -window root "$work/no-offer.png" || true
    exit 1
  fi
  sleep 1
  import -window root "$work/1-offer.png"
  log "offer shown (screenshot $work/1-offer.png); accepting it"
  # "Скачать и установить" is the dialog's default button.
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$offer" 2>/dev/null || true
    xdotool key Return 2>/dev/null || true
    for _ in $(seq 50); do
      [ -s "$handoff_log" ] || ! kill -0 "$client_pid" 2>/dev/null && break
      sleep 0.2
    done
    [ -s "$handoff_log" ] || ! kill -0 "$client_pid" 2>/dev/null && break
  done
  sleep 1
  import -window root "$work/2-handoff.png" || true
  wait "$client_pid" && log "client ended with status 0" || log "client ended with status $?"
fi

if [ -s "$handoff_log" ]; then
  log "hand-off seen: $(cat "$handoff_log")"
else
  log "no hand-off happened (was the offer declined?)"
fi
