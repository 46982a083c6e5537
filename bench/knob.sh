#!/usr/bin/env bash
# Knob to ear: from a step of the device's reading to the new volume heard,
# measured from outside (bench/knob_latency_main.cpp). A PulseAudio server of
# its own with a 48 kHz null sink, an Xvfb with openbox, the real program
# playing a 1 kHz tone opened through its window; then the same steps on a
# bare GStreamer pipeline, the gain on its volume element and on its sink.
#
#   bench/knob.sh BENCH_DIR PROGRAM [BEFORE_PROGRAM] >TABLE.md
#
# BENCH_DIR holds pelk-bench-knob; BEFORE_PROGRAM, an earlier build, is
# measured the same way. Prints a Markdown table; raw lines go to stderr.
set -euo pipefail

bench=${1:?usage: $0 BENCH_DIR PROGRAM [BEFORE_PROGRAM]}
program=${2:?usage: $0 BENCH_DIR PROGRAM [BEFORE_PROGRAM]}
before=${3:-}
work=$(mktemp -d /tmp/pelk-knob.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
say() { echo "== $*" >&2; }
await() {  # await SECONDS COMMAND...
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do ((SECONDS < deadline)) || return 1; sleep 0.1; done
}

mkdir -m 700 -p "$work/runtime"
HOME=$work XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config \
  pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 --log-target=stderr \
  --load="module-null-sink sink_name=knob rate=48000" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$work/native" 2>"$work/pulse.log" &
pids+=($!)
server=unix:$work/native
await 15 pactl -s "$server" info || { echo "PulseAudio did not start" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
await 30 test -s "$work/display"
export DISPLAY=:$(head -1 "$work/display")
XDG_CONFIG_HOME=$work/config openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

tone=$work/tone.wav
"$bench/pelk-bench-knob" --tone "$tone"

# measure_program LABEL PROGRAM [--quiet]: opens the tone in the program's
# window with real input, presses Play, then lets the bench step the device.
measure_program() {
  local label=$1 exe=$2; shift 2
  say "$label"
  rm -f "$work/go"; mkfifo "$work/go"
  "$bench/pelk-bench-knob" --server "$server" --sink knob --label "$label" "$@" \
    <"$work/go" >"$work/$label.tsv" &
  local measurer=$!
  exec {go}>"$work/go"
  await 10 grep -q '^pty ' "$work/$label.tsv"
  local pty
  pty=$(sed -n 's/^pty //p' "$work/$label.tsv")
  PULSE_SERVER=$server PELK_VORNA_COM15=$pty QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime \
    "$exe" >>"$work/program.log" 2>&1 &
  local shown=$!
  pids+=("$shown")
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$shown" --name '^PELK VORNA$' 2>/dev/null | head -1) || true
    [[ -n $window ]] && break
    sleep 0.1
  done
  sleep 1
  xdotool windowactivate --sync "$window"
  xdotool mousemove --window "$window" 53 84 click 1  # Open
  sleep 1.5
  xdotool type --delay 5 "$tone"
  xdotool key Return
  sleep 2
  xdotool mousemove --window "$window" 30 47 click 1  # Play
  echo go >&"$go"
  exec {go}>&-
  wait "$measurer" || echo "$label: the bench failed" >&2
  kill "$shown" 2>/dev/null || true
  wait "$shown" 2>/dev/null || true
  grep -v '^pty ' "$work/$label.tsv" >>"$work/all.tsv" || true
}

measure_pipeline() {
  local label=$1 where=$2
  say "$label"
  "$bench/pelk-bench-knob" --server "$server" --sink knob --label "$label" --pipeline "$where" \
    --file "$tone" >>"$work/all.tsv" || echo "$label: the bench failed" >&2
}

measure_program "program" "$program"
measure_program "program, quiet device" "$program" --quiet
[[ -n $before ]] && measure_program "program before" "$before"
measure_pipeline "bare pipeline, gain on the volume element (never 0)" element
measure_pipeline "bare pipeline, gain on the sink's stream volume" stream

cat "$work/all.tsv" >&2
echo "| path | sequence | steps | never heard | median (ms) | p90 | max | reference click: median (min to max) | out of band at the step (dB) |"
echo "|---|---|---|---|---|---|---|---|---|"
awk -F'\t' '{ printf "| %s | %s | %s%s | %s | %s | %s | %s | %s (%s to %s) | %s |\n", $1, $2, $3,
                 ($4 > 0 ? " (" $4 " without a click)" : ""), $5, $6, $7, $8, $9, $10, $11, $12 }' "$work/all.tsv"
echo
echo "Raw results: $work"
