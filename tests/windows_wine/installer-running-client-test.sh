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
elsewhere="$WINEPREFIX/drive_c/users/Public/quorvane-elsewhere"
clean_slate_and_elsewhere() {
  clean_slate
  rm -rf "$elsewhere"
}
clean_slate_and_elsewhere
record_starts_in "$work/record"

# The older version brings a file and a folder that the newer one drops.
standin_payload "$cross" 0.1.0 "$work/payload-0.1.0"
mkdir -p "$work/payload-0.1.0/legacy"
echo "0.1.0 notes" > "$work/payload-0.1.0/notes.txt"
echo "0.1.0 only" > "$work/payload-0.1.0/legacy/old.dll"
standin_payload "$cross" 0.2.0 "$work/payload-0.2.0"
mkdir -p "$work/payload-0.2.0/resources"
echo "0.2.0 notes" > "$work/payload-0.2.0/notes.txt"
echo "0.2.0 data" > "$work/payload-0.2.0/resources/data.bin"
build_installer "$work/payload-0.1.0" "$work/setup-0.1.0.exe" 0.1.0
build_installer "$work/payload-0.2.0" "$work/setup-0.2.0.exe" 0.2.0

# The installed client runs until asked to quit (or for 100 s).
hearing_client_ms=100000

echo "--- a manual install while the client runs"
wine "$work/setup-0.1.0.exe" /S
start_installed_client 0.1.0 "$hearing_client_ms" hears-quit
echo "changed" > "$work/payload-0.1.0/notes.txt"
build_installer "$work/payload-0.1.0" "$work/setup-0.1.0b.exe" 0.1.0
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
start_installed_client 0.2.0 "$hearing_client_ms" hears-quit
wine "$install_dir/uninstall.exe" /S
wait_for_uninstall_entry_gone || fail "uninstall entry left behind"
[ -e "$work/record-0.2.0.asked" ] || fail "the uninstaller did not ask the running client to close"
wait "$client" || true
for f in quorvane.exe notes.txt resources/data.bin installed-files.txt uninstall.exe; do
  [ ! -e "$install_dir/$f" ] || fail "$f left behind"
done
[ ! -e "$install_dir/resources" ] || fail "an emptied folder left behind"
[ "$(cat "$install_dir/user-notes.txt")" = "mine" ] || fail "the uninstaller removed the user's file"
[ "$(cat "$install_dir/legacy/mine.txt")" = "mine" ] || fail "the uninstaller removed the user's file"
[ "$(cat "$user_data/store.json")" = "cookies" ] || fail "the uninstaller touched user data"

echo "--- arguments that NSIS would read as its own switches"
clean_slate_and_elsewhere
wine "$work/setup-0.1.0.exe" /S
rm -f "$work/record-0.1.0" "$work/record-0.2.0"
package="$(windows_path "$work/setup-0.2.0.exe")"
QUORVANE_STANDIN_PACKAGE="$package" wine "$install_dir/quorvane.exe" \
  --flag 'x" /D=C:\users\Public\quorvane-elsewhere' '/S y' 'a b' || true
wait_for "$work/record-0.2.0" 60 || fail "the updated program was not restarted"
expected="$(printf '0.2.0\0--flag\0a b\0' | od -c)"
[ "$(od -c < "$work/record-0.2.0")" = "$expected" ] || { od -c < "$work/record-0.2.0"; fail "restarted with other arguments"; }
cmp "$install_dir/quorvane.exe" "$work/payload-0.2.0/quorvane.exe" || fail "not updated in its own folder"
[ ! -e "$elsewhere" ] || fail "an argument chose the install folder"
clean_slate_and_elsewhere
echo "installer running-client test passed"
