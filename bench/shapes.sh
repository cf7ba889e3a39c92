#!/usr/bin/env bash
# Shaped-maze benchmark: a heart filled evenly with a million points against
# a million random points in the same rectangle, end to end (PostScript to
# a file), several runs each. Prints the median and the minimum wall time
# and the largest peak memory of each command line, their ratios, and the
# load average around the runs, since the machine may be shared; then the
# cells' quality of both at 100,000 points (trimaze_shape_quality, when it
# was built beside the binary).
#   bench/shapes.sh [binary] [runs]
# Defaults: build/trimaze, 3 runs.
set -euo pipefail
binary=$(realpath "${1:-build/trimaze}")
runs=${2:-3}
quality="$(dirname "$binary")/bench/trimaze_shape_quality"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

lines=("-x 0 8000 -y 0 8000 --shape heart --fill 1000000" "-x 0 8000 -y 0 8000 -r 1000000")
echo "cores: $(nproc); runs per row: $runs; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-52s %9s %9s %9s\n" "trimaze -d 1 ... -o maze.ps" "median s" "min s" "peak MiB"
medians=() peaks=()
for line in "${lines[@]}"; do
  times=() peak=0
  for ((r = 0; r < runs; ++r)); do
    /usr/bin/time -o time.txt -f "%e %M" "$binary" -d 1 $line --quiet -o maze.ps 2>/dev/null
    read -r seconds kib < time.txt
    times+=("$seconds")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  sorted=($(printf "%s\n" "${times[@]}" | sort -g))
  medians+=("${sorted[$((runs / 2))]}")
  peaks+=("$peak")
  printf "%-52s %9.2f %9.2f %9.0f\n" "$line" "${sorted[$((runs / 2))]}" "${sorted[0]}" \
    "$(echo "$peak / 1024" | bc -l)"
done
printf "time ratio (median): %.2f; memory ratio: %.2f\n" \
  "$(echo "${medians[0]} / ${medians[1]}" | bc -l)" "$(echo "${peaks[0]} / ${peaks[1]}" | bc -l)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -x "$quality" ]; then
  for line in "--shape circle --fill 100000" "--shape heart --fill 100000" \
              "--shape circle -r 100000" "--shape circle -c 100 1000" "--fill 100000" \
              "-r 100000" "-c 100 1000"; do
    echo "== -x 0 4000 -y 0 4000 $line"
    "$quality" -d 1 -x 0 4000 -y 0 4000 $line 2>/dev/null
  done
fi
