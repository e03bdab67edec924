#!/usr/bin/env bash
# A delta update under Wine with stand-in payloads:
#   delta-update-test.sh CROSS_BUILD_DIR WORK_DIR RELEASE_TOOL
# 1. the full 0.1.0 is installed; `quorvane-release delta` makes the
#    0.1.0 -> 0.2.0 delta (one file changed, one added in a new folder, one
#    removed, a big one and the program's own changed, the rest unchanged);
# 2. the installed 0.1.0, started with --flag "a b", hands the delta over as
#    the client does; the folder then equals the 0.2.0 payload byte for byte,
#    the uninstall entry says 0.2.0, the program restarts with exactly its
#    arguments, and its uninstaller, with the program running, asks it to
#    close and removes every file, the added one too;
# 3. over an installation with one file changed by hand, over 0.0.9, and
#    without /UPDATE, the delta changes nothing and exits non-zero.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cross="$1"
work="$2"
release_tool="$3"
source "$here/wine-test-lib.sh"

fresh_test_folder "$work"
find "$user_dir" -type d -name 'Quorvane-0.2.0-updater-*' -exec rm -rf {} + 2>/dev/null || true
record_starts_in "$work/record"

old="$work/payload-0.1.0"; new="$work/payload-0.2.0"
mkdir -p "$old/resources" "$new/resources" "$new/plugins"
cp "$cross/payload-0.1.0/quorvane.exe" "$old/"
cp "$cross/payload-0.2.0/quorvane.exe" "$new/"
echo "0.1.0 notes" > "$old/notes.txt"; echo "0.2.0 notes" > "$new/notes.txt"
echo "only in 0.1.0" > "$old/resources/dropped.dat"
echo "only in 0.2.0" > "$new/plugins/added.dll"
head -c 8000000 /dev/urandom > "$old/resources/bulk.pak"; cp "$old/resources/bulk.pak" "$new/resources/"
echo "same in both" > "$old/kept.txt"; cp "$old/kept.txt" "$new/"

build_installer "$old" "$work/setup-0.1.0.exe" 0.1.0
build_installer "$old" "$work/setup-0.0.9.exe" 0.0.9
"$release_tool" delta --from "$old" --to "$new" --from-version 0.1.0 --version 0.2.0 -o "$work/delta.exe" \
  2> "$work/delta.log" || { cat "$work/delta.log"; fail "the release tool made no delta"; }
grep -q '3 files carried, 2 kept, 1 removed' "$work/delta.log" || { cat "$work/delta.log"; fail "unexpected delta"; }
[ "$(stat -c %s "$work/delta.exe")" -lt 2000000 ] || fail "the delta carries the unchanged bulk"

same_tree() {  # folder, folder: same files, same bytes
  diff -r "$1" "$2" >/dev/null
}
payload_only() {  # the install folder without what the installers add
  rm -rf "$work/view"; cp -r "$install_dir" "$work/view"
  rm -f "$work/view/uninstall.exe" "$work/view/installed-files.txt"
  echo "$work/view"
}

echo "--- refused: not an update, another version, a file changed by hand"
expect_refused() {  # the status it must end with, then its arguments
  local expected="$1" status=0
  shift
  wine "$work/delta.exe" "$@" || status=$?
  [ "$status" -eq "$expected" ] || fail "the delta ended with $status, not $expected: $*"
  same_tree "$(payload_only)" "$snapshot" || { diff -r "$work/view" "$snapshot" || true; fail "the refused delta changed files"; }
  [ "$(wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '/DisplayVersion/ {print $3}')" \
    = "$installed_version" ] || fail "the refused delta changed the uninstall entry"
  sleep 0.5
  [ ! -e "$work/record-0.2.0" ] && [ ! -e "$work/record-0.1.0" ] || fail "a refused delta started the program"
}
for base in 0.0.9 0.1.0; do
  clean_slate
  wine "$work/setup-$base.exe" /S
  installed_version=$base
  if [ "$base" = 0.1.0 ]; then
    snapshot="$work/snapshot-no-update"; cp -r "$(payload_only)" "$snapshot"
    expect_refused 2 /P /R /ARGS x
    echo "changed by hand" >> "$install_dir/kept.txt"
  fi
  snapshot="$work/snapshot-$base"; cp -r "$(payload_only)" "$snapshot"
  # 3: another version installed; 4: a kept file is not the base version's.
  expect_refused "$([ "$base" = 0.0.9 ] && echo 3 || echo 4)" /P /R /UPDATE /ARGS --flag
done

echo "--- applied through the client's own hand-off"
clean_slate
wine "$work/setup-0.1.0.exe" /S
same_tree "$(payload_only)" "$old" || fail "0.1.0 not installed"
export QUORVANE_STANDIN_PACKAGE
QUORVANE_STANDIN_PACKAGE="$(wine winepath -w "$work/delta.exe" 2>/dev/null | tr -d '\r')"
status=0
wine "$install_dir/quorvane.exe" --flag "a b" || status=$?
unset QUORVANE_STANDIN_PACKAGE
[ "$status" -eq 0 ] || fail "the hand-off ended with status $status"
wait_for "$work/record-0.2.0" 60 || fail "the updated program was not restarted"
[ "$(od -c < "$work/record-0.2.0")" = "$(printf '0.2.0\0--flag\0a b\0' | od -c)" ] ||
  { od -c < "$work/record-0.2.0"; fail "0.2.0 was restarted with other arguments"; }
same_tree "$(payload_only)" "$new" || { diff -r "$work/view" "$new" || true; fail "the folder is not the 0.2.0 payload"; }
wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q 'DisplayVersion.*0\.2\.0$' ||
  fail "the uninstall entry does not say 0.2.0"

echo "--- uninstall while the updated program runs: it is asked to close first"
# The delta wrote this uninstaller; it must remove an installation the way
# the full installer's does.
start_installed_client 0.2.0 100000 hears-quit
wine "$install_dir/uninstall.exe" /S
wait_for_uninstall_entry_gone || fail "uninstall entry left behind"
[ -e "$work/record-0.2.0.asked" ] || fail "the uninstaller did not ask the running program to close"
for _ in $(seq 200); do [ -e "$install_dir" ] || break; sleep 0.1; done
[ ! -e "$install_dir" ] || { find "$install_dir"; fail "files left behind"; }
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "uninstall entry left behind"
echo "delta update test passed"
