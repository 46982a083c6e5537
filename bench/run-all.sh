#!/usr/bin/env bash
# Runs every benchmark of the program and prints one Markdown table per
# part; docs/performance.md holds them against the targets.
#
#   bench/run-all.sh [--build DIR] [--quick] [--soak SECONDS] [--no-peer] [--out FILE]
#
#   --build DIR   build directory (default /tmp/pelk-bench-build), RelWithDebInfo
#   --quick       short runs, to try the script out (1 s per rate, 10 s soak)
#   --soak S      length of the side-by-side run at the line limit (default 60)
#   --no-peer     skip the serial terminals used for comparison (CuteCom, gtkterm);
#                 the bare-xcb floor (pelk-bench-xcb-floor) always runs beside the program
#   --out FILE    also write the tables to FILE
#
# Needs Xvfb, xdotool and pulseaudio (tools/packages-test.txt). CuteCom is installed with
# apt-get when missing (as root), for the comparison only. Nothing here is a
# test: the numbers depend on the machine and its load.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=/tmp/pelk-bench-build
rate_seconds=5
repeat=3
soak=60
starts=7
peer=1
before=""
out=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --quick) rate_seconds=1; repeat=1; soak=12; starts=3; shift ;;
    --soak) soak=$2; shift 2 ;;
    --no-peer) peer=0; shift ;;
    --before) before=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "unknown option: $1 (see the top of $0)" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d /tmp/pelk-bench-run.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  # Programs ended by a signal leave their serial-port lock files behind.
  for lock in /run/lock/LCK..pts_*; do
    [[ -f $lock ]] || continue
    owner=$(head -1 "$lock" 2>/dev/null || true)
    for pid in "${pids[@]}"; do
      [[ $owner == "$pid" ]] && ! kill -0 "$pid" 2>/dev/null && rm -f "$lock"
    done
  done
  return 0
}
trap cleanup EXIT
say() { echo "== $*" >&2; }

# --- build -------------------------------------------------------------
say "building in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELK_BUILD_TESTS=OFF >"$work/cmake.log"
cmake --build "$build" --target pelk-vorna pelk-bench-decode pelk-bench-reader \
  pelk-bench-window pelk-bench-feed pelk-bench-mapped pelk-bench-modem-shim \
  pelk-bench-xcb-floor pelk-bench-media-memory pelk-bench-knob >"$work/build.log"
bin=$build/bench

if [[ $peer -eq 1 ]] && ! { command -v cutecom && command -v gtkterm; } >/dev/null; then
  say "cutecom or gtkterm missing (tools/setup.sh installs them): comparison skipped"
  peer=0
fi
if [[ -n $before && ! -x $before/ui/pelk-vorna ]]; then
  say "no $before/ui/pelk-vorna: the earlier build is left out"
  before=""
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# --- 1. decoding ---------------------------------------------------------
say "decoding (Google Benchmark)"
"$bin/pelk-bench-decode" --benchmark_format=csv --benchmark_min_time=0.5 \
  >"$work/decode.csv" 2>/dev/null

# --- 2. reading path in one process ------------------------------------
for target in reader window; do
  say "reading path: $target ($repeat x $rate_seconds s per rate)"
  QT_QPA_PLATFORM=offscreen "$bin/pelk-bench-$target" --seconds "$rate_seconds" \
    --repeat "$repeat" --no-header >>"$work/path.tsv" 2>>"$work/path.log"
done

# --- 3. and 4. the real executable, and the peer, under Xvfb ---------------
say "starting Xvfb"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")
export XDG_RUNTIME_DIR=$work/runtime && mkdir -m 700 -p "$XDG_RUNTIME_DIR"

"$bin/pelk-bench-feed" --ptys 7 --rate 960 >"$work/ptys.txt" 2>"$work/feed.log" &
feeder=$!
pids+=("$feeder")
for _ in $(seq 50); do [[ $(wc -l <"$work/ptys.txt") -ge 7 ]] && break; sleep 0.1; done
mapfile -t ptys <"$work/ptys.txt"

# Starts a program through the map probe; sets started_pid and started_ms.
start_mapped() {
  local name=$1; shift
  "$bin/pelk-bench-mapped" --name "$name" -- "$@" >"$work/mapped.out" 2>>"$work/programs.log"
  started_pid=$(sed -n 's/^pid=\([0-9]*\) .*/\1/p' "$work/mapped.out")
  started_ms=$(sed -n 's/.*mapped_ms=\([0-9.]*\).*/\1/p' "$work/mapped.out")
  pids+=("$started_pid")
}
stop_pid() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
}
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

say "start-up of pelk-vorna ($starts runs)"
for _ in $(seq "$starts"); do
  PELK_VORNA_COM15=${ptys[0]} start_mapped "PELK VORNA" "$build/ui/pelk-vorna"
  sleep 1
  echo "$started_ms $(rss_kib "$started_pid")" >>"$work/startup.txt"
  stop_pid "$started_pid"
done

# CuteCom reads its session (port and line settings) from its configuration
# and opens the port when its Open button is pressed.
start_cutecom() {
  local config=$work/cutecom-$1 pty=$2 hex=$3
  mkdir -p "$config/CuteCom"
  printf '[sessions]\n1\\BaudRate=19200\n1\\DataBits=8\n1\\Device=%s\n1\\FlowControl=0\n1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n1\\autoReconnect=false\n1\\name=Default\nsize=1\n' \
    "$pty" >"$config/CuteCom/CuteCom5.conf"
  XDG_CONFIG_HOME=$config start_mapped "CuteCom" cutecom
  local window
  window=$(xdotool search --pid "$started_pid" --name "CuteCom - " | head -1)
  [[ $hex -eq 1 ]] && xdotool mousemove --window "$window" 101 640 click 1  # Hex output
  sleep 0.3
  xdotool mousemove --window "$window" 50 43 click 1  # Open
  # A pseudo-terminal has no modem lines; CuteCom says so in a message box
  # and goes on receiving behind it. Dismissing the box would close the port.
  sleep 0.5
}

# gtkterm 1.2.1 looks the port up through udev, finds nothing for a
# pseudo-terminal and closes it right after start ("No open port"); F5
# (reconnect) opens it again, and the preloaded shim keeps it open: gtkterm
# closes a port whose modem lines it cannot read. Its configuration names the
# port, so that it shows no first-run message box.
start_gtkterm() {
  local home=$work/gtkterm-home pty=$1
  mkdir -p "$home/.config"
  printf '[default]\nport\t= %s\nspeed\t= 19200\nbits\t= 8\nstopbits\t= 1\nparity\t= none\nflow\t= none\n' \
    "$pty" >"$home/.config/.gtktermrc"
  HOME=$home LD_PRELOAD=$bin/libpelk-bench-modem-shim.so start_mapped "GTKTerm" gtkterm -p "$pty" -s 19200
  # With no window manager, a click in the terminal gives it the keyboard.
  sleep 0.5
  xdotool mousemove --window "$(xdotool search --pid "$started_pid" --name "GTKTerm" | head -1)" 300 100 click 1
  xdotool key F5
  sleep 0.5
}

# Per thread of a process: id, name, context switches (voluntary and not:
# each one a wake-up or a preemption) and CPU ticks so far.
thread_counts() {
  local task
  for task in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
      "$(awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }' "$task/status")" \
      "$(awk '{ print $14 + $15 }' "$task/stat")"
  done 2>/dev/null | sort
}

say "side by side at 960 samples/s for $soak s (three windows)"
PELK_VORNA_COM15=${ptys[0]} start_mapped "PELK VORNA" "$build/ui/pelk-vorna"
declare -A proc=([pelk-vorna]=$started_pid)
if [[ -n $before ]]; then
  PELK_VORNA_COM15=${ptys[4]} start_mapped "PELK VORNA" "$before/ui/pelk-vorna" && proc[pelk-vorna-before]=$started_pid
fi
# The floor: the same reads and pixels per refresh on bare xcb, and the
# reads alone.
start_mapped "xcb floor" "$bin/pelk-bench-xcb-floor" "${ptys[5]}" && proc[xcb-floor]=$started_pid
start_mapped "xcb floor" "$bin/pelk-bench-xcb-floor" --no-show "${ptys[6]}" && proc[xcb-floor-read-only]=$started_pid
if [[ $peer -eq 1 ]]; then
  # gtkterm first: its reconnect key goes where the pointer clicks, which a
  # CuteCom window must not cover yet.
  start_gtkterm "${ptys[3]}" && proc[gtkterm]=$started_pid
  start_cutecom plain "${ptys[1]}" 0 && proc[cutecom-plain]=$started_pid
  start_cutecom hex "${ptys[2]}" 1 && proc[cutecom-hex]=$started_pid
  [[ -n ${DEBUG_SHOT:-} ]] && import -window root "$work/peers.png"
fi
sleep 3
declare -A rss0 rssmax
for name in "${!proc[@]}"; do
  rss0[$name]=$(rss_kib "${proc[$name]}"); rssmax[$name]=${rss0[$name]}
done
window_seconds=$((soak / 3))
hz=$(getconf CLK_TCK)
for round in 1 2 3; do
  for name in "${!proc[@]}"; do thread_counts "${proc[$name]}" >"$work/threads-$name-0"; done
  round_start=$(date +%s%N)
  for _ in $(seq "$window_seconds"); do
    sleep 1
    for name in "${!proc[@]}"; do
      now=$(rss_kib "${proc[$name]}")
      (( now > rssmax[$name] )) && rssmax[$name]=$now
    done
  done
  seconds=$(awk -v a="$round_start" -v b="$(date +%s%N)" 'BEGIN { print (b - a) / 1e9 }')
  for name in "${!proc[@]}"; do
    thread_counts "${proc[$name]}" >"$work/threads-$name-1"
    # One line per window: CPU %, wake-ups per second in all, and by group:
    # the main thread, Qt's X event reader, Qt's thread pool, the rest.
    join "$work/threads-$name-0" "$work/threads-$name-1" | awk -v pid="${proc[$name]}" -v s="$seconds" \
      -v hz="$hz" -v name="$name" '
        { w = ($6 - $3) / s; cpu += $7 - $4; all += w
          if ($1 == pid) main += w; else if ($2 == "QXcbEventQueue") x += w
          else if ($2 == "Thread_(pooled)") pool += w; else rest += w }
        END { printf "%s %.2f %.0f %.0f %.0f %.0f %.0f\n", name, 100 * cpu / hz / s, all, main, x, pool, rest }' \
      >>"$work/windows.txt"
  done
done
for name in "${!proc[@]}"; do
  echo "$name ${rss0[$name]} $(rss_kib "${proc[$name]}") ${rssmax[$name]}" >>"$work/soak.txt"
done
kill -TERM "$feeder"; wait "$feeder" || true  # its report: what each listener left unread
for name in "${!proc[@]}"; do stop_pid "${proc[$name]}"; done

# --- 5. memory across media opens, into a null sink of a sound server of its own
say "memory across media opens"
pulse=$work/pulse && mkdir -m 700 -p "$pulse"
HOME=$pulse XDG_RUNTIME_DIR=$pulse XDG_CONFIG_HOME=$pulse/config pulseaudio --daemonize=no -n \
  --use-pid-file=no --exit-idle-time=-1 --load="module-null-sink sink_name=bench_sink" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$pulse/native" >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -S $pulse/native ]] && break; sleep 0.1; done
PULSE_SERVER=unix:$pulse/native QT_QPA_PLATFORM=xcb "$bin/pelk-bench-media-memory" \
  >"$work/media-memory.txt" 2>"$work/media-memory.log" || say "media memory bench failed: $work/media-memory.log"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# --- 6. knob to ear: a private sound server, Xvfb, the program playing -----
say "knob to ear (bench/knob.sh)"
"$root/bench/knob.sh" "$bin" "$build/ui/pelk-vorna" ${before:+"$before/ui/pelk-vorna"} \
  >"$work/knob.md" 2>"$work/knob.log" || say "knob to ear failed: $work/knob.log"

# --- the tables ----------------------------------------------------------
{
  echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $load_before before, $load_after after; $(date -u +%Y-%m-%d)."
  echo
  echo "### Decoding, per sample (Google Benchmark)"
  echo
  echo "| benchmark | ns per sample |"
  echo "|---|---|"
  awk -F, '/^"BM_/ { gsub(/"/, "", $1); printf "| %s | %.2f |\n", $1, 1e9 / $7 }' "$work/decode.csv"
  echo
  echo "### Reading path in one process (offscreen, pseudo-terminal; median of $repeat runs of $rate_seconds s)"
  echo
  echo "Delays in ms as p50 / p99 / max. Age shown / painted: how old each newly shown value was when it was set / painted. Every sample: from each sample's write until it or a newer value was painted."
  echo
  echo "| variant | samples/s | CPU % of a core | consumed/s | backlog at end (B) | most unread before a write (B) | age shown | age painted (n) | every sample | 10 ms timer, worst lateness (ms) |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  awk -F'\t' 'function d(n, a, b, c) { return n == 0 ? "-" : sprintf("%.2f / %.2f / %.2f", a, b, c) }
               $2 > 0 { printf "| %s | %s | %.2f | %s | %s | %s | %s | %s (%s) | %s | %s |\n",
                 $1, $2, $4, $9, $12, $13, d($16, $17, $18, $19), d($20, $21, $22, $23), $20,
                 d($24, $25, $26, $27), $14 }
               $2 == 0 { printf "| %s | idle | %.2f | | %s | | | | | |\n", $1, $4, $12 }' "$work/path.tsv"
  echo
  echo "### The real executable under Xvfb"
  echo
  sort -n "$work/startup.txt" | awk '{ ms[NR] = $1; rss[NR] = $2 } END {
      printf "| start to window mapped (ms), median / max of %d | resident after start-up (MiB), median |\n|---|---|\n", NR, NR
      printf "| %.0f / %.0f | %.1f |\n", ms[int((NR + 1) / 2)], ms[NR], rss[int((NR + 1) / 2)] / 1024 }'
  echo
  echo "### Side by side, each on its own pseudo-terminal, same 960 samples/s stream, three windows of ${window_seconds} s"
  echo
  echo "CPU: % of one core (utime + stime), median of the three windows (lowest to highest). Wake-ups: context switches per second of all threads (voluntary and not), in the window of median CPU, and how they split: the main thread / Qt's X event reader / Qt's thread pool / the rest."
  echo
  echo "| program | CPU % of a core | wake-ups/s | main / X reader / pool / rest | resident at start (MiB) | at end (MiB) | most (MiB) |"
  echo "|---|---|---|---|---|---|---|"
  sort -k1,1 -k2,2n "$work/windows.txt" | awk '
      { n[$1]++; row[$1, n[$1]] = $0 }
      END { for (p in n) { split(row[p, 2], m); split(row[p, 1], lo); split(row[p, 3], hi)
              printf "%s %.2f %.2f %.2f %d %d %d %d %d\n", p, m[2], lo[2], hi[2], m[3], m[4], m[5], m[6], m[7] } }' \
      | sort >"$work/cpu.txt"
  join "$work/cpu.txt" <(sort "$work/soak.txt") >"$work/side.txt"
  awk '
      { printf "| %s | %.2f (%.2f to %.2f) | %d | %d / %d / %d / %d | %.1f | %.1f | %.1f |\n",
               $1, $2, $3, $4, $5, $6, $7, $8, $9, $10 / 1024, $11 / 1024, $12 / 1024 }' "$work/side.txt"
  echo
  awk '{ cpu[$1] = $2; rss[$1] = $11 }
       END { for (q in cpu) if (q ~ /^pelk/) for (p in cpu) if (p !~ /^pelk/ && cpu[p] > 0)
               printf "Ratio %s / %s: CPU %.2f, resident memory %.2f\n", q, p, cpu[q] / cpu[p], rss[q] / rss[p] }' \
    "$work/side.txt" | sort
  echo
  echo "### Memory across media opens (pelk-bench-media-memory, under Xvfb, into a null sink)"
  echo
  sed 's/^/    /' "$work/media-memory.txt"
  echo
  echo "### Knob to ear: a step of the reading to the new volume heard (ms), 960 samples/s"
  echo
  cat "$work/knob.md"
  echo
  echo "From the feeder (lost: the listener's queue was full, mostly before it opened its port; queued: unread when the stream stopped): $(tr '\n' ';' <"$work/feed.log")"
  echo
  echo "Raw results: $work"
} | tee "$work/tables.md"
[[ -z $out ]] || cp "$work/tables.md" "$out"
