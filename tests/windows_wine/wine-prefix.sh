#!/usr/bin/env bash
# Sets up the tests' private Wine prefix (once) and keeps a Wine server
# running for them; "stop" ends that server. Wine is told to draw nothing:
# its null display driver needs no X server.
set -euo pipefail
: "${WINEPREFIX:?}" "${QUORVANE_WINE:?}" "${QUORVANE_WINESERVER:?}"
case "${1:-}" in
  start)
    if [ ! -f "$WINEPREFIX/.quorvane-ready" ]; then
      rm -rf "$WINEPREFIX"
      "$QUORVANE_WINE" wineboot --init >/dev/null 2>&1
      "$QUORVANE_WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
      "$QUORVANE_WINESERVER" -w
      touch "$WINEPREFIX/.quorvane-ready"
    fi
    # Kept alive until "stop", so each test does not pay Wine's start-up.
    setsid "$QUORVANE_WINESERVER" -p </dev/null >/dev/null 2>&1 &
    # Wine's own background programs start with the first program of a
    # session and keep its output open: start them here, on /dev/null, not
    # inside a test whose output CTest waits to see closed.
    "$QUORVANE_WINE" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$QUORVANE_WINESERVER" -k 2>/dev/null || true
    ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
