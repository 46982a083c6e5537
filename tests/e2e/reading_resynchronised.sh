#!/usr/bin/env bash
# One stray byte on the line spoils the readings only for a moment: the
# simulator adds a byte (0x5A) in a steady 3.42 V (raw 700, 0x02 0xBC), so
# that the bytes after it pair the wrong way (0x5A 0x02, then 0xBC 0x02:
# far above 5 V, a full bar); the program pairs them anew, and the bar and
# the text show 3.42 V again. Values come one at a time from the test, so
# each step is seen on screen whatever the machine's load. Measured on
# screenshots of the real window.
source "$(dirname "$0")/e2e_lib.sh"

readonly STEADY=700 BEFORE_GLITCH=20
feed_steady() { local i; for ((i = 0; i < $1; i++)); do feed_sim "$STEADY"; done; }

# Row 10 of the bar's column: the bare track while the reading is below 5 V.
top_of_bar() { bar_column "$MAIN_WINDOW" | sed -n 10p; }
bar_full() {
  local column
  column=$(bar_column "$MAIN_WINDOW")
  [[ $(sed -n 10p <<<"$column") != "$TRACK" ]] &&
    [[ $(sed -n 10p <<<"$column") == $(sed -n "$((BAR_HEIGHT - 10))p" <<<"$column") ]]
}
bar_as_before_glitch() { (($(rows_differing_from "$WORK/steady-bar" "$MAIN_WINDOW") == 0)); }

start_display
start_sim --wave stdin --rate 100 --stray-byte-after "$BEFORE_GLITCH"
start_program "$FAR_END"
await_main_window "$PROGRAM_PID"

feed_steady "$BEFORE_GLITCH"
await "3.42 V on the bar" 30 bar_partly_filled "$MAIN_WINDOW"
sleep 0.5  # nothing more comes: the picture stands
bar_column "$MAIN_WINDOW" >"$WORK/steady-bar"
TRACK=$(top_of_bar)
await "3.42 in the text box" 30 shows_reading 3.42

# The stray byte goes out before the next value: the two samples after it
# read 0x5A02 and 0xBC02.
feed_steady 2
await "the glitch on screen (a full bar)" 30 bar_full
echo "glitch: bar full, text \"$(reading_shown)\""

# Far fewer samples than a second's worth at the device's pace.
feed_steady 30
await "3.42 V again on the bar" 30 bar_as_before_glitch
await "3.42 in the text box" 30 shows_reading 3.42
[[ $(visible_windows_of "$PROGRAM_PID") == "$MAIN_WINDOW" ]] || fail "another window came up"
echo "PASS ($TEST_NAME): one stray byte on the line, and the reading is right again"
