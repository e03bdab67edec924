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
