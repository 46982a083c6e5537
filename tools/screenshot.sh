#!/usr/bin/env bash
# Takes the README's screenshot, docs/screenshot.png, of the real window:
# the dev build's program and simulator under a private Xvfb with openbox,
# Qt's own palette, a steady reading of 3.42 V and the LED switched on.
#   tools/screenshot.sh [BUILD_DIR]     (build/dev unless given)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
source "$root/tests/e2e/e2e_lib.sh" "$build/ui/pelk-vorna" "$build/tools/simulator/pelk-vorna-sim"

start_display 640x480
start_sim --value 700
start_program "$FAR_END"
await_main_window "$PROGRAM_PID"
await "reading on the bar" 30 bar_partly_filled "$MAIN_WINDOW"
click_in "$MAIN_WINDOW" "$LED_BOX_X" "$LED_BOX_Y"
await "LED command at the simulator" 10 sim_report_count_is_at_least 1
timeout 10 xdotool mousemove 600 460  # no hover highlight in the picture
sleep 0.5                             # the check box's repaint after the click
timeout 10 import -frame -window "$MAIN_WINDOW" "$root/docs/screenshot.png"
echo "docs/screenshot.png: $(identify -format '%wx%h' "$root/docs/screenshot.png")"
