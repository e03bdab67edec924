#!/usr/bin/env bash
# Start-up of the client against a bare Qt WebEngine program showing the same
# splash page, in turn: seconds from process start to the first painted splash
# frame, and the process tree's memory (PSS) 10 s after start.
# A benchmark, not a test: it prints figures and ratios and judges nothing.
#
#   bench/startup.sh [build dir]        RUNS (default 5) runs of each
source "$(dirname "${BASH_SOURCE[0]}")/desktop/prepare.sh"
echo "load before: $(uptime)"
python3 "$bench" startup --client "$client" --bare "$bare" --page "$page_dir/index.html" --runs "${RUNS:-5}"
echo "load after:  $(uptime)"
