# Shared steps of the end-to-end tests, sourced by each test script with the
# program and the simulator as its two arguments. Each test gets a private X
# server (Xvfb on a free display) with a small window manager (openbox, so
# that windows are closed the way a user closes them), runs the real program
# against the simulator, and works it only from outside: real X input through
# XTEST (xdotool), windows found by title and process, screenshots (import).
# Everything started here is ended on exit, whatever the outcome.
set -euo pipefail

PROGRAM=${1:?usage: $0 PROGRAM SIMULATOR}
SIMULATOR=${2:?usage: $0 PROGRAM SIMULATOR}
TEST_NAME=$(basename "$0" .sh)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pelk-e2e.XXXXXX")
STARTED=()  # process ids, ended in reverse order on exit

# The main window and the level bar, in client coordinates.
readonly MAIN_TITLE='PELK VORNA'
readonly BAR_X=168 BAR_Y=142 BAR_WIDTH=15 BAR_HEIGHT=155
readonly LED_BOX_X=20 LED_BOX_Y=220  # on the check box "LED" (14,212 97x17)
readonly OPEN_BUTTON_X=53 OPEN_BUTTON_Y=84  # on the button "Open" (16,72 75x25)
readonly PLAY_BUTTON_X=30 PLAY_BUTTON_Y=47  # on Play, the player's first button
readonly EDIT_INSIDE=46x17+16+172      # the text box Edit1 inside its frame

end_started() {
  local status=$? i pid
  trap - EXIT
  for ((i = ${#STARTED[@]} - 1; i >= 0; i--)); do kill "${STARTED[i]}" 2>/dev/null || true; done
  for pid in "${STARTED[@]}"; do
    for ((i = 0; i < 50; i++)); do process_running "$pid" || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true  # did not end within 5 s of being asked
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
  exit "$status"
}
trap end_started EXIT
trap 'echo "FAIL ($TEST_NAME): line $LINENO: $BASH_COMMAND" >&2' ERR
trap 'exit 130' INT TERM HUP

started() { STARTED+=("$1"); }
forget() {  # a process this script has already reaped
  local kept=() pid
  for pid in "${STARTED[@]}"; do [[ $pid == "$1" ]] || kept+=("$pid"); done
  STARTED=("${kept[@]}")
}

fail() {
  echo "FAIL ($TEST_NAME): $*" >&2
  if [[ -n ${DISPLAY:-} ]]; then
    timeout 10 import -window root "$PWD/$TEST_NAME-failure.png" 2>/dev/null &&
      echo "screen at the failure: $PWD/$TEST_NAME-failure.png" >&2
  fi
  for log in "$WORK"/*.log; do
    [[ -s $log ]] && { echo "--- $(basename "$log"):" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# await WHAT SECONDS COMMAND...: runs COMMAND until it succeeds, at most SECONDS.
await() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "no $what within $seconds s"
    sleep 0.1
  done
}

need_tools() {
  local tool
  for tool in Xvfb openbox xdotool xprop xwininfo import convert tesseract timeout; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
  done
}

window_manager_ready() {
  timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# start_display [WIDTHxHEIGHT]: the screen is 1024x768 unless given.
start_display() {
  need_tools
  # A second display in one test must not find the first one's number: the
  # file is gone until the new server creates it, however late it starts.
  rm -f "$WORK/display"
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -dpi 96 -nolisten tcp -noreset \
    3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  started $!
  await "X display" 30 grep -qs '^[0-9][0-9]*$' "$WORK/display"
  export DISPLAY=":$(head -n 1 "$WORK/display")"
  # openbox's own default keys (Alt+F4 closes); no user configuration.
  XDG_CONFIG_HOME="$WORK/config" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  started $!
  await "window manager" 30 window_manager_ready
}

# start_sim ARGS...: the simulator; FAR_END is the path the program opens.
# With --wave stdin, `feed_sim VALUE` sends it one value. Each simulator
# writes a file of its own: the shell makes the file only once the new
# process runs, and a file shared with an earlier simulator would still
# hold that one's far end until then.
SIM_COUNT=0
sim_line_ready() { [[ -s $SIM_OUT ]] && head -n 1 "$SIM_OUT" | grep -q '^/dev/'; }
start_sim() {
  local input=/dev/null
  SIM_COUNT=$((SIM_COUNT + 1))
  SIM_OUT=$WORK/sim-$SIM_COUNT.out
  if [[ " $* " == *" stdin "* ]]; then
    input=$WORK/values-$SIM_COUNT
    mkfifo "$input"
    exec {SIM_INPUT}<>"$input"  # held open here, so the simulator's input stays open
  fi
  "$SIMULATOR" "$@" <"$input" >"$SIM_OUT" 2>"$WORK/sim-$SIM_COUNT.log" &
  SIM_PID=$!
  started "$SIM_PID"
  await "far end from the simulator" 15 sim_line_ready
  FAR_END=$(head -n 1 "$SIM_OUT")
}

feed_sim() { echo "$1" >&"$SIM_INPUT"; }

# What the simulator has printed since its first line (the commands received).
sim_reports() { tail -n +2 "$SIM_OUT"; }
sim_report_count_is_at_least() { (($(sim_reports | wc -l) >= $1)); }

# start_program DEVICE_PATH: the program with COM15 mapped to DEVICE_PATH,
# and the variables NAME=VALUE in PROGRAM_ENV added to its environment. A
# script's background job ignores SIGINT; the program takes it as it does
# from a terminal (PROGRAM_SIGNALS, options of env, may say otherwise).
PROGRAM_ENV=()
PROGRAM_SIGNALS=(--default-signal=INT)
start_program() {
  mkdir -p -m 700 "$WORK/runtime"
  env "${PROGRAM_SIGNALS[@]}" PELK_VORNA_COM15="$1" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/runtime" "${PROGRAM_ENV[@]}" \
    "$PROGRAM" >>"$WORK/program.log" 2>&1 &
  PROGRAM_PID=$!
  started "$PROGRAM_PID"
}

# start_sound_server: a private PulseAudio server with a null sink, which
# the program's later runs play into (PROGRAM_ENV gains its address). With
# no server the program's sound has nowhere to go and never plays.
sound_server_answers() { timeout 10 pactl -s "$PULSE_ADDRESS" info >/dev/null 2>&1; }
start_sound_server() {
  command -v pulseaudio >/dev/null && command -v pactl >/dev/null ||
    fail "pulseaudio or pactl is missing (tools/setup.sh installs them)"
  PULSE_ADDRESS=unix:$WORK/pulse-native
  pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 --log-target=stderr \
    --load="module-null-sink sink_name=pelk_e2e_sink" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$WORK/pulse-native" \
    >"$WORK/pulseaudio.log" 2>&1 &
  started $!
  await "sound server" 30 sound_server_answers
  PROGRAM_ENV+=(PULSE_SERVER="$PULSE_ADDRESS")
}

# use_scheme NAME: the program takes qt6ct's bundled colour scheme NAME (or
# the scheme file NAME, a path), or Qt's own palette for qt-default
# (PROGRAM_ENV is set anew).
scheme_file() { [[ $1 == */* ]] && echo "$1" || echo "/usr/share/qt6ct/colors/$1.conf"; }
use_scheme() {
  PROGRAM_ENV=()
  [[ $1 == qt-default ]] && return
  local config=$WORK/config-$(basename "$1" .conf)
  mkdir -p "$config/qt6ct"
  cat >"$config/qt6ct/qt6ct.conf" <<EOF
[Appearance]
color_scheme_path=$(scheme_file "$1")
custom_palette=true
style=Fusion
EOF
  PROGRAM_ENV=(QT_QPA_PLATFORMTHEME=qt6ct XDG_CONFIG_HOME="$config")
}

visible_windows_of() { timeout 10 xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; }
main_window_of() {
  timeout 10 xdotool search --all --onlyvisible --pid "$1" --name "^$MAIN_TITLE\$" 2>/dev/null || true
}
has_main_window() { [[ -n $(main_window_of "$1") ]]; }

# await_main_window PID: MAIN_WINDOW is its id once it is shown.
await_main_window() {
  await "main window \"$MAIN_TITLE\"" 30 has_main_window "$1"
  MAIN_WINDOW=$(main_window_of "$1" | head -n 1)
}

# start_and_switch_led WHAT: a run of the program on FAR_END shows only its
# window and its first LED click reaches the device, the first command the
# simulator has received: the port opened. The run goes on (PROGRAM_PID).
only_main_window() { [[ $(visible_windows_of "$1") == "$MAIN_WINDOW" ]]; }
start_and_switch_led() {
  start_program "$FAR_END"
  await_main_window "$PROGRAM_PID"
  only_main_window "$PROGRAM_PID" || fail "$1 showed more than its window"
  click_in "$MAIN_WINDOW" "$LED_BOX_X" "$LED_BOX_Y"
  await "\"LED on\" from $1" 15 sim_report_count_is_at_least 1
  [[ $(sim_reports) == "LED on" ]] || fail "the device received: $(sim_reports)"
}

# open_dialog: Open clicked; DIALOG is the file dialog once it shows.
other_window_of() { visible_windows_of "$1" | grep -vx "$MAIN_WINDOW" | head -n 1; }
has_other_window_of() { [[ -n $(other_window_of "$1") ]]; }
open_dialog() {
  click_in "$MAIN_WINDOW" "$OPEN_BUTTON_X" "$OPEN_BUTTON_Y"
  await "file dialog" 30 has_other_window_of "$PROGRAM_PID"
  DIALOG=$(other_window_of "$PROGRAM_PID")
}

# open_file PATH: Open, the file's path typed in the dialog's name box, Return.
open_file() {
  open_dialog
  activate "$DIALOG" || fail "the file dialog went away or never became active"
  timeout 30 xdotool type --delay 20 "$1"
  keys_to "$DIALOG" Return
  await "the dialog's end" 30 only_main_window "$PROGRAM_PID"
}

# A real click (XTEST) at client coordinates X Y of window WINDOW. (No
# --sync: with --window it can wait forever for a position it never reports.)
click_in() {
  timeout 10 xdotool mousemove --window "$1" "$2" "$3" click 1
}

# WINDOW is mapped and viewable (not closed, not withdrawn).
window_shown() { timeout 10 xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# The window manager holds WINDOW as its active window, and the X input
# focus, where key strokes go, is in it.
window_active() {
  [[ $(timeout 10 xdotool getactivewindow 2>/dev/null) == "$1" &&
     $(timeout 10 xdotool getwindowfocus 2>/dev/null) == "$1" ]]
}

# activate WINDOW: asks the window manager to activate WINDOW, again every
# 2 s, until it is active: returns 0 then, 1 once WINDOW is gone, 2 if it is
# still not active after 30 s (a program that does not answer may not be
# given the focus). xdotool's own --sync gives up silently after a while.
activate() {
  local window=$1 deadline=$((SECONDS + 30)) asked=-2
  until window_active "$window"; do
    window_shown "$window" || return 1
    if ((SECONDS >= deadline)); then
      echo "window $(printf '0x%x' "$window") not active after 30 s; active: $(timeout 10 xdotool getactivewindow 2>&1)" >&2
      return 2
    fi
    if ((SECONDS - asked >= 2)); then
      timeout 10 xdotool windowactivate "$window" 2>/dev/null || true
      asked=$SECONDS
    fi
    sleep 0.1
  done
}

# Real key strokes (XTEST) to WINDOW, sent once it is active.
keys_to() {
  local window=$1 active=0
  shift
  activate "$window" || active=$?
  ((active == 0)) || fail "window $(printf '0x%x' "$window") $( ((active == 1)) && echo "went away" || echo "never became active") before keys $*"
  timeout 10 xdotool key --clearmodifiers "$@"
}

# keys_until_gone WHAT PID WINDOW KEYS...: KEYS to WINDOW of process PID (a
# box's Return, the window manager's Alt+F4) until the window is gone or
# the process has ended; asked again, as a user asks again, while the
# window is still up 10 s after the last request. REQUESTS is how many were
# made. A window still up 30 s after the first, or never made active,
# fails the test, with the program's thread stacks.
keys_until_gone() {
  local what=$1 pid=$2 window=$3 first= asked=-10 active=0
  shift 3
  REQUESTS=0
  while process_running "$pid" && window_shown "$window"; do
    if ((SECONDS - asked >= 10)); then
      active=0
      activate "$window" || active=$?
      if ((active == 0)); then
        timeout 10 xdotool key --clearmodifiers "$@"
        REQUESTS=$((REQUESTS + 1))
        first=${first:-$SECONDS}
      fi
      asked=$SECONDS
    fi
    if ((active == 2 || SECONDS >= ${first:-SECONDS} + 30)); then
      show_stacks "$pid"
      fail "$what: window $(printf '0x%x' "$window") still up after $REQUESTS request(s) ($*)"
    fi
    sleep 0.1
  done
}

# close_window WINDOW PID: closes the program's window as a user does
# (Alt+F4 through the window manager, asked again while it is still up)
# and waits for the program to end; EXIT_STATUS is its exit status.
close_window() {
  keys_until_gone "close of the window" "$2" "$1" alt+F4
  await_process_end "$2" 30
}

# The colours down the middle column of the level bar, top to bottom.
bar_column() {
  timeout 10 import -window "$1" png:- |
    convert png:- -crop "1x${BAR_HEIGHT}+$((BAR_X + BAR_WIDTH / 2))+${BAR_Y}" +repage txt:- |
    tail -n +2 | awk '{print $3}'
}

# The bar shows a reading between empty and full: its column differs near
# the top (bare track) and near the bottom (fill).
bar_partly_filled() {
  local column
  column=$(bar_column "$1")
  [[ $(sed -n 10p <<<"$column") != $(sed -n "$((BAR_HEIGHT - 10))p" <<<"$column") ]]
}

# Rows of the bar's column that differ from the column in BASELINE.
rows_differing_from() {
  local baseline=$1 window=$2
  paste -d ' ' "$baseline" <(bar_column "$window") | awk '$1 != $2 {n++} END {print n + 0}'
}

# The figures in the main window's text box, read by OCR as one line of digits.
reading_shown() {
  timeout 10 import -window "$MAIN_WINDOW" png:- |
    convert png:- -crop "$EDIT_INSIDE" +repage -resize 400% -colorspace Gray png:- |
    timeout 30 tesseract stdin stdout --psm 7 -c tessedit_char_whitelist=0123456789. 2>/dev/null |
    tr -d ' \n'
}
shows_reading() { [[ $(reading_shown) == "$1" ]]; }

# The spread of grey levels in the text box, figures against fill, 0 to 255.
figures_spread() {
  timeout 10 import -window "$MAIN_WINDOW" png:- |
    convert png:- -crop "$EDIT_INSIDE" +repage -colorspace Gray -format '%[fx:int(255*(maxima-minima))]' info:
}
# figures_faded_from LIVE: the spread is down to at most 60 % of LIVE, the
# spread of the live reading: the reading is greyed.
figures_faded_from() { (($(figures_spread) * 10 <= $1 * 6)); }

# A child that has ended stays a zombie until reaped, and kill -0 still finds it.
process_running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}
process_ended() { ! process_running "$1"; }

# The text a window shows, read off a screenshot by OCR (enlarged first, which
# makes small interface text reliable), blanks collapsed to single spaces.
window_text() {
  timeout 10 import -window "$1" png:- | convert png:- -resize 300% -colorspace Gray png:- |
    timeout 30 tesseract stdin stdout 2>/dev/null | tr -s ' \n\t' ' '
}
window_shows() { window_text "$1" | grep -qF "$2"; }

# await_text WINDOW TEXT: waits until WINDOW shows TEXT (it may still be painting).
await_text() {
  await "\"$2\" in window $(printf '0x%x' "$1")" 30 window_shows "$1" "$2"
}

# show_stacks PID: every thread's stack of the process, so that a program
# that hangs can be told from one that was never asked.
show_stacks() {
  if ! command -v gdb >/dev/null; then
    echo "(gdb is missing: no thread stacks of process $1)" >&2
    return
  fi
  echo "--- thread stacks of process $1 ($(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null)):" >&2
  timeout 120 gdb -nx -batch -iex 'set debuginfod enabled off' -p "$1" \
    -ex 'set pagination off' -ex 'thread apply all bt' 2>&1 </dev/null |
    grep -v -e '^\[New LWP' -e '^\[Thread debugging' -e '^Using host libthread_db' >&2 || true
}

# await_process_end PID SECONDS: EXIT_STATUS is its exit status. A process
# that does not end in time has its stacks shown before the test fails.
await_process_end() {
  local pid=$1 deadline=$((SECONDS + $2))
  while process_running "$pid"; do
    if ((SECONDS >= deadline)); then
      show_stacks "$pid"
      fail "no end of process $pid within $2 s"
    fi
    sleep 0.1
  done
  EXIT_STATUS=0
  wait "$pid" || EXIT_STATUS=$?
  forget "$pid"
}
