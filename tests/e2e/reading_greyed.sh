#!/usr/bin/env bash
# When the device goes away (the simulator ends, its line hangs up) the last
# reading stays on screen but greyed: the text box's figures fade towards
# the box's fill and the bar's fill loses its highlight colour, at once and
# without any box. With Qt's own palette and with qt6ct's "darker" scheme,
# whose disabled highlight is its active one. Measured on screenshots of the
# real window.
source "$(dirname "$0")/e2e_lib.sh"

readonly SCHEMES=(qt-default darker)
# The mean colour of the bar's filled lower part, "r g b".
fill_colour() {
  timeout 10 import -window "$MAIN_WINDOW" png:- |
    convert png:- -crop "7x40+$((BAR_X + 4))+$((BAR_Y + BAR_HEIGHT - 45))" +repage -scale 1x1! \
      -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
# Blue well above red: the highlight colour of the live bar.
fill_is_blue() { local r g b; read -r r g b < <(fill_colour); ((b > r + 60)); }

start_display
for scheme in "${SCHEMES[@]}"; do
  start_sim --value 512
  use_scheme "$scheme"
  start_program "$FAR_END"
  await_main_window "$PROGRAM_PID"
  await "$scheme: the reading on the bar" 30 bar_partly_filled "$MAIN_WINDOW"
  live=$(figures_spread)
  fill_is_blue || fail "$scheme: the live bar's fill is $(fill_colour), not a highlight blue"
  echo "$scheme, live: figures spread $live, fill $(fill_colour)"

  kill "$SIM_PID"
  await_process_end "$SIM_PID" 10
  await "$scheme: faded figures" 15 figures_faded_from "$live"
  fill_is_blue && fail "$scheme: the bar's fill stayed blue ($(fill_colour)) after the device went away"
  bar_partly_filled "$MAIN_WINDOW" || fail "$scheme: the bar lost its reading"
  echo "$scheme, device gone: figures spread $(figures_spread), fill $(fill_colour)"
  sleep 1
  [[ $(visible_windows_of "$PROGRAM_PID") == "$MAIN_WINDOW" ]] || fail "$scheme: another window came up"
  kill "$PROGRAM_PID"
  await_process_end "$PROGRAM_PID" 30
done
echo "PASS ($TEST_NAME): the last reading stands greyed once the device has gone"
