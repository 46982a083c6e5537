#!/usr/bin/env bash
# Reproduces the setSource deadlock of Qt 6.4.2's GStreamer backend and
# counts hung processes: several pelk-open-stress processes at once on two
# cores that two busy loops keep loaded, each starting with another file.
#
#   bench/stress/run.sh [--no-gate] [--widen] [--trials N] [--procs P] [--opens K] [--cores LIST]
#
# --no-gate opens without the program's gate (the steps before it);
# --widen preloads the shim that widens the deadlock's windows. A hung
# process prints "HUNG", the mutexes its threads wait for with their owners
# (bench/stress/lock_owners.py) and its stacks into its log. Uses the dev
# build: cmake --preset dev && cmake --build --preset dev.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/dev/bench/stress
trials=10 procs=4 opens=40 cores=0,1
gate=() preload=()
while (($#)); do
  case $1 in
    --no-gate) gate=(--no-gate) ;;
    --widen) preload=(LD_PRELOAD="$build/libpelk-widen.so") ;;
    --trials) trials=$2; shift ;;
    --procs) procs=$2; shift ;;
    --opens) opens=$2; shift ;;
    --cores) cores=$2; shift ;;
    *) sed -n '2,11p' "$0" >&2; exit 2 ;;
  esac
  shift
done
[[ -x $build/pelk-open-stress ]] || { echo "build the dev preset first" >&2; exit 2; }

hogs=()
for _ in 1 2; do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  hogs+=($!)
done
trap 'kill "${hogs[@]}"' EXIT
logs=$(mktemp -d /tmp/pelk-open-stress.XXXXXX)
echo "logs in $logs; ${gate[*]:-gate} ${preload[*]:+widened}, $procs processes x $opens rounds x 7 files, $trials trials on cores $cores"

hung=0 failed=0 trials_hung=0
for trial in $(seq "$trials"); do
  pids=()
  for process in $(seq "$procs"); do
    env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
      PULSE_SERVER=unix:/nonexistent/pelk-open-stress/no-sound-server "${preload[@]}" \
      taskset -c "$cores" "$build/pelk-open-stress" --opens "$opens" --start "$((process - 1))" "${gate[@]}" \
      --gdb "$root/bench/stress/lock_owners.py" >"$logs/trial$trial-process$process.log" 2>&1 &
    pids+=($!)
  done
  trial_hung=0
  for pid in "${pids[@]}"; do
    status=0
    wait "$pid" || status=$?
    if ((status == 3)); then trial_hung=$((trial_hung + 1))
    elif ((status != 0)); then failed=$((failed + 1)); fi
  done
  hung=$((hung + trial_hung))
  ((trial_hung == 0)) || trials_hung=$((trials_hung + 1))
  echo "trial $trial: $trial_hung of $procs processes hung"
done
echo "hung: $hung of $((trials * procs)) processes, in $trials_hung of $trials trials; other failures: $failed"
