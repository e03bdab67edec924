#!/usr/bin/env bash
# The installer's /R on a fresh install, under Wine with a stand-in payload:
#   installer-fresh-restart-test.sh CROSS_BUILD_DIR WORK_DIR
# With nothing installed before and no client running, "/S /R" and "/P /R
# /ARGS ..." each install, start the installed program (with the handed-on
# arguments when there are some) and exit with status 0.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cross="$1"
work="$2"
source "$here/wine-test-lib.sh"

fresh_test_folder "$work"
trap clean_slate EXIT
record_starts_in "$work/record"

standin_payload "$cross" 0.1.0 "$work/payload"
echo "notes" > "$work/payload/notes.txt"
build_installer "$work/payload" "$work/setup.exe" 0.1.0

fresh_install_starts_the_program() {  # expected record (od -c), then the installer's switches
  local expected="$1" status=0
  shift
  rm -f "$work/record-0.1.0"
  wine "$work/setup.exe" "$@" || status=$?
  [ "$status" -eq 0 ] || fail "the fresh install with $* ended with status $status"
  cmp "$install_dir/quorvane.exe" "$work/payload/quorvane.exe" || fail "quorvane.exe not installed"
  cmp "$install_dir/notes.txt" "$work/payload/notes.txt" || fail "notes.txt not installed"
  [ -f "$shortcut" ] || fail "no Start-menu shortcut"
  wine reg query "$uninstall_key" /v InstallLocation >/dev/null 2>&1 || fail "no uninstall entry"
  wait_for "$work/record-0.1.0" 20 || fail "the fresh install with $* did not start the program"
  [ "$(od -c < "$work/record-0.1.0")" = "$expected" ] ||
    { od -c < "$work/record-0.1.0"; fail "the program was started with other arguments"; }
}

echo "--- /S /R on a fresh install"
fresh_install_starts_the_program "$(printf '0.1.0\0' | od -c)" /S /R

echo "--- /P /R /ARGS on a fresh install"
clean_slate
fresh_install_starts_the_program "$(printf '0.1.0\0--first\0a b\0' | od -c)" /P /R /ARGS --first "a b"
echo "installer fresh restart test passed"
