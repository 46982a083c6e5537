#!/usr/bin/env bash
# close_while_busy.sh PROGRAM SIMULATOR CASE LINE_STOPPER
#
# The real program, closed as a user closes it (Alt+F4 through the window
# manager, under Xvfb) while it is busy, ends with status 0. CASE is one of:
#   pouring          the device sends 96,000 samples/s (100 times the line's
#                    limit) up to the moment of closing
#   write-waiting    as pouring, and the line takes no more bytes: an LED
#                    click makes the program wait on its write, and the user
#                    closes the window during that wait
#   device-vanished  the device goes away in the middle of the stream; the
#                    window stays on its own, and the user then closes it
source "$(dirname "$0")/../e2e/e2e_lib.sh"
CASE=${3:?usage: $0 PROGRAM SIMULATOR CASE LINE_STOPPER}
LINE_STOPPER=${4:?usage: $0 PROGRAM SIMULATOR CASE LINE_STOPPER}
TEST_NAME="$TEST_NAME.$CASE"

readonly POUR_RATE=96000
readonly SHOWN_TEXT=2.50  # raw 512
readonly WRITE_FAILED='WriteFile function failed (win error code: 110)'

# The text box Edit1 (14,170 50x21) inside its frame, read by OCR as one line.
edit_text() {
  timeout 10 import -window "$MAIN_WINDOW" png:- |
    convert png:- -crop 46x17+16+172 +repage -resize 400% -colorspace Gray png:- |
    timeout 30 tesseract stdin stdout --psm 7 2>/dev/null | tr -d ' \n'
}
edit_shows_reading() { [[ $(edit_text) == "$SHOWN_TEXT" ]]; }

only_main_window() { [[ $(visible_windows_of "$PROGRAM_PID") == "$MAIN_WINDOW" ]]; }
other_window() { visible_windows_of "$PROGRAM_PID" | grep -vx "$MAIN_WINDOW" | head -n 1; }
has_other_window() { [[ -n $(other_window) ]]; }

stopper_ready() { [[ $(head -n 1 "$WORK/stopper.out" 2>/dev/null) == stopped ]]; }
stop_line_output() {
  "$LINE_STOPPER" "$FAR_END" >"$WORK/stopper.out" 2>"$WORK/stopper.log" &
  started $!
  await "stopped line" 15 stopper_ready
}

# The LED click holds the program in its write for 1.1 s; the close is
# asked for meanwhile, once the click has made the window active (unless
# the write has already given up and its box come). The error box follows,
# and Qt drops a close request for a window that a modal box blocks, which
# is what the waiting request meets once the program looks at it again:
# after answering the box the user closes the window once more (if it is
# still there).
main_window_active_or_box() { window_active "$MAIN_WINDOW" || has_other_window; }
close_during_write() {
  click_in "$MAIN_WINDOW" "$LED_BOX_X" "$LED_BOX_Y"
  await "the window active after the click" 30 main_window_active_or_box
  if has_other_window; then
    CLOSES=0 CLOSE_CAME="never: the write had given up before it"
  else
    timeout 10 xdotool key --clearmodifiers alt+F4
    has_other_window && CLOSE_CAME="after the write had given up" || CLOSE_CAME="while the write waited"
  fi
  await "error box" 30 has_other_window
  local box
  box=$(other_window)
  await_text "$box" "$WRITE_FAILED"
  keys_until_gone "error box" "$PROGRAM_PID" "$box" Return
}

# The program has seen the device go: the reading greyed. A box that came
# with it would show within the second after.
vanish_device() {
  local live
  live=$(figures_spread)
  kill "$SIM_PID"
  await "end of the simulator" 15 process_ended "$SIM_PID"
  wait "$SIM_PID" || true
  forget "$SIM_PID"
  await "the reading greyed" 30 figures_faded_from "$live"
  sleep 1
  process_running "$PROGRAM_PID" || fail "the program ended when the device went away"
  only_main_window || fail "the program showed more than its window after the device went away"
}

start_display
start_sim --value 512 --rate "$POUR_RATE"
[[ $CASE == write-waiting ]] && stop_line_output
start_program "$FAR_END"
await_main_window "$PROGRAM_PID"
await "\"$SHOWN_TEXT\" in the text box" 30 edit_shows_reading
process_running "$SIM_PID" || fail "the simulator stopped pouring"

CLOSES=0
CLOSE_CAME=
case $CASE in
  pouring) ;;
  write-waiting) CLOSES=1; close_during_write ;;
  device-vanished) vanish_device ;;
  *) fail "unknown case $CASE" ;;
esac
close_window "$MAIN_WINDOW" "$PROGRAM_PID"
CLOSES=$((CLOSES + REQUESTS))
((EXIT_STATUS == 0)) || fail "the program ended with status $EXIT_STATUS"
echo "PASS ($TEST_NAME): ended with status 0 after $CLOSES close(s)${CLOSE_CAME:+, the first $CLOSE_CAME}"
