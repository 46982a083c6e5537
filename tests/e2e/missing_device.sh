#!/usr/bin/env bash
# With no device behind COM15, the error box comes before the main window and
# says "Unable to open com port (win error code: 2)"; Return dismisses it and
# the main window shows. An LED click then cannot be sent: one error box
# "WriteFile function failed". A box's text is read off its screenshot.
source "$(dirname "$0")/e2e_lib.sh"

other_window() { visible_windows_of "$PROGRAM_PID" | grep -vx "${MAIN_WINDOW:-none}" | head -n 1; }
has_other_window() { [[ -n $(other_window) ]]; }

# expect_box TEXT: the window beside the main window shows TEXT; Return closes it.
expect_box() {
  await "error box" 30 has_other_window
  local box
  box=$(other_window)
  await_text "$box" "$1"
  echo "error box $(printf '0x%x' "$box") says: $1"
  keys_until_gone "error box" "$PROGRAM_PID" "$box" Return
}

start_display
start_program "$WORK/no-such-device"

await "a window of the program" 30 has_other_window
has_main_window "$PROGRAM_PID" && fail "the main window came before the error box"
expect_box "Unable to open com port (win error code: 2)"
await_main_window "$PROGRAM_PID"

click_in "$MAIN_WINDOW" "$LED_BOX_X" "$LED_BOX_Y"
expect_box "WriteFile function failed (win error code:"
process_running "$PROGRAM_PID" || fail "the program ended"
echo "PASS ($TEST_NAME): error box first, then the window; the failed LED command reported"
