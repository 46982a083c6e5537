#!/usr/bin/env bash
# Knob to ear: from a step of the device's reading to the new volume heard,
# measured from outside (bench/knob_latency_main.cpp). On each sound server
# in turn, a PulseAudio of its own with a 48 kHz null sink and a PipeWire of
# its own (pipewire, wireplumber and pipewire-pulse with a null sink, the
# tests' setup, bench/sound_server_main.cpp): an Xvfb with openbox, the real
# program playing a 1 kHz tone opened through its window; then the same
# steps on a bare GStreamer pipeline, the gain on its volume element and on
# its sink. On PipeWire the graph's quantum is read meanwhile (the bench's
# recorder and clicks ask for little latency and hold it low); and
# bench/stream_bench.cpp plays the program alone for 20 s on each server: the
# quantum then, dropouts and CPU.
#
#   bench/knob.sh BENCH_DIR PROGRAM [BEFORE_PROGRAM] >TABLE.md
#
# BENCH_DIR holds pelk-bench-knob, pelk-sound-server and pelk-bench-stream;
# BEFORE_PROGRAM, an earlier build, is measured the same way. PELK_KNOB_SERVERS
# names the servers ("pulseaudio pipewire" by default). Prints Markdown
# tables; raw lines go to stderr.
set -euo pipefail

bench=${1:?usage: $0 BENCH_DIR PROGRAM [BEFORE_PROGRAM]}
program=${2:?usage: $0 BENCH_DIR PROGRAM [BEFORE_PROGRAM]}
before=${3:-}
work=$(mktemp -d /tmp/pelk-knob.XXXXXX)
pids=()
profilers=()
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
servers=${PELK_KNOB_SERVERS:-pulseaudio pipewire}
# Both helpers come with the tests' support library (a build with tests).
if [[ ! -x $bench/pelk-sound-server || ! -x $bench/pelk-bench-stream ]]; then
  echo "no pelk-sound-server or pelk-bench-stream in $bench (a build without tests): PulseAudio only" >&2
  servers=pulseaudio
fi

# start_server KIND: sets server (its address), sink, name, and for PipeWire
# graph (its runtime folder) and holder (the descriptor whose closing stops it).
start_server() {
  graph=""
  if [[ $1 == pulseaudio ]]; then
    name=PulseAudio sink=knob
    HOME=$work XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config \
      pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 --log-target=stderr \
      --load="module-null-sink sink_name=knob rate=48000" \
      --load="module-native-protocol-unix auth-anonymous=1 socket=$work/native" 2>"$work/pulse.log" &
    serving=$!
    pids+=("$serving")
    server=unix:$work/native
    await 15 pactl -s "$server" info || { echo "PulseAudio did not start" >&2; exit 1; }
  else
    name=PipeWire
    rm -f "$work/hold"; mkfifo "$work/hold"
    PELK_TEST_SOUND_SERVER=pipewire "$bench/pelk-sound-server" <"$work/hold" >"$work/pipewire.info" \
      2>"$work/pipewire.log" &
    serving=$!
    pids+=("$serving")
    exec {holder}>"$work/hold"
    await 30 grep -q '^runtime ' "$work/pipewire.info" || { echo "PipeWire did not start" >&2; exit 1; }
    server=$(sed -n 's/^address //p' "$work/pipewire.info")
    sink=$(sed -n 's/^sink //p' "$work/pipewire.info")
    graph=$(sed -n 's/^runtime //p' "$work/pipewire.info")
  fi
}

stop_server() {
  if [[ -n $graph ]]; then exec {holder}>&-; else kill "$serving"; fi
  wait "$serving" || true
}

# quantum_meanwhile LABEL: the longest quantum PipeWire's graph runs at over
# 5 s from now, in the background (pw-profiler logs each cycle in microseconds).
quantum_meanwhile() {
  [[ -n $graph ]] || return 0
  local folder=$work/profile-${1// /-}
  mkdir -p "$folder"
  (cd "$folder" && { XDG_RUNTIME_DIR=$graph timeout -s INT 5 pw-profiler >/dev/null 2>&1 || true; }
   awk -F'\t' -v label="$1" '$4 > m { m = $4 } END { printf "%s\t%d\n", label, m * 48000 / 1e6 + 0.5 }' \
     profiler.log >>"$work/quanta.tsv") &
  profilers+=($!)
}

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
  "$bench/pelk-bench-knob" --server "$server" --sink "$sink" --label "$label" "$@" \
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
  sleep 3
  quantum_meanwhile "$label"
  wait "$measurer" || echo "$label: the bench failed" >&2
  kill "$shown" 2>/dev/null || true
  wait "$shown" 2>/dev/null || true
  grep -v '^pty ' "$work/$label.tsv" >>"$work/all.tsv" || true
}

measure_pipeline() {
  local label=$1 where=$2
  say "$label"
  "$bench/pelk-bench-knob" --server "$server" --sink "$sink" --label "$label" --pipeline "$where" \
    --file "$tone" >>"$work/all.tsv" || echo "$label: the bench failed" >&2
}

for kind in $servers; do
  start_server "$kind"
  measure_program "$name: program" "$program"
  measure_program "$name: program, quiet device" "$program" --quiet
  [[ -n $before ]] && measure_program "$name: program before" "$before"
  measure_pipeline "$name: bare pipeline, gain on the volume element (never 0)" element
  measure_pipeline "$name: bare pipeline, gain on the sink's stream volume" stream
  stop_server
  [[ -x $bench/pelk-bench-stream ]] || continue
  say "$kind: the program alone"
  PELK_TEST_SOUND_SERVER=$kind "$bench/pelk-bench-stream" --seconds 20 >>"$work/alone.tsv" \
    2>>"$work/alone.log" || echo "$kind: the stream bench failed" >&2
done
for profiler in "${profilers[@]}"; do wait "$profiler" || true; done

cat "$work/all.tsv" >&2
echo "| path | sequence | steps | never heard | median (ms) | p90 | max | reference click: median (min to max) | out of band at the step (dB) |"
echo "|---|---|---|---|---|---|---|---|---|"
awk -F'\t' '{ printf "| %s | %s | %s%s | %s | %s | %s | %s | %s (%s to %s) | %s |\n", $1, $2, $3,
                 ($4 > 0 ? " (" $4 " without a click)" : ""), $5, $6, $7, $8, $9, $10, $11, $12 }' "$work/all.tsv"
echo
echo "| graph's longest quantum on PipeWire while the bench measures (frames) | |"
echo "|---|---|"
awk -F'\t' '{ printf "| %s | %s |\n", $1, $2 }' "$work/quanta.tsv" 2>/dev/null || true
echo
echo "| the program alone, 20 s | server | quantum (frames) | dropouts | CPU of the program (% of a core) | CPU of the server |"
echo "|---|---|---|---|---|---|"
awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $4, $5, $6, $7 }' "$work/alone.tsv" 2>/dev/null || true
echo
echo "Raw results: $work"
