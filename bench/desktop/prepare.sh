# Sourced by the desktop benches: builds the client and the bare Qt WebEngine
# program in the build folder and writes the splash page, as the client's
# build fills it in, to a folder the bare program loads it from.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-${QUORVANE_BUILD_DIR:-$root/build}}"
fail() { printf '%s: %s\n' "$(basename "$0")" "$*" >&2; exit 1; }
for tool in Xvfb trayer python3 unshare ip; do
  command -v "$tool" >/dev/null || fail "$tool is missing (the Debian packages xvfb, trayer, python3, util-linux, iproute2)"
done
[ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build folder"
cmake --build "$build" --target quorvane bare_webengine -j2 >/dev/null
client="$build/app/src/lib/quorvane"
bare="$build/bench/desktop/bare_webengine"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
service_host="$(cache_value QUORVANE_SERVICE_HOST)"
doh_template="$(cache_value QUORVANE_DOH_TEMPLATE)"
page_dir="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-page.XXXXXX")"
trap 'rm -rf "$page_dir"' EXIT
sed "s/@QUORVANE_SERVICE_HOST@/$service_host/g" "$root/frontend/index.html" >"$page_dir/index.html"
cp "$root/frontend/icon.svg" "$page_dir/icon.svg"
bench="$root/bench/desktop/desktop_bench.py"
