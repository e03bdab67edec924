#!/usr/bin/env bash
# The idle client against a bare Qt WebEngine program showing the same splash
# page, with and without a tray host: wakeups per second of the whole process
# tree (voluntary context switches, per thread from /proc) and its CPU time
# over IDLE_SECONDS (default 60), SETTLE (default 60) seconds after the first
# paint; the busiest threads are listed so a regression points at its cause.
# The bare program is measured twice: as it is, and resolving only through the
# client's DNS-over-HTTPS resolver, which the private network cannot reach, so
# the engine keeps probing it with a growing back-off, as the client's does.
# Any engine is busy for about a minute after a page loads (garbage
# collection, the resolver's first probes): a shorter SETTLE measures that.
# A benchmark, not a test: it prints figures and ratios and judges nothing.
#
#   bench/idle.sh [build dir]        RUNS (default 2) runs of each
source "$(dirname "${BASH_SOURCE[0]}")/desktop/prepare.sh"
echo "load before: $(uptime)"
python3 "$bench" idle --client "$client" --bare "$bare" --page "$page_dir/index.html" \
  --doh-template "$doh_template" --runs "${RUNS:-2}" --seconds "${IDLE_SECONDS:-60}" --settle "${SETTLE:-60}"
echo "load after:  $(uptime)"
