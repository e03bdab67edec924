#!/usr/bin/env bash
# The cap on the installer's wait for a running client, under Wine with
# stand-in payloads built to wait 3 s instead of a minute:
#   installer-wait-cap-test.sh CROSS_BUILD_DIR WORK_DIR
# The installed 0.1.0 runs and does not hear the request to quit. The 0.2.0
# installer started as the client's hand-off starts it (/P /R /UPDATE /ARGS)
# gives up, exits with status 5 and changes nothing: the files, the
# uninstall entry, the running program; nothing is started. The uninstaller
# run in place gives up the same way with status 2 and removes nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cross="$1"
work="$2"
source "$here/wine-test-lib.sh"

fresh_test_folder "$work"
end_client() { wine taskkill /f /im quorvane.exe >/dev/null 2>&1 || true; }
trap 'end_client; clean_slate' EXIT
record_starts_in "$work/record"

# A client that lives far beyond the installer's run: if the installer waited
# for it, the run would end only at wine()'s time limit, and fail.
never_ends_ms=600000
wait_cap=-DCLIENT_WAIT_SECONDS=3
for version in 0.1.0 0.2.0; do
  standin_payload "$cross" "$version" "$work/payload-$version"
  echo "$version notes" > "$work/payload-$version/notes.txt"
  build_installer "$work/payload-$version" "$work/setup-$version.exe" "$version" "$wait_cap"
done

wine "$work/setup-0.1.0.exe" /S
cp -a "$install_dir" "$work/before"
entry_before="$(wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r')"
[ -n "$entry_before" ] || fail "no uninstall entry after the install"
start_installed_client 0.1.0 "$never_ends_ms"

unchanged() {  # what changed nothing: the step's name
  diff -r "$work/before" "$install_dir" || fail "$1 changed the installed files"
  [ "$(wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r')" = "$entry_before" ] ||
    fail "$1 changed the uninstall entry"
  [ ! -e "$standin_record-0.1.0.ended" ] || fail "the client ended during $1 (its test is void)"
}

echo "--- the update gives up on a client that does not end"
status=0
wine "$work/setup-0.2.0.exe" /P /R /UPDATE /ARGS --flag || status=$?
[ "$status" -ne 124 ] || fail "the installer had not ended when its time ran out (still waiting, or held by a question)"
[ "$status" -eq 5 ] || fail "the installer ended with status $status, not 5"
unchanged "the update"
sleep 0.5
[ ! -e "$standin_record-0.2.0" ] || fail "the installer that gave up started the program"

echo "--- the uninstaller gives up the same way"
status=0
wine "$install_dir/uninstall.exe" /S "_?=$(windows_path "$install_dir")" || status=$?
[ "$status" -ne 124 ] || fail "the uninstaller had not ended when its time ran out (still waiting, or held by a question)"
[ "$status" -eq 2 ] || fail "the uninstaller ended with status $status, not 2"
unchanged "the uninstaller"
echo "installer wait cap test passed"
