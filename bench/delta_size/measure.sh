#!/usr/bin/env bash
# Size of a delta update against the full installer, for the two payloads of
# payloads.sh (Qt WebEngine-sized, differing only in the program file). Run
# inside the build root after a build:
#   ./dev shell bench/delta_size/measure.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
release="$build/tools/quorvane-release/quorvane-release"
clients="$build/tests/windows_wine/update-service"
for file in "$release" "$clients/client-0.1.0/quorvane.exe" "$clients/client-0.2.0/quorvane.exe"; do
  [ -f "$file" ] || { echo "missing $file: build the tests first" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/bench/delta_size/payloads.sh"
make_payloads "$work" "$clients"

"$root/installer/windows/build-installer.sh" "$work/payload-0.2.0" "$work/full.exe" 0.2.0 >/dev/null
"$release" delta --from "$work/payload-0.1.0" --to "$work/payload-0.2.0" --from-version 0.1.0 \
  --version 0.2.0 -o "$work/delta.exe" >/dev/null

payload_bytes=$(du -sb "$work/payload-0.2.0" | cut -f1)
full=$(stat -c %s "$work/full.exe")
delta=$(stat -c %s "$work/delta.exe")
printf '| payload | full installer | delta installer | delta / full |\n| --- | --- | --- | --- |\n'
awk -v p="$payload_bytes" -v f="$full" -v d="$delta" 'BEGIN {
  printf "| %.1f MiB | %.1f MiB | %.2f MiB | %.2f %% |\n", p / 1048576, f / 1048576, d / 1048576, 100 * d / f }'
