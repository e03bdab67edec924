#!/usr/bin/env bash
# First paint of the client's splash page while the font hosts and the
# DNS-over-HTTPS resolver accept connections and never answer, against its
# first paint when they refuse at once. The hosts are pointed at 127.0.0.1 in
# a private network and mount namespace; the bench fails if the stalled hosts
# saw no connection, since it would then have measured nothing.
# A benchmark, not a test: it prints figures and ratios and judges nothing.
#
#   bench/stalled-fonts.sh [build dir]        RUNS (default 5) runs of each
source "$(dirname "${BASH_SOURCE[0]}")/desktop/prepare.sh"
doh_rest="${doh_template#https://}"
doh_authority="${doh_rest%%/*}"
doh_host="${doh_authority%%:*}"
stall=(--stall-host fonts.googleapis.com --stall-host fonts.gstatic.com)
case "$doh_host" in
  *[!0-9.]*) stall+=(--stall-host "$doh_host") ;;
  *) stall+=(--stall-address "$doh_host") ;;
esac
[ "$doh_authority" != "$doh_host" ] && stall+=(--stall-port "${doh_authority##*:}")
echo "load before: $(uptime)"
python3 "$bench" stalled-fonts --client "$client" --runs "${RUNS:-5}" "${stall[@]}"
echo "load after:  $(uptime)"
