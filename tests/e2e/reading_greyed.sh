#!/usr/bin/env bash
# When the device goes away (the simulator ends, its line hangs up) the last
# reading stays on screen but greyed: the text box's figures and the bar's
# fill turn from their live colours to the style's disabled ones, at once
# and without any box. Measured on screenshots of the real window.
source "$(dirname "$0")/e2e_lib.sh"

readonly EDIT_INSIDE=46x17+16+172  # the text box Edit1 inside its frame

# The darkest grey level of the text box's figures, 0 (black) to 255.
figures_darkest() {
  timeout 10 import -window "$MAIN_WINDOW" png:- |
    convert png:- -crop "$EDIT_INSIDE" +repage -colorspace Gray -format '%[fx:int(255*minima)]' info:
}

# The mean colour of the bar's filled lower part, "r g b".
fill_colour() {
  timeout 10 import -window "$MAIN_WINDOW" png:- |
    convert png:- -crop "7x40+$((BAR_X + 4))+$((BAR_Y + BAR_HEIGHT - 45))" +repage -scale 1x1! \
      -depth 8 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
# Blue well above red: the highlight colour of the live bar.
fill_is_blue() { local r g b; read -r r g b < <(fill_colour); ((b > r + 60)); }

start_display
start_sim --value 512
start_program "$FAR_END"
await_main_window "$PROGRAM_PID"
await "the reading on the bar" 30 bar_partly_filled "$MAIN_WINDOW"
live=$(figures_darkest)
fill_is_blue || fail "the live bar's fill is $(fill_colour), not the highlight blue"
echo "live: figures at grey $live, fill $(fill_colour)"

kill "$SIM_PID"
await_process_end "$SIM_PID" 10
figures_lighter() { (($(figures_darkest) >= live + 40)); }
await "greyed figures" 15 figures_lighter
fill_is_blue && fail "the bar's fill stayed blue ($(fill_colour)) after the device went away"
bar_partly_filled "$MAIN_WINDOW" || fail "the bar lost its reading"
echo "device gone: figures at grey $(figures_darkest), fill $(fill_colour)"
sleep 1
[[ $(visible_windows_of "$PROGRAM_PID") == "$MAIN_WINDOW" ]] || fail "another window came up"
echo "PASS ($TEST_NAME): the last reading stands greyed once the device has gone"
