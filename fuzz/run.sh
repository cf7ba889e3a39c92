#!/bin/bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, replays the committed corpus through every
# target, then fuzzes each for a bounded time. Exits non-zero on any crash,
# leak, sanitizer report, hang or broken check; the failing input is kept
# under <build>/artifacts/.
#
# Usage: fuzz/run.sh [seconds per target, default 20]
# Environment: BUILD_DIR (default <repo>/build-fuzz), JOBS (default 4).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${1:-20}
jobs=${JOBS:-4}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DTRIMAZE_BUILD_FUZZ=ON \
  -DTRIMAZE_SANITIZE=address,undefined -DTRIMAZE_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j"$jobs" >/dev/null || {
  echo "fuzz: the build failed" >&2
  exit 1
}
# The targets the build made.
targets=""
for t in point_file shape_file pipeline options triangulate; do
  [ -x "$build/fuzz/${t}_fuzz" ] && targets="$targets $t"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/artifacts"
mkdir -p "$artifacts"
# The targets make their scratch folders under TMPDIR.
export TMPDIR="$work"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Options of every run: no output of the code under test (libFuzzer keeps
# its own reports), a hang is a failure after 10 s.
common=(-close_fd_mask=3 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts/")

failed=0
for t in $targets; do
  bin="$build/fuzz/${t}_fuzz"
  seeds="$root/fuzz/corpus/$t"
  # Replay: every committed input once.
  if ! "$bin" "${common[@]}" -runs=0 "$seeds" >"$work/$t-replay.log" 2>&1; then
    echo "fuzz: $t: replaying the corpus failed" >&2
    tail -n 40 "$work/$t-replay.log" >&2
    failed=1
    continue
  fi
  # Fuzz into a scratch corpus; the committed seeds are read only.
  mkdir -p "$work/corpus-$t"
  if "$bin" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      "$work/corpus-$t" "$seeds" >"$work/$t.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    echo "fuzz: $t: ${runs:-?} runs in ${seconds} s, no failure"
  else
    echo "fuzz: $t: FAILED" >&2
    grep -v '^#' "$work/$t.log" | tail -n 60 >&2
    failed=1
  fi
done
exit $failed
