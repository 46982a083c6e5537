#!/usr/bin/env bash
# close_while_opening.sh PROGRAM SIMULATOR LEASE_HOLDER
#
# The real program (under Xvfb, worked with real X input) while the file the
# user picked does not answer: its open waits on a write lease that another
# process holds, as on a network file system that does not answer. While
# the open waits, an LED click reaches the device, and a close asked for
# through the window manager (Alt+F4) ends the program with status 0 at
# once, no box shown, though the open has not returned. The port is then
# free: a new run opens it and its LED command reaches the device.
source "$(dirname "$0")/../e2e/e2e_lib.sh"
LEASE_HOLDER=${3:?usage: $0 PROGRAM SIMULATOR LEASE_HOLDER}

other_window() { visible_windows_of "$PROGRAM_PID" | grep -vx "$MAIN_WINDOW" | head -n 1; }
has_other_window() { [[ -n $(other_window) ]]; }
only_main_window() { [[ $(visible_windows_of "$PROGRAM_PID") == "$MAIN_WINDOW" ]]; }
holder_says() { grep -qx "$1" "$WORK/holder.out" 2>/dev/null; }
no_box_yet() {
  has_other_window && fail "the program showed a window: \"$(window_text "$(other_window)")\""
  return 0
}

# The file the user picks; every open of it waits on the holder's lease.
# Where no lease is granted, the test is skipped (status 77).
hold_file() {
  printf 'RIFF' >"$WORK/slow.wav"
  "$LEASE_HOLDER" "$WORK/slow.wav" >"$WORK/holder.out" 2>"$WORK/holder.log" &
  HOLDER_PID=$!
  started "$HOLDER_PID"
  await "lease on the file" 15 lease_settled
  holder_says leased && return
  local status=0
  wait "$HOLDER_PID" || status=$?
  forget "$HOLDER_PID"
  ((status == 3)) || fail "the lease holder failed with status $status"
  echo "SKIP ($TEST_NAME): the file system of $WORK grants no leases"
  exit 77
}
lease_settled() { holder_says leased || process_ended "$HOLDER_PID"; }

# A close that the window manager got while no box was up is asked for
# again, so that a lost key is told from a program that ignores the close.
close_while_waiting() {
  local attempt i
  for attempt in 1 2 3; do
    no_box_yet
    keys_to "$MAIN_WINDOW" alt+F4
    for ((i = 0; i < 30; i++)); do process_running "$PROGRAM_PID" || return 0; sleep 0.1; done
    CLOSES=$((attempt + 1))
  done
}

start_display
start_sim --value 512
hold_file
start_program "$FAR_END"
await_main_window "$PROGRAM_PID"

open_file "$WORK/slow.wav"
await "the program's open waiting on the file" 15 holder_says "waited on"
click_in "$MAIN_WINDOW" "$LED_BOX_X" "$LED_BOX_Y"
await '"LED on" while the open waits' 10 sim_report_count_is_at_least 1
no_box_yet
CLOSES=1
close_while_waiting
no_box_yet
await_process_end "$PROGRAM_PID" 5
((EXIT_STATUS == 0)) || fail "the program ended with status $EXIT_STATUS"
ended_after=$CLOSES

# The port is free again: a new run opens it without a box and switches the LED.
start_program "$FAR_END"
await_main_window "$PROGRAM_PID"
only_main_window || fail "the new run showed more than its window"
click_in "$MAIN_WINDOW" "$LED_BOX_X" "$LED_BOX_Y"
await '"LED on" from the new run' 15 sim_report_count_is_at_least 2
[[ $(sim_reports) == $'LED on\nLED on' ]] || fail "the device received: $(sim_reports)"
close_window "$MAIN_WINDOW" "$PROGRAM_PID"
((EXIT_STATUS == 0)) || fail "the new run ended with status $EXIT_STATUS"
echo "PASS ($TEST_NAME): closed while the open waited, after $ended_after close(s);" \
  "the port was free again"
