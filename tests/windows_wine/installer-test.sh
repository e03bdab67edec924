#!/usr/bin/env bash
# The installer under Wine, with stand-in payloads (programs that record how
# they were started):
#   installer-test.sh CROSS_BUILD_DIR WORK_DIR
# 1. a silent install: files, Start-menu shortcut, uninstall entry; nothing
#    started;
# 2. an update with /P /R /UPDATE /ARGS --flag "a b" while the old program
#    still runs: waits for it, replaces the files, keeps user data, makes no
#    new shortcut, restarts the new program with exactly those two arguments;
# 3. the uninstaller removes what was installed and leaves user data.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cross="$1"
work="$2"
source "$here/wine-test-lib.sh"

fresh_test_folder "$work"
record_starts_in "$work/record"

# Two payloads; the newer one also brings a file in a subfolder.
standin_payload "$cross" 0.1.0 "$work/payload-0.1.0"
echo "0.1.0 notes" > "$work/payload-0.1.0/notes.txt"
standin_payload "$cross" 0.2.0 "$work/payload-0.2.0"
echo "0.2.0 notes" > "$work/payload-0.2.0/notes.txt"
mkdir -p "$work/payload-0.2.0/resources"
echo "0.2.0 data" > "$work/payload-0.2.0/resources/data.bin"
build_installer "$work/payload-0.1.0" "$work/setup-0.1.0.exe" 0.1.0
build_installer "$work/payload-0.2.0" "$work/setup-0.2.0.exe" 0.2.0

echo "--- silent install"
wine "$work/setup-0.1.0.exe" /S
cmp "$install_dir/quorvane.exe" "$work/payload-0.1.0/quorvane.exe" || fail "quorvane.exe not installed"
cmp "$install_dir/notes.txt" "$work/payload-0.1.0/notes.txt" || fail "notes.txt not installed"
[ -f "$install_dir/uninstall.exe" ] || fail "no uninstaller"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
wine reg query "$uninstall_key" /v InstallLocation >/dev/null 2>&1 || fail "no uninstall entry"
sleep 0.5
[ ! -e "$work/record-0.1.0" ] || fail "a silent install without /R started the program"

echo "--- update while the old program runs"
mkdir -p "$user_data"; echo "cookies" > "$user_data/store.json"
rm -f "$shortcut"   # the user removed it; an update must not bring it back
start_installed_client 0.1.0 3000
wine "$work/setup-0.2.0.exe" /P /R /UPDATE /ARGS --flag "a b"
[ -e "$work/record-0.1.0.ended" ] || fail "the installer did not wait for the running program"
wait "$client" || true
wait_for "$work/record-0.2.0" 20 || fail "the updated program was not restarted"
expected="$(printf '0.2.0\0--flag\0a b\0' | od -c)"
[ "$(od -c < "$work/record-0.2.0")" = "$expected" ] || { od -c < "$work/record-0.2.0"; fail "restarted with other arguments"; }
cmp "$install_dir/quorvane.exe" "$work/payload-0.2.0/quorvane.exe" || fail "quorvane.exe not replaced"
cmp "$install_dir/notes.txt" "$work/payload-0.2.0/notes.txt" || fail "notes.txt not replaced"
cmp "$install_dir/resources/data.bin" "$work/payload-0.2.0/resources/data.bin" || fail "new file missing"
[ ! -e "$shortcut" ] || fail "the update made a shortcut"
[ "$(cat "$user_data/store.json")" = "cookies" ] || fail "user data changed"

echo "--- uninstall"
wine "$install_dir/uninstall.exe" /S
wait_for_uninstall_entry_gone || fail "uninstall entry left behind"
[ ! -e "$install_dir" ] || { find "$install_dir"; fail "files left behind"; }
[ ! -e "$shortcut" ] || fail "shortcut left behind"
[ "$(cat "$user_data/store.json")" = "cookies" ] || fail "the uninstaller touched user data"
rm -rf "$user_data"
echo "installer test passed"
