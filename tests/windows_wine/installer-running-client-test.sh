#!/usr/bin/env bash
# The installer and the uninstaller with a client that is running, the list
# of installed files, and arguments that NSIS would read as its own switches,
# under Wine with stand-in payloads:
#   installer-running-client-test.sh CROSS_BUILD_DIR WORK_DIR
# 1. a manual install (no /UPDATE) while the installed client runs asks it to
#    close, waits for it and replaces its files;
# 2. an update removes a file the new version no longer brings, and leaves
#    the files the user put there;
# 3. the uninstaller asks a running client to close, then removes what the
#    installed version installed and nothing else;
# 4. the client's hand-off with arguments that hold a double quote or begin
#    a switch: the installer keeps its own folder and mode, and the restarted
#    program gets every other argument as it was.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cross="$1"
work="$2"
source "$here/wine-test-lib.sh"

rm -rf "$work"; mkdir -p "$work"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorvane.lnk"
user_data="$user_dir/AppData/Local/ru.quorvane.desktop"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane'
elsewhere="$WINEPREFIX/drive_c/users/Public/quorvane-elsewhere"
clean_slate() {
  rm -rf "$install_dir" "$shortcut" "$user_data" "$elsewhere"
  wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
}
clean_slate

# The older version brings a file and a folder that the newer one drops.
mkdir -p "$work/payload-0.1.0/legacy" "$work/payload-0.2.0/resources"
cp "$cross/payload-0.1.0/quorvane.exe" "$work/payload-0.1.0/"
echo "0.1.0 notes" > "$work/payload-0.1.0/notes.txt"
echo "0.1.0 only" > "$work/payload-0.1.0/legacy/old.dll"
cp "$cross/payload-0.2.0/quorvane.exe" "$work/payload-0.2.0/"
echo "0.2.0 notes" > "$work/payload-0.2.0/notes.txt"
echo "0.2.0 data" > "$work/payload-0.2.0/resources/data.bin"
"$here/../../installer/windows/build-installer.sh" "$work/payload-0.1.0" "$work/setup-0.1.0.exe" 0.1.0 >/dev/null
"$here/../../installer/windows/build-installer.sh" "$work/payload-0.2.0" "$work/setup-0.2.0.exe" 0.2.0 >/dev/null

export QUORVANE_STANDIN_RECORD
QUORVANE_STANDIN_RECORD="$(wine winepath -w "$work/record" 2>/dev/null | tr -d '\r')"

# Starts the installed client so that it runs until asked to quit (or for
# 100 s); waits until it has started.
start_installed_client() {  # version
  rm -f "$work/record-$1" "$work/record-$1.asked" "$work/record-$1.ended"
  QUORVANE_STANDIN_LINGER_MS=100000 QUORVANE_STANDIN_HEARS_QUIT=1 wine "$install_dir/quorvane.exe" &
  client=$!
  wait_for "$work/record-$1" 20 || fail "the installed client $1 did not start"
  sleep 1  # listening
}

echo "--- a manual install while the client runs"
wine "$work/setup-0.1.0.exe" /S
start_installed_client 0.1.0
echo "changed" > "$work/payload-0.1.0/notes.txt"
"$here/../../installer/windows/build-installer.sh" "$work/payload-0.1.0" "$work/setup-0.1.0b.exe" 0.1.0 >/dev/null
started=$SECONDS
wine "$work/setup-0.1.0b.exe" /S
[ -e "$work/record-0.1.0.asked" ] || fail "the installer did not ask the running client to close"
[ $((SECONDS - started)) -lt 50 ] || fail "the installer waited out its limit instead of asking"
wait "$client" || true
cmp "$install_dir/notes.txt" "$work/payload-0.1.0/notes.txt" || fail "notes.txt not replaced"
cmp "$install_dir/quorvane.exe" "$work/payload-0.1.0/quorvane.exe" || fail "quorvane.exe not replaced"

echo "--- an update drops what the new version no longer brings"
mkdir -p "$user_data"; echo "cookies" > "$user_data/store.json"
echo "mine" > "$install_dir/user-notes.txt"
echo "mine" > "$install_dir/legacy/mine.txt"
wine "$work/setup-0.2.0.exe" /S /UPDATE
cmp "$install_dir/quorvane.exe" "$work/payload-0.2.0/quorvane.exe" || fail "quorvane.exe not updated"
cmp "$install_dir/resources/data.bin" "$work/payload-0.2.0/resources/data.bin" || fail "new file missing"
[ ! -e "$install_dir/legacy/old.dll" ] || fail "a file the new version dropped stayed behind"
[ "$(cat "$install_dir/user-notes.txt")" = "mine" ] || fail "the update removed the user's file"
[ "$(cat "$install_dir/legacy/mine.txt")" = "mine" ] || fail "the update removed the user's file in a dropped folder"

echo "--- uninstall while the client runs"
start_installed_client 0.2.0
wine "$install_dir/uninstall.exe" /S
for _ in $(seq 300); do [ -e "$install_dir/quorvane.exe" ] || break; sleep 0.1; done
[ -e "$work/record-0.2.0.asked" ] || fail "the uninstaller did not ask the running client to close"
wait "$client" || true
for f in quorvane.exe notes.txt resources/data.bin installed-files.txt uninstall.exe; do
  [ ! -e "$install_dir/$f" ] || fail "$f left behind"
done
[ ! -e "$install_dir/resources" ] || fail "an emptied folder left behind"
[ "$(cat "$install_dir/user-notes.txt")" = "mine" ] || fail "the uninstaller removed the user's file"
[ "$(cat "$install_dir/legacy/mine.txt")" = "mine" ] || fail "the uninstaller removed the user's file"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "uninstall entry left behind"
[ "$(cat "$user_data/store.json")" = "cookies" ] || fail "the uninstaller touched user data"

echo "--- arguments that NSIS would read as its own switches"
clean_slate
wine "$work/setup-0.1.0.exe" /S
rm -f "$work/record-0.1.0" "$work/record-0.2.0"
package="$(wine winepath -w "$work/setup-0.2.0.exe" 2>/dev/null | tr -d '\r')"
QUORVANE_STANDIN_PACKAGE="$package" wine "$install_dir/quorvane.exe" \
  --flag 'x" /D=C:\users\Public\quorvane-elsewhere' '/S y' 'a b' || true
wait_for "$work/record-0.2.0" 60 || fail "the updated program was not restarted"
expected="$(printf '0.2.0\0--flag\0a b\0' | od -c)"
[ "$(od -c < "$work/record-0.2.0")" = "$expected" ] || { od -c < "$work/record-0.2.0"; fail "restarted with other arguments"; }
cmp "$install_dir/quorvane.exe" "$work/payload-0.2.0/quorvane.exe" || fail "not updated in its own folder"
[ ! -e "$elsewhere" ] || fail "an argument chose the install folder"
clean_slate
echo "installer running-client test passed"
