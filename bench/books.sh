#!/usr/bin/env bash
# Book benchmark: 1,000 mazes of '-t 22 28' in a PDF with solutions (two
# books, without and with the solution), made on one thread and on more,
# several runs each. Prints the median and the minimum wall time per thread
# count, the speed-up of the median over one thread, and the load average
# around the runs, since the machine may be shared; then the peak memory of
# a book ten times as long, which should stay the same.
#   bench/books.sh [binary] [runs] [thread counts...]
# Defaults: build/trimaze, 5 runs, 1 2 4 8 and every core.
set -euo pipefail
binary=$(realpath "${1:-build/trimaze}")
runs=${2:-5}
shift $(( $# > 2 ? 2 : $# ))
cores=$(nproc)
jobs=("$@")
[ ${#jobs[@]} -gt 0 ] || jobs=(1 2 4 8 "$cores")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "trimaze -d 1 -t 22 28 --count 1000 -o book.pdf solutions.pdf --jobs N"
echo "cores: $cores; runs per row: $runs; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%6s %10s %10s %9s\n" jobs "median s" "min s" speed-up
base=""
for j in "${jobs[@]}"; do
  times=()
  for ((r = 0; r < runs; ++r)); do
    start=$(date +%s.%N)
    "$binary" -d 1 -t 22 28 --count 1000 -o book.pdf solutions.pdf --jobs "$j"
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  sorted=($(printf "%s\n" "${times[@]}" | sort -g))
  median=${sorted[$((runs / 2))]}
  [ -n "$base" ] || base=$median
  printf "%6s %10.3f %10.3f %8.2fx\n" "$j" "$median" "${sorted[0]}" "$(echo "$base / $median" | bc -l)"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# Memory stays bounded: the peak of a book of 300 mazes against one of 3,000.
for n in 300 3000; do
  /usr/bin/time -f "peak memory of $n mazes on $cores threads: %M KB" \
    "$binary" -d 1 -t 22 28 --count "$n" -o book.pdf solutions.pdf
done
