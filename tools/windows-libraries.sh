#!/usr/bin/env bash
# Cross-builds the update service's Windows libraries with mingw-w64 from
# Debian's own source packages, into a prefix that the Windows build links:
#   windows-libraries.sh PREFIX WORK_DIR
#
# libcurl (Schannel for TLS and nothing else, DNS-over-HTTPS, HTTP(S) only,
# zlib and the Brotli decoder for content decoding), libsodium, zlib, libzip
# and the Brotli decoder, all static. Each comes in the version the build
# root has installed for Linux, from the release the build runs on; where
# the mirror does not serve that version's upstream tarball, from the
# previous release. The mirror's Sources index is fetched and checked by apt
# against the archive keys apt trusts; every file is then fetched by apt's
# own helper against the SHA-256 in that index. Some Debian packaging files
# (.dsc, .debian.tar.xz) are not served, so the upstream (.orig) tarballs
# are built as they are, each library the same way.
#
# CMAKE_C_COMPILER_LAUNCHER in the environment (ccache) wraps every compiler
# call.
#
# The prefix is kept with the inputs it was built from (this script, the
# compiler, the source versions installed in the build root); a run with the
# same inputs returns at once. PREFIX/versions.txt says what was built.
set -euo pipefail
prefix="$(realpath -m "$1")"
work="$(realpath -m "$2")"
host=x86_64-w64-mingw32
jobs=2

log() { printf '[windows-libraries] %s\n' "$*" >&2; }

# library  source package  Linux -dev package whose version is wanted
libraries=(
  "zlib     zlib      zlib1g-dev"
  "brotli   brotli    libbrotli-dev"
  "libsodium libsodium libsodium-dev"
  "libzip   libzip    libzip-dev"
  "curl     curl      libcurl4-openssl-dev"
)

release="$(. /etc/os-release && echo "${VERSION_CODENAME:?}")"
case "$release" in
  trixie) previous=bookworm ;;
  bookworm) previous=bullseye ;;
  *) previous= ;;
esac

installed_source_version() {  # -dev package -> its source version in the build root
  dpkg-query -W -f='${source:Version}' "$1"
}

inputs() {
  sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1
  "$host-gcc-posix" -dumpfullversion
  echo "$release"
  local line name source dev
  for line in "${libraries[@]}"; do
    read -r name source dev <<<"$line"
    echo "$name $source $(installed_source_version "$dev")"
  done
}

wanted="$(inputs)"
if [ -f "$prefix/.inputs" ] && [ "$(cat "$prefix/.inputs")" = "$wanted" ]; then
  exit 0
fi
log "building into $prefix (once per build folder, a few minutes)"
started=$SECONDS

# A private apt state: the build root's mirror with deb-src lines; apt's
# own trusted keys check the Release files.
apt_dir="$work/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
mirror="$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 'Created-By: Packages' |
  awk -v release="$release" '$1 == release { print $2; exit }')"
mirror="${mirror:-http://deb.debian.org/debian/}"
{
  echo "deb-src $mirror $release main"
  [ -z "$previous" ] || echo "deb-src $mirror $previous main"
} >"$apt_dir/sources.list"
apt_options=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Dir::State::status=/dev/null
  -o Acquire::Languages=none -o Debug::NoLocking=true -o APT::Sandbox::User=root
)
apt-get -qq "${apt_options[@]}" update

# Fetches one file of a source package, checked against the signed index.
fetch_verified() {  # uri file hash
  local target="$work/downloads/$2"
  [ -f "$target" ] && [ "$(sha256sum "$target" | cut -d' ' -f1)" = "${3#SHA256:}" ] && return 0
  /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "$1" "$target" "$3" >/dev/null 2>&1
}

# Prints the upstream tarball of "source=version" or "source/release",
# fetched and verified, or fails when the index has it not or the mirror
# does not serve it.
fetch_orig() {  # $1: a source package as apt-get source names it
  local uri file size hash found=
  mkdir -p "$work/downloads"
  while read -r uri file size hash; do
    case "$file" in
      *.orig.tar.gz | *.orig.tar.xz | *.orig.tar.bz2) ;;
      *) continue ;;
    esac
    fetch_verified "${uri//\'/}" "$file" "$hash" || return 1
    found="$work/downloads/$file"
  done < <(apt-get "${apt_options[@]}" source --print-uris "$1" 2>/dev/null | grep "^'")
  [ -n "$found" ] && echo "$found"
}

: >"$work/versions.txt"
declare -A source_dir
for line in "${libraries[@]}"; do
  read -r name source dev <<<"$line"
  version="$(installed_source_version "$dev")"
  from="$release"
  if ! tarball="$(fetch_orig "$source=$version")"; then
    [ -n "$previous" ] || { log "$source $version: no upstream tarball on the mirror"; exit 1; }
    from="$previous"
    tarball="$(fetch_orig "$source/$previous")" ||
      { log "$source: no upstream tarball on the mirror for $release or $previous"; exit 1; }
    version="$(apt-get "${apt_options[@]}" source --print-uris "$source/$previous" 2>/dev/null |
      sed -n "s/^'[^']*' ${source}_\([^ ]*\)\.dsc .*/\1/p")"
  fi
  rm -rf "$work/src/$name"
  mkdir -p "$work/src/$name"
  tar -xf "$tarball" -C "$work/src/$name" --strip-components=1
  source_dir[$name]="$work/src/$name"
  printf '%-10s %-10s %-32s Debian %s\n' "$name" "$source" "$version" "$from" >>"$work/versions.txt"
done

rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"
build="$work/build"
rm -rf "$build"
mkdir -p "$build"
cflags="-O2"

# zlib and the Brotli decoder are a handful of C files each: compiled
# directly, without their build systems' tools and tests.
compile_archive() {  # archive include-dir sources...
  local archive="$1" include="$2" objects=() source object relative
  shift 2
  mkdir -p "$build/$(basename "$archive" .a)"
  for source in "$@"; do
    relative="${source#"$work/src/"}"
    object="$build/$(basename "$archive" .a)/${relative//\//_}.o"
    ${CMAKE_C_COMPILER_LAUNCHER:-} "$host-gcc-posix" $cflags -I"$include" -c "$source" -o "$object" &
    objects+=("$object")
    # -j2: at most two compilers at a time.
    [ "$(jobs -rp | wc -l)" -lt "$jobs" ] || wait -n
  done
  wait
  "$host-ar" rcs "$archive" "${objects[@]}"
}

zlib="${source_dir[zlib]}"
compile_archive "$prefix/lib/libz.a" "$zlib" \
  "$zlib"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"

brotli="${source_dir[brotli]}"
compile_archive "$prefix/lib/libbrotlicommon.a" "$brotli/c/include" "$brotli"/c/common/*.c
compile_archive "$prefix/lib/libbrotlidec.a" "$brotli/c/include" "$brotli"/c/dec/*.c
mkdir -p "$prefix/include/brotli"
cp "$brotli"/c/include/brotli/{decode,port,shared_dictionary,types}.h "$prefix/include/brotli/"

# libsodium: Debian's upstream tarball is the release tag without the
# generated configure script, and the build root has no autotools. Its
# sources build without one, as its own MSVC projects do: every file, with
# the version header those projects ship; the CPU-specific variants stay
# out (their guards are not defined), the portable code stays in.
sodium="${source_dir[libsodium]}"
mkdir -p "$prefix/include/sodium"
cp "$sodium/src/libsodium/include/sodium.h" "$prefix/include/"
cp "$sodium"/src/libsodium/include/sodium/*.h "$sodium/builds/msvc/version.h" "$prefix/include/sodium/"
mapfile -t sodium_sources < <(find "$sodium/src/libsodium" -name '*.c' | sort)
cflags="-O2 -DCONFIGURED=1 -DSODIUM_STATIC -DNATIVE_LITTLE_ENDIAN=1 -DTLS=__thread -I$prefix/include/sodium -I$prefix/include" \
  compile_archive "$prefix/lib/libsodium.a" "$sodium/src/libsodium/include/sodium" "${sodium_sources[@]}"

cmake_cross=(
  -DCMAKE_TOOLCHAIN_FILE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/mingw-w64-x86_64.cmake"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
)
[ -z "${CMAKE_C_COMPILER_LAUNCHER:-}" ] || cmake_cross+=(-DCMAKE_C_COMPILER_LAUNCHER="$CMAKE_C_COMPILER_LAUNCHER")

# libzip with zlib only: no other compression methods, no encryption. Its
# Windows file operations are tables of void-pointer functions filled with
# the W functions; GCC 14 refuses that conversion by default, and the calls
# are the same on Windows' ABI.
cmake -S "${source_dir[libzip]}" -B "$build/libzip" "${cmake_cross[@]}" \
  -DCMAKE_C_FLAGS="-Wno-error=incompatible-pointer-types" \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >"$build/libzip.log" 2>&1 ||
  { cat "$build/libzip.log"; exit 1; }
cmake --build "$build/libzip" -j"$jobs" >>"$build/libzip.log" 2>&1 || { tail -50 "$build/libzip.log"; exit 1; }
cmake --install "$build/libzip" >/dev/null

# libcurl: Schannel is the only TLS backend, HTTP(S) the only protocols,
# DNS-over-HTTPS on; no IDN, PSL, SSH, HTTP/2 or other optional parts.
cmake -S "${source_dir[curl]}" -B "$build/curl" "${cmake_cross[@]}" \
  -DBUILD_STATIC_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF -DENABLE_CURL_MANUAL=OFF -DCURL_USE_PKGCONFIG=OFF \
  -DCURL_ENABLE_SSL=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_DOH=OFF \
  -DCURL_ZLIB=ON -DCURL_BROTLI=ON -DCURL_ZSTD=OFF \
  -DBROTLI_INCLUDE_DIR="$prefix/include" -DBROTLICOMMON_LIBRARY="$prefix/lib/libbrotlicommon.a" \
  -DBROTLIDEC_LIBRARY="$prefix/lib/libbrotlidec.a" \
  -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
  -DUSE_NGHTTP2=OFF -DCURL_USE_GSSAPI=OFF -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_WEBSOCKETS=ON >"$build/curl.log" 2>&1 ||
  { cat "$build/curl.log"; exit 1; }
cmake --build "$build/curl" -j"$jobs" >>"$build/curl.log" 2>&1 || { tail -50 "$build/curl.log"; exit 1; }
cmake --install "$build/curl" >/dev/null
grep -E 'SSL|Protocols|Features' "$build/curl.log" | sed 's/^-- //' >"$prefix/curl-features.txt" || true

rm -rf "$prefix/share" "$prefix/bin" "$build"
cp "$work/versions.txt" "$prefix/versions.txt"
echo "$wanted" >"$prefix/.inputs"
log "built in $((SECONDS - started)) s:"
cat "$prefix/versions.txt" >&2
