#!/usr/bin/env bash
# The uninstaller removes exactly what its installation put there, under
# Wine with a stand-in payload:
#   installer-uninstall-test.sh CROSS_BUILD_DIR WORK_DIR
# After a silent install, the user's own files sit in the install folder, in
# a folder the installer made, and in the client's data folders. The silent
# uninstaller must remove every file and folder the installation's own list
# names, its own file and the list, the shortcut and the uninstall entry, and
# leave the user's files, and the folders holding them, as they were.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cross="$1"
work="$2"
source "$here/wine-test-lib.sh"

fresh_test_folder "$work"
trap clean_slate EXIT

payload="$work/payload"
standin_payload "$cross" 0.1.0 "$payload"
mkdir -p "$payload/resources/nested" "$payload/locales"
echo "notes" > "$payload/notes.txt"
echo "data" > "$payload/resources/data.bin"
echo "deep" > "$payload/resources/nested/deep.bin"
echo "ru" > "$payload/locales/ru.pak"
build_installer "$payload" "$work/setup.exe" 0.1.0

echo "--- install, then the user's own files beside the installed ones"
wine "$work/setup.exe" /S
iconv -f UTF-16LE -t UTF-8 "$install_dir/installed-files.txt" | tr -d '\r' | tr '\\' '/' > "$work/listed"
# The list is the installer's own account of what it put there: every file
# of the payload, and every folder it made.
(cd "$payload" && { find . -type f | sort; find . -mindepth 1 -type d | sort -r | sed 's|$|/|'; } | sed 's|^\./||') \
  > "$work/payload-entries"
diff "$work/payload-entries" "$work/listed" || fail "the installed list is not the payload"
while read -r entry; do
  [ -e "$install_dir/$entry" ] || fail "$entry was not installed"
done < "$work/listed"

mkdir -p "$user_data" "$local_user_data/cache"
echo "mine" > "$install_dir/mine.txt"
echo "mine too" > "$install_dir/resources/mine.txt"
echo "cookies" > "$user_data/store.json"
echo "cached" > "$local_user_data/cache/blob"
planted=(mine.txt resources/mine.txt)

echo "--- silent uninstall"
wine "$install_dir/uninstall.exe" /S
wait_for_uninstall_entry_gone || fail "uninstall entry left behind"

for entry in "${planted[@]}"; do
  [ -f "$install_dir/$entry" ] || fail "the uninstaller removed the user's $entry"
done
[ "$(cat "$install_dir/mine.txt")" = "mine" ] || fail "the uninstaller changed the user's mine.txt"
[ "$(cat "$install_dir/resources/mine.txt")" = "mine too" ] || fail "the uninstaller changed the user's resources/mine.txt"
[ "$(cat "$user_data/store.json")" = "cookies" ] || fail "the uninstaller touched the user's data"
[ "$(cat "$local_user_data/cache/blob")" = "cached" ] || fail "the uninstaller touched the user's local data"

# What is left is exactly the user's files and the folders holding them.
left="$(cd "$install_dir" && find . -mindepth 1 | sed 's|^\./||' | sort)"
expected="$(printf '%s\n' mine.txt resources resources/mine.txt)"
[ "$left" = "$expected" ] || { printf 'left behind:\n%s\n' "$left"; fail "the install folder holds other than the user's files"; }
# Each named explicitly too, so that a wrong list cannot hide a file.
while read -r entry; do
  case "$entry" in
    resources/) ;;  # holds the user's file
    *) [ ! -e "$install_dir/$entry" ] || fail "$entry left behind" ;;
  esac
done < "$work/listed"
[ ! -e "$install_dir/uninstall.exe" ] || fail "the uninstaller left itself behind"
[ ! -e "$install_dir/installed-files.txt" ] || fail "the installed list left behind"
[ ! -e "$shortcut" ] || fail "shortcut left behind"
echo "installer uninstall test passed"
