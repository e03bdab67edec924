# Sourced by the Wine test scripts: running Windows programs in the tests'
# prefix, and where the installer puts things for the current user.
: "${WINEPREFIX:?}" "${QUORVANE_WINE:?}"
# A stuck installer (a question nobody can answer) fails the test, not hangs it.
wine() { timeout 120 "$QUORVANE_WINE" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() {  # file, seconds
  for _ in $(seq $(($2 * 10))); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
install_dir="$user_dir/AppData/Local/Programs/Quorvane"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorvane.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane'
# The client's own folders for the user: its data (stores, the update log)
# under %APPDATA%, its local data and caches under %LOCALAPPDATA%.
user_data="$user_dir/AppData/Roaming/ru.quorvane.desktop"
local_user_data="$user_dir/AppData/Local/ru.quorvane.desktop"
wine_test_lib_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

windows_path() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# Nothing installed, no shortcut, no uninstall entry, no user data.
clean_slate() {
  rm -rf "$install_dir" "$shortcut" "$user_data" "$local_user_data"
  wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
}

# The stand-in clients record each start in RECORD-<version> (see
# cross/standin_client.cpp).
record_starts_in() {  # record path prefix
  standin_record="$1"
  export QUORVANE_STANDIN_RECORD
  QUORVANE_STANDIN_RECORD="$(windows_path "$1")"
}

# A payload folder holding the stand-in client of a version as quorvane.exe.
standin_payload() {  # cross build folder, version, payload folder
  mkdir -p "$3"
  cp "$1/payload-$2/quorvane.exe" "$3/"
}

build_installer() {  # payload folder, installer, version, [makensis defines...]
  "$wine_test_lib_dir/../../installer/windows/build-installer.sh" "$@" >/dev/null
}

# Starts the installed stand-in client of a version in the background,
# running for LINGER_MS (and, with "hears-quit", until asked to quit), and
# waits until it has started and, when it hears, listens. Its job: $client.
start_installed_client() {  # version, linger ms, [hears-quit]
  local record="$standin_record-$1"
  rm -f "$record" "$record.asked" "$record.ended"
  if [ "${3:-}" = hears-quit ]; then
    QUORVANE_STANDIN_LINGER_MS="$2" QUORVANE_STANDIN_HEARS_QUIT=1 wine "$install_dir/quorvane.exe" &
  else
    QUORVANE_STANDIN_LINGER_MS="$2" wine "$install_dir/quorvane.exe" &
  fi
  client=$!
  wait_for "$record" 20 || fail "the installed client $1 did not start"
  if [ "${3:-}" = hears-quit ]; then sleep 1; fi
}

# The uninstaller runs from a copy of itself so that it can delete its own
# file, and its first process ends at once; the copy removes the uninstall
# entry last. Waits up to 30 s for that.
wait_for_uninstall_entry_gone() {
  for _ in $(seq 60); do
    wine reg query "$uninstall_key" >/dev/null 2>&1 || return 0
    sleep 0.5
  done
  return 1
}

# A test's own empty work folder, over a clean slate.
fresh_test_folder() {  # work folder
  rm -rf "$1"; mkdir -p "$1"
  clean_slate
}
