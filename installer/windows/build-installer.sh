#!/usr/bin/env bash
# Builds the Windows installer around a folder of Windows binaries:
#   build-installer.sh PAYLOAD_DIR OUTPUT.exe [VERSION [-DNAME=VALUE...]]
# The folder must hold quorvane.exe at its top. VERSION defaults to the
# project's. The defines after it go to makensis; the tests use them for
# settings the script leaves open to a build (CLIENT_WAIT_SECONDS).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
[ $# -ge 2 ] || { echo "usage: $0 PAYLOAD_DIR OUTPUT.exe [VERSION [-DNAME=VALUE...]]" >&2; exit 2; }
payload="$(cd "$1" && pwd)"
output="$(realpath -m "$2")"
version="${3:-$(sed -n 's/^project(Quorvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")}"
defines=("${@:4}")
for define in "${defines[@]}"; do
  [[ "$define" == -D?*=* ]] || { echo "not a define: $define" >&2; exit 2; }
done
[ -f "$payload/quorvane.exe" ] || { echo "$payload has no quorvane.exe" >&2; exit 1; }
command -v makensis >/dev/null || { echo "makensis is missing (Debian package nsis)" >&2; exit 1; }

lists="$(mktemp -d)"
trap 'rm -rf "$lists"' EXIT
# File lists made from the payload, so the uninstaller removes exactly what
# was installed. NSIS paths use backslashes; names must not hold quotes.
windows_path() { printf '%s' "$1" | tr '/' '\\'; }
(
  cd "$payload"
  if find . -name '*"*' | grep -q .; then echo "payload names must not contain double quotes" >&2; exit 1; fi
  find . -type d | sort | while read -r dir; do
    rel="${dir#./}"; [ "$dir" = "." ] && rel=""
    printf 'SetOutPath "$INSTDIR%s"\n' "${rel:+\\$(windows_path "$rel")}"
    find "$dir" -maxdepth 1 -type f | sort | while read -r file; do
      printf 'File "%s"\n' "$payload/${file#./}"
    done
  done > "$lists/install.nsh"
  find . -type f | sort | while read -r file; do
    printf 'Delete "$INSTDIR\\%s"\n' "$(windows_path "${file#./}")"
  done > "$lists/uninstall.nsh"
  find . -mindepth 1 -type d | sort -r | while read -r dir; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(windows_path "${dir#./}")"
  done >> "$lists/uninstall.nsh"
  # The same, kept in the install folder for the next update and the
  # uninstaller: files, then folders deepest first with a trailing "\".
  {
    find . -type f | sort | while read -r file; do printf '%s\r\n' "$(windows_path "${file#./}")"; done
    find . -mindepth 1 -type d | sort -r | while read -r dir; do printf '%s\\\r\n' "$(windows_path "${dir#./}")"; done
  } | iconv -f UTF-8 -t UTF-16LE > "$lists/installed-files.txt"
)

mkdir -p "$(dirname "$output")"
makensis -V2 -NOCD \
  "-DPAYLOAD_DIR=$payload" "-DFILE_LISTS=$lists" "-DOUTFILE=$output" "-DVERSION=$version" \
  "-DICON=$root/app/icons/icon.ico" "${defines[@]}" "$here/quorvane.nsi"
echo "$output"
