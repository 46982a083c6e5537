#!/usr/bin/env bash
# A reading above 5 V that moves slowly keeps its pairing: the simulator
# plays a device whose input climbs by 20 counts a second (960 samples a
# second, 48 of each count) across raw 1280, where the low byte stays 0 to 3
# for 192 samples, and then falls the same way across 1536. Paired anew
# there, the bytes would read raw 2565 (12.5 V) at the end of the climb
# instead of 1290 (6.30 V), and stay so. Measured on screenshots of the
# real window, once each stretch has been sent.
source "$(dirname "$0")/e2e_lib.sh"

readonly SAMPLES_PER_COUNT=48

# feed_ramp FROM TO: every count from FROM to TO, 48 samples each, in one write.
feed_ramp() {
  local step=$(($2 >= $1 ? 1 : -1)) value i lines=()
  for ((value = $1; value != $2 + step; value += step)); do
    for ((i = 0; i < SAMPLES_PER_COUNT; i++)); do lines+=("$value"); done
  done
  printf '%s\n' "${lines[@]}" >&"$SIM_INPUT"
}

start_display
start_sim --wave stdin --rate 960
start_program "$FAR_END"
await_main_window "$PROGRAM_PID"

# A 10-bit reading first: whatever the opening, the pairing is settled.
feed_ramp 700 700
await "3.42 in the text box" 30 shows_reading 3.42

feed_ramp 1270 1290
await "6.30 (raw 1290) after the climb across 1280" 30 shows_reading 6.30
feed_ramp 1546 1526
await "7.46 (raw 1526) after the fall across 1536" 30 shows_reading 7.46
[[ $(visible_windows_of "$PROGRAM_PID") == "$MAIN_WINDOW" ]] || fail "another window came up"
echo "PASS ($TEST_NAME): slow readings above 5 V keep their pairing"
