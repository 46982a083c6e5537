#!/usr/bin/env bash
# Two real clicks on the LED check box send "1" and then "2": the simulator,
# playing the device, reports "LED on" then "LED off", and nothing else.
source "$(dirname "$0")/e2e_lib.sh"

start_display
start_sim --value 512
start_program "$FAR_END"
await_main_window "$PROGRAM_PID"

click_in "$MAIN_WINDOW" "$LED_BOX_X" "$LED_BOX_Y"
await '"LED on" at the device' 15 sim_report_count_is_at_least 1
click_in "$MAIN_WINDOW" "$LED_BOX_X" "$LED_BOX_Y"
await '"LED off" at the device' 15 sim_report_count_is_at_least 2

reports=$(sim_reports)
[[ $reports == $'LED on\nLED off' ]] || fail "the device received: $reports"
echo "PASS ($TEST_NAME): the device saw LED on, then LED off"
