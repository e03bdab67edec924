#!/usr/bin/env bash
# Size of a delta update against the full installer, for two payloads that
# differ only in the program file while the rest is as big as a real Qt
# WebEngine deployment (the build root's Qt 6.8 libraries and resources stand
# in for the DLLs and .pak files). Run inside the build root after a build:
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

qt_lib=/usr/lib/x86_64-linux-gnu
bulk=("$qt_lib"/libQt6WebEngineCore.so.6.* "$qt_lib"/libQt6Core.so.6.* "$qt_lib"/libQt6Gui.so.6.*
      "$qt_lib"/libQt6Widgets.so.6.* "$qt_lib"/libQt6Network.so.6.* /usr/share/qt6/resources/*.pak
      /usr/share/qt6/resources/icudtl.dat)
for version in 0.1.0 0.2.0; do
  payload="$work/payload-$version"
  mkdir -p "$payload/resources"
  cp "$clients/client-$version/quorvane.exe" "$payload/quorvane.exe"
  for file in "${bulk[@]}"; do
    case "$file" in
      *.pak | *.dat) cp "$file" "$payload/resources/" ;;
      *) cp "$file" "$payload/$(basename "${file%%.so*}").dll" ;;
    esac
  done
done

"$root/installer/windows/build-installer.sh" "$work/payload-0.2.0" "$work/full.exe" 0.2.0 >/dev/null
"$release" delta --from "$work/payload-0.1.0" --to "$work/payload-0.2.0" --from-version 0.1.0 \
  --version 0.2.0 -o "$work/delta.exe" >/dev/null

payload_bytes=$(du -sb "$work/payload-0.2.0" | cut -f1)
full=$(stat -c %s "$work/full.exe")
delta=$(stat -c %s "$work/delta.exe")
printf '| payload | full installer | delta installer | delta / full |\n| --- | --- | --- | --- |\n'
awk -v p="$payload_bytes" -v f="$full" -v d="$delta" 'BEGIN {
  printf "| %.1f MiB | %.1f MiB | %.2f MiB | %.2f %% |\n", p / 1048576, f / 1048576, d / 1048576, 100 * d / f }'
