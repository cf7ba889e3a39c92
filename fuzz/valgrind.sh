#!/bin/bash
# Runs a few typical command lines of a built (not sanitized) trimaze under
# valgrind memcheck: no invalid access, no uninitialised read, and every
# block freed before exit, on success and on the reported failures alike.
#
# Usage: fuzz/valgrind.sh [path to trimaze, default <repo>/build/trimaze]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/trimaze}
command -v valgrind >/dev/null || { echo "valgrind: not installed" >&2; exit 1; }
[ -x "$bin" ] || { echo "valgrind: no program at $bin" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '10 20\n300 40\nx=200, y=250; 1e2,-5\n1e999 5\n150 400 500 600 80 700\n' > points.txt

runs=(
  "-d 42 -u 10 12 -o maze.ps sol.ps"
  "-d 1 -r 200"
  "-d 1 -i points.txt -b 6 6"
  "-d 1 -c 4 12 -s 8 5 -t 6 5"
  "-d 1 -x 300 100 -u 5 5"
  "-d 5"
  "-d 1 -i missing.txt -u 2 2 -u 3 3"
  "-d 1 -u 3 3 -o /dev/full"
  "-h"
  "-u 5"
)
failed=0
for args in "${runs[@]}"; do
  # shellcheck disable=SC2086 # the words of args are the arguments
  valgrind --quiet --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all --error-exitcode=99 \
    "$bin" $args >/dev/null 2>"$work/log"
  status=$?
  if [ $status -eq 99 ] || grep -q '^==[0-9]*==' "$work/log"; then
    echo "valgrind: trimaze $args: memory errors or leaks" >&2
    grep '^==[0-9]*==' "$work/log" | head -n 40 >&2
    failed=1
  else
    echo "valgrind: trimaze $args: clean (status $status)"
  fi
done
exit $failed
