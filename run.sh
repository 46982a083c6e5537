#!/usr/bin/env bash
# First run: installs what building and running need on a fresh Debian 12
# machine (tools/packages-run.txt), builds the program and the simulator in the
# dev preset's directory (no tests, no benchmarks) and starts PELK VORNA. When
# nothing stands for COM15 (neither PELK_VORNA_COM15 is set nor /dev/COM15
# exists), the device simulator plays the device for as long as the program
# runs, and its reports of the LED commands appear here.
set -euo pipefail
if (($# > 0)); then
  echo "run.sh takes no arguments (the program takes none either)." >&2
  exit 2
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run.sh: PELK VORNA is a desktop program; run it in a graphical session" \
    "(neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  exit 1
fi
cd "$(dirname "$0")"
tools/setup.sh run
# A build directory that ./test.sh configured keeps its tests; a new one is
# configured without them, as their libraries may not be installed.
if [[ ! -f build/dev/build.ninja ]]; then
  cmake --preset dev -DPELK_BUILD_TESTS=OFF -DPELK_BUILD_BENCH=OFF >/dev/null
fi
cmake --build --preset dev --target pelk-vorna pelk-vorna-sim

program=build/dev/ui/pelk-vorna
simulator=build/dev/tools/simulator/pelk-vorna-sim

if [[ -n ${PELK_VORNA_COM15:-} || -e /dev/COM15 ]]; then
  exec "$program"
fi

# The simulator prints the path of its line first, then one line per command.
exec {from_simulator}< <(exec "$simulator" 2>/dev/null)
simulator_pid=$!
stop_simulator() {
  kill "$simulator_pid" 2>/dev/null || true
  wait "$simulator_pid" 2>/dev/null || true
}
trap stop_simulator EXIT
if ! read -r -t 10 line <&"$from_simulator" || [[ $line != /dev/* ]]; then
  echo "run.sh: the device simulator did not start; try $simulator --help" >&2
  exit 1
fi
export PELK_VORNA_COM15=$line
echo "No device for COM15: the simulator plays it on $line (a sine wave; see $simulator --help)."
cat <&"$from_simulator" &
status=0
"$program" || status=$?
exit "$status"
