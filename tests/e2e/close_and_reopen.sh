#!/usr/bin/env bash
# Closing the window (Alt+F4, through the window manager) ends the program
# with status 0 and releases the port: while one run holds the line a second
# run cannot open it, and once the first has closed a third run opens it and
# its LED command reaches the device.
source "$(dirname "$0")/e2e_lib.sh"

close_and_expect_success() {
  close_window "$1" "$2"
  ((EXIT_STATUS == 0)) || fail "$3 ended with status $EXIT_STATUS"
}
busy_box_of() { visible_windows_of "$1" | head -n 1; }
has_busy_box() { [[ -n $(busy_box_of "$1") ]]; }

start_display
start_sim --value 512

start_program "$FAR_END"
holder=$PROGRAM_PID
await_main_window "$holder"
holder_window=$MAIN_WINDOW

# A second run while the line is held: the port is in use.
start_program "$FAR_END"
second=$PROGRAM_PID
await "error box of the second run" 30 has_busy_box "$second"
box=$(busy_box_of "$second")
await_text "$box" "Unable to open com port (win error code:"
keys_until_gone "error box of the second run" "$second" "$box" Return
await_main_window "$second"
close_and_expect_success "$MAIN_WINDOW" "$second" "the second run (port in use)"

close_and_expect_success "$holder_window" "$holder" "the first run"

start_and_switch_led "the third run"
close_and_expect_success "$MAIN_WINDOW" "$PROGRAM_PID" "the third run"
echo "PASS ($TEST_NAME): each close ended with status 0 and freed the port"
