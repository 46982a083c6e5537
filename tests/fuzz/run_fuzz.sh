#!/usr/bin/env bash
# Builds the sample-stream fuzzer with clang in its own build tree, replays
# the committed seeds, then explores for a bounded time. New inputs are kept
# in the build tree, never in the source tree; a failing input is left there
# as crash-* and the run fails.
#   usage: run_fuzz.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run_fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}

cxx=$(command -v clang++ || command -v clang++-14 || true)
if [[ -z "$cxx" ]]; then
  echo "clang++ not found: tools/setup.sh installs clang and libclang-rt-14-dev" >&2
  exit 1
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

fuzzer="$build/sample_stream_fuzz"
# A smaller quarantine than AddressSanitizer's 256 MB: the inputs are small.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=32}"
mkdir -p "$build/corpus" "$build/artifacts"
echo "== replaying seeds"
"$fuzzer" -artifact_prefix="$build/artifacts/" "$here"/corpus/*
echo "== exploring for $seconds s"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$build/corpus" "$here/corpus"
