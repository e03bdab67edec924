#!/usr/bin/env bash
# An update whose new version does not start is rolled back, under Wine
# with stand-in payloads, through the full installer and the release tool's
# delta, both built to wait 6 s for the new version's healthy mark:
#   rollback-test.sh CROSS_BUILD_DIR WORK_DIR RELEASE_TOOL
# The installed 0.1.0, started with --flag "a b", hands the update over as
# the client does. Then:
# 1. a file of 0.1.0 held open by another program: the installer cannot
#    move 0.1.0 aside, changes nothing and ends with status 6;
# 2. 0.2.0 ends at once with status 3 (full installer, then the delta):
#    the install folder is byte for byte 0.1.0's again (uninstaller and list
#    of installed files included), the uninstall entry is 0.1.0's, 0.1.0
#    runs again with exactly the handed-on arguments, and the record names
#    0.2.0, 0.1.0 and status 3; its uninstaller then leaves nothing of ours;
# 3. 0.2.0 runs but never marks itself: ended and rolled back after 6 s;
# 4. 0.2.0 marks itself healthy: it stays and the kept 0.1.0 goes;
# 5. the installer stopped while it waits (a product build, 120 s): the
#    uninstaller removes the kept 0.1.0 with the installation.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cross="$1"
work="$2"
release_tool="$3"
source "$here/wine-test-lib.sh"

fresh_test_folder "$work"
kept_dir="$install_dir-previous"
state_dir="$user_data/updates"
end_programs() {
  wine taskkill /f /im Quorvane-0.2.0-installer.exe >/dev/null 2>&1 || true
  wine taskkill /f /im quorvane.exe >/dev/null 2>&1 || true
}
trap 'end_programs; clean_slate; rm -rf "$kept_dir"' EXIT
record_starts_in "$work/record"

old="$work/payload-0.1.0"; new="$work/payload-0.2.0"
standin_payload "$cross" 0.1.0 "$old"
standin_payload "$cross" 0.2.0 "$new"
mkdir -p "$old/resources" "$old/legacy" "$new/resources" "$new/plugins"
echo "0.1.0 notes" > "$old/notes.txt"; echo "0.2.0 notes" > "$new/notes.txt"
echo "only in 0.1.0" > "$old/legacy/old.dll"
echo "only in 0.2.0" > "$new/plugins/added.dll"
echo "same in both" > "$old/resources/data.bin"; cp "$old/resources/data.bin" "$new/resources/"

short_wait=6
build_installer "$old" "$work/setup-0.1.0.exe" 0.1.0
build_installer "$new" "$work/setup-0.2.0.exe" 0.2.0 "-DHEALTHY_WAIT_SECONDS=$short_wait"
build_installer "$new" "$work/setup-0.2.0-product.exe" 0.2.0
"$release_tool" delta --from "$old" --to "$new" --from-version 0.1.0 --version 0.2.0 \
  --healthy-wait "$short_wait" -o "$work/delta.exe" 2> "$work/delta.log" ||
  { cat "$work/delta.log"; fail "the release tool made no delta"; }

entry() {  # the uninstall entry's values, in a stable order
  wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r' | grep -v '^\s*$' | sort
}
payload_only() {  # the install folder without what the installers add
  rm -rf "$work/view"; cp -r "$install_dir" "$work/view"
  rm -f "$work/view/uninstall.exe" "$work/view/installed-files.txt"
  echo "$work/view"
}

# 0.1.0 freshly installed; its folder and entry kept to compare with.
install_base() {
  end_programs
  clean_slate
  rm -rf "$kept_dir" "$work/base" "$work"/record-*
  wine "$work/setup-0.1.0.exe" /S
  diff -r "$(payload_only)" "$old" >/dev/null || fail "0.1.0 not installed"
  cp -a "$install_dir" "$work/base"
  base_entry="$(entry)"
  grep -q 'DisplayVersion.*0\.1\.0$' <<< "$base_entry" || fail "no uninstall entry for 0.1.0"
  [ -e "$shortcut" ] || fail "no Start menu shortcut for 0.1.0"
}

# The installed 0.1.0 hands PACKAGE over as the client does after an
# accepted update; the other arguments are the environment it runs in.
hand_over() {  # package, [NAME=VALUE...]
  local package="$1" status=0
  shift
  env "$@" QUORVANE_STANDIN_PACKAGE="$(windows_path "$package")" \
    timeout 120 "$QUORVANE_WINE" "$install_dir/quorvane.exe" --flag "a b" || status=$?
  [ "$status" -eq 0 ] || fail "the hand-off ended with status $status"
}

expect_rolled_back() {  # what: the record's reason, then its field and value
  local what="$1" reason="$2" field="$3" value="$4"
  wait_for "$work/record-0.1.0.again" 90 || fail "$what: 0.1.0 was not started again"
  [ -e "$work/record-0.2.0" ] || fail "$what: 0.2.0 was never started"
  [ "$(od -c < "$work/record-0.1.0.again")" = "$(printf '0.1.0\0--flag\0a b\0' | od -c)" ] ||
    { od -c < "$work/record-0.1.0.again"; fail "$what: 0.1.0 was started again with other arguments"; }
  diff -r "$work/base" "$install_dir" || fail "$what: the install folder is not 0.1.0's again"
  [ "$(entry)" = "$base_entry" ] || { entry; fail "$what: the uninstall entry is not 0.1.0's again"; }
  [ ! -e "$kept_dir" ] || fail "$what: the kept version stayed behind"
  [ -f "$state_dir/rollback.json" ] || fail "$what: no rollback record"
  python3 - "$state_dir/rollback.json" "$reason" "$field" "$value" <<'EOF' || fail "$what: wrong rollback record"
import json, sys
record = json.load(open(sys.argv[1]))
expected = {"from": "0.2.0", "to": "0.1.0", "reason": sys.argv[2], sys.argv[3]: int(sys.argv[4])}
if record != expected:
    sys.exit(f"{record} is not {expected}")
EOF
}

echo "--- a file of 0.1.0 in use: nothing changes, status 6"
install_base
QUORVANE_STANDIN_HOLDS="$(windows_path "$install_dir/resources/data.bin")" QUORVANE_STANDIN_LINGER_MS=60000 \
  timeout 120 "$QUORVANE_WINE" "$old/quorvane.exe" &
holder=$!
wait_for "$work/record-0.1.0" 20 || fail "the program holding a file did not start"
status=0
wine "$work/setup-0.2.0.exe" /P /R /UPDATE /ARGS --flag || status=$?
[ "$status" -eq 6 ] || fail "the installer ended with status $status, not 6"
kill "$holder" 2>/dev/null || true
end_programs
diff -r "$work/base" "$install_dir" || fail "the installer that could not keep 0.1.0 changed files"
[ "$(entry)" = "$base_entry" ] || fail "the installer that could not keep 0.1.0 changed the uninstall entry"
[ ! -e "$kept_dir" ] || fail "the installer that could not keep 0.1.0 left a kept folder"
[ ! -e "$work/record-0.2.0" ] || fail "the installer that could not keep 0.1.0 started the program"

for installer in setup-0.2.0.exe delta.exe; do
  echo "--- $installer: 0.2.0 ends at once with status 3"
  install_base
  hand_over "$work/$installer" QUORVANE_STANDIN_EXITS_AT_ONCE=0.2.0
  expect_rolled_back "$installer" exit exit_status 3
done

echo "--- uninstall after a rollback leaves nothing of ours"
wine "$install_dir/uninstall.exe" /S
wait_for_uninstall_entry_gone || fail "uninstall entry left behind"
for _ in $(seq 100); do [ -e "$install_dir" ] || break; sleep 0.1; done
[ ! -e "$install_dir" ] || { find "$install_dir"; fail "files left behind"; }
[ ! -e "$shortcut" ] || fail "the Start menu shortcut left behind"

echo "--- 0.2.0 runs but never marks itself healthy"
install_base
started=$SECONDS
hand_over "$work/setup-0.2.0.exe" QUORVANE_STANDIN_NEVER_MARKS=0.2.0
expect_rolled_back "a silent start" time-out seconds "$short_wait"
[ $((SECONDS - started)) -ge "$short_wait" ] || fail "rolled back before the wait was over"

echo "--- 0.2.0 marks itself healthy: it stays, the kept 0.1.0 goes"
install_base
hand_over "$work/setup-0.2.0.exe"
wait_for "$work/record-0.2.0" 60 || fail "0.2.0 was not started"
for _ in $(seq 100); do [ -e "$kept_dir" ] || break; sleep 0.1; done
[ ! -e "$kept_dir" ] || { find "$kept_dir"; fail "the kept 0.1.0 stayed after 0.2.0 marked itself healthy"; }
diff -r "$(payload_only)" "$new" || fail "the folder is not the 0.2.0 payload"
entry | grep -q 'DisplayVersion.*0\.2\.0$' || fail "the uninstall entry does not say 0.2.0"
sleep 1
[ ! -e "$work/record-0.1.0.again" ] || fail "0.1.0 was started again"
[ ! -e "$state_dir/rollback.json" ] || fail "a rollback record without a rollback"

echo "--- the installer stopped while it waits: the uninstaller takes the kept version too"
install_base
hand_over "$work/setup-0.2.0-product.exe" QUORVANE_STANDIN_NEVER_MARKS=0.2.0
wait_for "$work/record-0.2.0" 60 || fail "0.2.0 was not started"
[ -f "$kept_dir/files/quorvane.exe" ] || fail "0.1.0 was not kept while 0.2.0 starts"
cmp "$kept_dir/files/legacy/old.dll" "$old/legacy/old.dll" || fail "the kept 0.1.0 is not 0.1.0"
end_programs
wine "$install_dir/uninstall.exe" /S
wait_for_uninstall_entry_gone || fail "uninstall entry left behind"
for _ in $(seq 100); do [ -e "$install_dir" ] || [ -e "$kept_dir" ] || break; sleep 0.1; done
[ ! -e "$install_dir" ] || { find "$install_dir"; fail "files left behind"; }
[ ! -e "$kept_dir" ] || { find "$kept_dir"; fail "the kept version left behind"; }
[ ! -e "$shortcut" ] || fail "the Start menu shortcut left behind"
echo "rollback test passed"
