#!/usr/bin/env bash
# What the progress line costs: a million grid points written to /dev/null,
# standard error on a terminal (script(1) provides one), with the line and
# with --quiet, alternating. Prints the median and the minimum of each.
#   bench/progress_cost.sh [binary] [runs]
set -euo pipefail
binary=${1:-build/trimaze}
runs=${2:-7}
args="-d 1 -u 999 999 -o /dev/null"
measure() {
  local start end
  start=$(date +%s.%N)
  script -qec "$binary $args $1" /dev/null > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f\n", b - a}'
}
line=() quiet=()
for ((i = 0; i < runs; ++i)); do
  line+=("$(measure "")")
  quiet+=("$(measure --quiet)")
done
summary() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {printf "median %.3f s  min %.3f s\n", v[int((NR+1)/2)], v[1]}'; }
echo "with the line: $(summary "${line[@]}")"
echo "--quiet:       $(summary "${quiet[@]}")"
