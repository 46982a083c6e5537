#!/usr/bin/env bash
# A device that stops sending (the simulator stopped with SIGSTOP) is shown
# as not live once no sample has come for clearly longer than its pace: its
# reading takes the look it has when the device is gone, and the live look
# again at the next sample (SIGCONT). A slow device is not greyed between its
# samples. Compared on screenshots of the real window, pixel for pixel: the
# bar, and the text box once the focus has left it (its cursor blinks; the
# focus leaves the text box when the box is greyed).
source "$(dirname "$0")/e2e_lib.sh"

readonly READING_BOX=46x17+16+172  # inside the text box Edit1's frame
readonly BAR_BOX=${BAR_WIDTH}x${BAR_HEIGHT}+${BAR_X}+${BAR_Y}

# look BOX...: a digest of the pixels of each box of the main window.
look() {
  timeout 10 import -window "$MAIN_WINDOW" "$WORK/shot.png"
  local box
  for box in "$@"; do convert "$WORK/shot.png" -crop "$box" +repage -depth 8 rgb:-; done |
    md5sum | cut -d' ' -f1
}
bar_looks() { [[ $(look "$BAR_BOX") == "$1" ]]; }
bar_looks_other_than() { [[ $(look "$BAR_BOX") != "$1" ]]; }
reading_looks() { [[ $(look "$READING_BOX" "$BAR_BOX") == "$1" ]]; }

start_window() {
  start_sim "$@"
  start_program "$FAR_END"
  await_main_window "$PROGRAM_PID"
}

start_display

# 1. A steady 2.50 V, stopped and continued twice, then gone for good.
start_window --value 512
await "the reading on the bar" 30 bar_partly_filled "$MAIN_WINDOW"
sleep 0.5
live_bar=$(look "$BAR_BOX")
kill -STOP "$SIM_PID"
await "a greyed bar while the device sends nothing" 15 bar_looks_other_than "$live_bar"
sleep 0.5
stalled=$(look "$READING_BOX" "$BAR_BOX")
kill -CONT "$SIM_PID"
await "the live bar at the next sample" 15 bar_looks "$live_bar"
sleep 0.5
live=$(look "$READING_BOX" "$BAR_BOX")
[[ $live != "$stalled" ]] || fail "the reading looks the same live and stalled"
kill -STOP "$SIM_PID"
await "the greyed reading once more" 15 reading_looks "$stalled"
kill -CONT "$SIM_PID"
await "the live reading once more" 15 reading_looks "$live"
kill "$SIM_PID"
await_process_end "$SIM_PID" 10
await "the look of a silent device once the device is gone" 15 reading_looks "$stalled"
[[ $(visible_windows_of "$PROGRAM_PID") == "$MAIN_WINDOW" ]] || fail "another window came up"
kill "$PROGRAM_PID"
await_process_end "$PROGRAM_PID" 30

# 2. One sample every 1.5 s: live all along, looked at just before each.
start_window --wave stdin
feed_sim 512
await "the first of the slow samples" 30 bar_looks "$live_bar"
for ((i = 2; i <= 6; i++)); do
  sleep 0.2
  feed_sim 512
  sleep 1.3
  bar_looks "$live_bar" || fail "a slow device's reading is not live 1.3 s after sample $i of one every 1.5 s"
done
echo "PASS ($TEST_NAME): a silent device's reading is greyed until its next sample, a slow one's never"
