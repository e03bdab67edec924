# The Debian 13 build root, sourced by ./dev.
#
# Qt WebEngine enforces DNS-over-HTTPS only from Qt 6.6 on, and Debian 12
# ships Qt 6.4. Where the host's Qt is older, ./dev makes, once, a Debian 13
# root from the mirror the host's apt already uses and runs itself inside it:
# the checkout and the build folder appear at the same absolute paths, so
# build trees and test paths stay valid on both sides.
#
# Every entry runs in private mount and PID namespaces: its mounts vanish
# with it and whatever it leaves running (the session D-Bus that Qt starts)
# is killed with it, however it ends.
#
# QUORVANE_DEBIAN13_ROOT puts the root elsewhere, so that several checkouts
# can share one.

debian13_root="${QUORVANE_DEBIAN13_ROOT:-$build/debian13-root}"
configure_extra=()

host_qt_version() {
  dpkg-query -W -f='${Version}' qt6-webengine-dev 2>/dev/null && return
  apt-cache policy qt6-webengine-dev 2>/dev/null | awk '$1 == "Candidate:" && $2 != "(none)" { print $2 }'
}

# Returns when this process should build with the host's Qt; otherwise runs
# the command in the Debian 13 root and exits with its status.
choose_qt() {
  [ -n "${QUORVANE_IN_DEBIAN13_ROOT:-}" ] && return 0
  local version
  version="$(host_qt_version)"
  if [ -z "$version" ]; then
    as_root apt-get update -qq
    version="$(host_qt_version)"
  fi
  if [ -n "$version" ] && dpkg --compare-versions "$version" ge 6.6; then return 0; fi
  if [ "${QUORVANE_HOST_QT:-}" = 1 ]; then
    warn_host_qt "$version"
    build="${QUORVANE_BUILD_DIR:-$root/build-host-qt}"
    configure_extra=(-DQUORVANE_DEVELOPMENT_BUILD=ON)
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=DISPLAY,XAUTHORITY,TERM,QUORVANE_BUILD_DIR,QUORVANE_DEBIAN13_ROOT,QUORVANE_RUN_SECONDS "$0" "$@"
  fi
  run_in_debian13_root "$@"
}

warn_host_qt() {
  local line='!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!'
  printf '\033[1;31m%s\n' "$line" >&2
  printf '!! DEVELOPMENT BUILD with the host Qt %s: DNS-over-HTTPS is NOT in force.\n' "${1:-?}" >&2
  printf '!! The web view resolves names through the system resolver, in plain DNS.\n' >&2
  printf '!! Build without QUORVANE_HOST_QT=1 for a client that keeps its promise.\n' >&2
  printf '%s\033[0m\n' "$line" >&2
}

host_mirror() {
  local codename
  codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 'Created-By: Packages' |
    awk -v suite="$codename" '$1 == suite { print $2; exit }'
}

make_debian13_root() {
  [ -e "$debian13_root/etc/quorvane-root-ready" ] && return 0
  mkdir -p "$(dirname "$debian13_root")"
  # Several checkouts may ask for a shared root at once: one makes it.
  exec 9>"$debian13_root.lock"
  flock 9
  if [ ! -e "$debian13_root/etc/quorvane-root-ready" ]; then
    command -v mmdebstrap >/dev/null || {
      apt-get update -qq
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
    }
    local mirror packages
    mirror="$(host_mirror)"
    mirror="${mirror:-http://deb.debian.org/debian/}"
    packages="$(wanted_packages trixie | paste -sd, -)"
    log "making the Debian 13 build root in $debian13_root from $mirror (once; a few minutes)"
    rm -rf "$debian13_root.new"
    # One apt run fetches everything in parallel; dpkg skips fsync and the
    # documentation nobody reads in a build root.
    mmdebstrap --quiet --mode=root --variant=apt --include="$packages" \
      --aptopt='Acquire::Languages "none"' --dpkgopt=force-unsafe-io \
      --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
      --dpkgopt='path-exclude=/usr/share/locale/*' --dpkgopt='path-include=/usr/share/locale/locale.alias' \
      trixie "$debian13_root.new" "$mirror"
    echo 'force-unsafe-io' >"$debian13_root.new/etc/dpkg/dpkg.cfg.d/quorvane-unsafe-io"
    rm -rf "$debian13_root"
    mv "$debian13_root.new" "$debian13_root"
    touch "$debian13_root/etc/quorvane-root-ready"
  fi
  exec 9>&-
}

run_in_debian13_root() {
  make_debian13_root
  local passed=() name
  for name in DISPLAY XAUTHORITY TERM $(compgen -v QUORVANE_); do
    [ -n "${!name:-}" ] && passed+=("$name=${!name}")
  done
  log "running in the Debian 13 build root $debian13_root"
  # Should this script die, even by SIGKILL, the entry dies with it, and with
  # the entry its namespaces: every mount and process in them.
  local status=0
  setpriv --pdeathsig KILL unshare --mount --propagation private --pid --fork --kill-child \
    bash "$root/tools/debian13-root.sh" enter "$debian13_root" "$root" "$build" "${passed[@]}" -- "$@" ||
    status=$?
  exit "$status"
}

# Runs as PID 1 of the entry's namespaces: mounts what the build and the
# tests need, then runs ./dev in the root.
enter_debian13_root() {
  local rootfs="$1" project="$2" build_dir="$3" env=()
  shift 3
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  # The root as a mount point of its own lets the tests make private mount
  # namespaces inside it.
  mount --bind "$rootfs" "$rootfs"
  mount -t proc proc "$rootfs/proc"
  mount --rbind /sys "$rootfs/sys"
  mount --rbind /dev "$rootfs/dev"
  # Shared /tmp: the host's X sockets, and X display numbers that two entries
  # cannot both take.
  mount --bind /tmp "$rootfs/tmp"
  local file
  for file in /etc/resolv.conf /etc/hosts; do
    [ -L "$rootfs$file" ] && rm -f "$rootfs$file"
    [ -e "$rootfs$file" ] || touch "$rootfs$file"
    mount --bind "$file" "$rootfs$file"
  done
  local dir
  for dir in "$project" "$build_dir"; do
    [ -d "$dir" ] || mkdir -p "$dir"
    mkdir -p "$rootfs$dir"
    mountpoint -q "$rootfs$dir" || mount --bind "$dir" "$rootfs$dir"
  done
  local xauth
  for xauth in "${env[@]}"; do
    case "$xauth" in XAUTHORITY=/*)
      xauth="${xauth#XAUTHORITY=}"
      if [ -f "$xauth" ] && [ ! -e "$rootfs$xauth" ]; then
        mkdir -p "$(dirname "$rootfs$xauth")" && touch "$rootfs$xauth" && mount --bind "$xauth" "$rootfs$xauth"
      fi ;;
    esac
  done
  chroot "$rootfs" /usr/bin/env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin \
    LANG=C.UTF-8 QUORVANE_IN_DEBIAN13_ROOT=1 "${env[@]}" bash -c 'cd "$1" && shift && exec ./dev "$@"' \
    dev "$project" "$@"
}

if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = enter ]; then
  shift
  set -euo pipefail
  enter_debian13_root "$@"
fi
