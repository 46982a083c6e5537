#!/usr/bin/env bash
# The ten-minute soak: the program's real window (offscreen platform) takes
# samples from a real pseudo-terminal at the line's limit, 960 samples/s,
# and reports what it took, what it shows, its memory and its CPU time.
#
#   bench/soak.sh [--build DIR] [--seconds S] [--rate R] [--out FILE]
#
#   --build DIR   build directory (default /tmp/pelk-soak-build), RelWithDebInfo
#   --seconds S   length of the run (default 600)
#   --rate R      samples per second (default 960)
#   --out FILE    also write the report to FILE
#
# Not a test: the numbers depend on the machine and its load. Exits with 1
# when samples went missing or the newest one was not shown.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=/tmp/pelk-soak-build
seconds=600
rate=960
out=/dev/null
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "unknown option: $1 (see the top of $0)" >&2; exit 2 ;;
  esac
done

echo "== building in $build" >&2
# The soak uses the fault tests' pour and meters, so the tests are built too.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELK_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target pelk-bench-soak >/dev/null

echo "== soak: $rate samples/s for $seconds s" >&2
# No sound server: the soak measures the reading path, not playback.
QT_QPA_PLATFORM=offscreen PULSE_SERVER=unix:/nonexistent/pelk-vorna-soak LC_ALL=C.UTF-8 \
  "$build/bench/pelk-bench-soak" --seconds "$seconds" --rate "$rate" 2>"$build/soak-stderr.log" | tee "$out"
