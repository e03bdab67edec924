#!/usr/bin/env bash
# The whole update road with stand-ins, its Windows half under Wine:
#   update-road-test.sh CROSS_BUILD_DIR WORK_DIR ROAD_CLIENT RELEASE_TOOL
# 1. the stand-in client 0.1.0 is installed by its installer, silently;
# 2. ./dev package-windows makes the 0.2.0 installer from a payload folder;
#    the release tool signs it and writes the manifest for it;
# 3. a local server serves both; the client's own check, download and
#    signature check (on Linux: libsodium has no mingw build here) accept
#    the package, and refuse a copy that differs in one byte;
# 4. the installed 0.1.0, started with --flag "a b", hands the verified
#    package over as the client does: into a new folder in %TEMP%, started
#    through ShellExecuteW with /P /R /UPDATE /ARGS and its arguments; it ends;
# 5. the installer waits for it to end, installs 0.2.0 in its place and
#    restarts it with exactly those two arguments.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cross="$1"
work="$2"
road_client="$3"
release_tool="$4"
source "$here/wine-test-lib.sh"

rm -rf "$work"; mkdir -p "$work/site"
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; true' EXIT
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane'
rm -rf "$install_dir"
wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
find "$user_dir" -type d -name 'Quorvane-0.2.0-updater-*' -exec rm -rf {} + 2>/dev/null || true

echo "--- 0.1.0 installed"
mkdir -p "$work/payload-0.1.0" "$work/payload-0.2.0"
cp "$cross/payload-0.1.0/quorvane.exe" "$work/payload-0.1.0/"
cp "$cross/payload-0.2.0/quorvane.exe" "$work/payload-0.2.0/"
echo "0.2.0 notes" > "$work/payload-0.2.0/notes.txt"
"$root/installer/windows/build-installer.sh" "$work/payload-0.1.0" "$work/setup-0.1.0.exe" 0.1.0 >/dev/null
wine "$work/setup-0.1.0.exe" /S
cmp -s "$install_dir/quorvane.exe" "$work/payload-0.1.0/quorvane.exe" || fail "0.1.0 not installed"

echo "--- 0.2.0 packed, signed and offered"
package="$work/site/Quorvane_0.2.0_x64-setup.exe"
"$root/dev" package-windows "$work/payload-0.2.0" "$package" 0.2.0 >/dev/null
"$release_tool" keygen --unencrypted -s "$work/update.key" -p "$work/update.pub" > "$work/pubkey.txt"
"$release_tool" sign -s "$work/update.key" --version 0.2.0 "$package" >/dev/null
[ -s "$package.sig" ] || fail "the release tool wrote no signature"
# The server's port is known only once it listens.
python3 -c '
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
print(server.server_address[1], flush=True)
server.serve_forever()
' "$work/site" > "$work/port" &
server=$!
wait_for "$work/port" 10 && for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(cat "$work/port")"; [ -n "$port" ] || fail "the local server did not start"
site="http://127.0.0.1:$port"
"$release_tool" manifest --version 0.2.0 --url "$site/Quorvane_0.2.0_x64-setup.exe" \
  --signature "$package.sig" --notes "road test" -o "$work/site/latest.json" >/dev/null
# The same signature over a package changed in its last byte.
cp "$package" "$work/site/tampered.exe"
last="$(tail -c 1 "$package" | od -An -tu1 | tr -d ' ')"
printf "\\$(printf '%03o' $((last ^ 1)))" |
  dd of="$work/site/tampered.exe" bs=1 seek=$(($(stat -c %s "$package") - 1)) conv=notrunc status=none
"$release_tool" manifest --version 0.2.0 --url "$site/tampered.exe" \
  --signature "$package.sig" -o "$work/site/tampered.json" >/dev/null

echo "--- checked, downloaded and verified by the client's own code"
# Every *_proxy variable in any letter case, and REQUEST_METHOD: the rule the
# C++ tests' ScopedEnvironment::without_proxy_variables applies.
no_proxy=(env -u REQUEST_METHOD)
while IFS= read -r name; do no_proxy+=(-u "$name"); done < <(env | sed -n 's/^\([^=]*_[Pp][Rr][Oo][Xx][Yy]\)=.*/\1/p')
if "${no_proxy[@]}" "$road_client" "$site/tampered.json" "$work/pubkey.txt" 0.1.0 "$work/tampered-verified.exe" \
    2> "$work/tampered.err"; then
  fail "a package changed in one byte was accepted"
fi
grep -qx 'verification: The signature verification failed' "$work/tampered.err" ||
  { cat "$work/tampered.err"; fail "the changed package failed for another reason"; }
[ ! -e "$work/tampered-verified.exe" ] || fail "a refused package was written"
offered="$("${no_proxy[@]}" "$road_client" "$site/latest.json" "$work/pubkey.txt" 0.1.0 "$work/verified.exe")" ||
  fail "the client refused the signed package"
[ "$offered" = 0.2.0 ] || fail "offered $offered"
cmp -s "$work/verified.exe" "$package" || fail "the downloaded package differs"

echo "--- handed over by the installed 0.1.0, installed, restarted"
export QUORVANE_STANDIN_RECORD QUORVANE_STANDIN_PACKAGE
QUORVANE_STANDIN_RECORD="$(wine winepath -w "$work/record" 2>/dev/null | tr -d '\r')"
QUORVANE_STANDIN_PACKAGE="$(wine winepath -w "$work/verified.exe" 2>/dev/null | tr -d '\r')"
touch "$work/before-hand-off"
status=0
wine "$install_dir/quorvane.exe" --flag "a b" || status=$?
unset QUORVANE_STANDIN_PACKAGE
[ "$status" -eq 0 ] || fail "the hand-off ended with status $status"
[ "$(od -c < "$work/record-0.1.0")" = "$(printf '0.1.0\0--flag\0a b\0' | od -c)" ] || fail "0.1.0 got other arguments"
wait_for "$work/record-0.2.0" 30 || fail "the updated program was not restarted"
[ "$(od -c < "$work/record-0.2.0")" = "$(printf '0.2.0\0--flag\0a b\0' | od -c)" ] ||
  { od -c < "$work/record-0.2.0"; fail "0.2.0 was restarted with other arguments"; }
cmp -s "$install_dir/quorvane.exe" "$work/payload-0.2.0/quorvane.exe" || fail "quorvane.exe not replaced"
cmp -s "$install_dir/notes.txt" "$work/payload-0.2.0/notes.txt" || fail "notes.txt not installed"
handed="$(find "$user_dir" -path '*/Quorvane-0.2.0-updater-??????/Quorvane-0.2.0-installer.exe' \
  -newer "$work/before-hand-off")"
[ "$(printf '%s\n' "$handed" | grep -c .)" -eq 1 ] || fail "expected one handed-over installer file, found: $handed"
cmp -s "$handed" "$package" || fail "the installer file differs from the signed package"

echo "update road test passed"
