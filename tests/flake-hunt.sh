#!/usr/bin/env bash
# Hunts for tests that fail by chance: builds once, then runs the whole
# suite N times on a small, busy machine, the way the README passes it:
# two cores (taskset), each kept busy by a loop of its own, and two copies
# of the suite at once: this clone's, and that of a copy of its files (as a
# second clone would be) in build/flake-hunt/copy. Lists every test that
# failed even once, with the log of each failure, and fails if there was
# one.
#
#   usage: tests/flake-hunt.sh [--preset NAME] [--cores LIST] [N] [-- CTEST_ARGS...]
#
# --preset is a test preset (dev unless given; asan too), --cores the cores
# to run on (0,1 unless given), N the number of runs (10 unless given);
# CTEST_ARGS go to each ctest (for instance -L e2e). The logs stay in
# build/flake-hunt/<preset>-<time>/, named run-<run>.<copy>.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=dev cores=0,1 runs=10 ctest_args=()
usage() { sed -n 's/^#   usage: //p' "$0" >&2; exit 2; }
while (($#)); do
  case $1 in
    --preset) preset=${2:?$(usage)}; shift 2 ;;
    --cores) cores=${2:?$(usage)}; shift 2 ;;
    --) shift; ctest_args=("$@"); break ;;
    [0-9]*) runs=$1; shift ;;
    *) usage ;;
  esac
done

# The second copy is a copy of this clone's files, built by the same preset
# in its own tree: ctest takes a preset's tree from the preset alone.
clones=(. build/flake-hunt/copy)
mkdir -p "${clones[1]}"
tar -c --exclude=./build --exclude=./.git . | tar -x -C "${clones[1]}"
for clone in "${clones[@]}"; do
  (cd "$clone" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset")
done

logs=build/flake-hunt/$preset-$(date -u +%Y%m%dT%H%M%S)
mkdir -p "$logs"

hogs=()
end_hogs() {
  local hog
  for hog in "${hogs[@]}"; do kill "$hog" 2>/dev/null || true; done
  wait "${hogs[@]}" 2>/dev/null || true
}
trap end_hogs EXIT
trap 'exit 130' INT TERM HUP
for _ in 1 2; do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  hogs+=($!)
done

# copy RUN INDEX: one run of the suite in tree INDEX; its console output,
# ctest's full log (every test's output) and the list of its failures are
# kept under the run's name.
copy() {
  local name=$PWD/$logs/run-$1.$2 results=${clones[$2]}/build/$preset/Testing/Temporary
  rm -f "$results"/LastTest*.log
  (cd "${clones[$2]}" && taskset -c "$cores" ctest --preset "$preset" "${ctest_args[@]}") \
    >"$name.out" 2>&1 || true
  cp "$results/LastTest.log" "$name.log" 2>/dev/null || true
  if [[ -s $results/LastTestsFailed.log ]]; then
    cut -d: -f2- "$results/LastTestsFailed.log" >"$name.failed"
  elif ! grep -q 'tests passed' "$name.out"; then
    echo "(ctest itself failed)" >"$name.failed"  # no summary: see the .out
  fi
}

# The output of test NAME in ctest's full log LOG, from its start to its end.
test_output() {
  awk -v name="$1" '/^[0-9]+\/[0-9]+ Testing: / && substr($0, index($0, ": ") + 2) == name {on = 1}
    on {print} on && index($0, "\"" name "\" time elapsed:") == 1 {on = 0}' "$2"
}

for ((run = 1; run <= runs; run++)); do
  started=$SECONDS
  copy "$run" 0 &
  first=$!
  copy "$run" 1
  wait "$first"
  failed=$(cat "$logs/run-$run".*.failed 2>/dev/null | tr '\n' ' ' || true)
  echo "run $run of $runs: $((SECONDS - started)) s; failed: ${failed:-none}"
done

for list in "$logs"/*.failed; do
  [[ -e $list ]] || continue
  name=${list%.failed}
  while read -r test; do
    if [[ $test == "(ctest itself failed)" ]]; then
      echo "$(basename "$name"): ctest itself failed: see $name.out"
      continue
    fi
    test_output "$test" "$name.log" >"$name.$test.log"
    echo "$test failed in $(basename "$name"): $name.$test.log"
  done <"$list"
done | sort | tee "$logs/summary"
echo "$runs runs of two copies of the $preset suite at once on cores $cores, each kept busy: logs in $logs"
if [[ -s $logs/summary ]]; then
  echo "failed at least once: $(sed 's/ failed in .*//' "$logs/summary" | sort | uniq -c | tr -s ' \n' ' ')"
  exit 1
fi
echo "no test failed"
