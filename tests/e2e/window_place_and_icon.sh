#!/usr/bin/env bash
# The window opens at its stored place, frame at 251,158, wherever it fits
# there; where it does not (twice the scale on a 1280x800 screen, by
# QT_SCALE_FACTOR or by Xft.dpi 192, makes it 578x690 screen pixels) it moves
# just enough to lie inside the screen (only upward, its bottom on the
# screen's bottom edge; left and up on a small screen), its top-left corner
# first on a screen smaller than the window. Measured from outside: the
# client window's place and the frame extents the window manager sets. The window also hands the
# window manager its icon (_NET_WM_ICON), drawn at several sizes.
source "$(dirname "$0")/e2e_lib.sh"

# The frame's place and size in screen pixels: "left top width height",
# from the client's absolute place and size (xwininfo) and the frame extents.
outer_geometry() {
  local x y width height left right top bottom
  read -r x y width height < <(timeout 10 xwininfo -id "$1" | awk '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}')
  read -r left right top bottom < <(timeout 10 xprop -id "$1" _NET_FRAME_EXTENTS |
    sed -n 's/.*= //; s/,//gp')
  [[ -n ${bottom:-} && -n ${height:-} ]] || return 1
  echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
}

# The frame stays put between two looks; OUTER is where it stands.
settled() {
  local first
  first=$(outer_geometry "$MAIN_WINDOW") || return 1
  sleep 0.3
  OUTER=$(outer_geometry "$MAIN_WINDOW") && [[ $OUTER == "$first" ]]
}

# The window shows more than one colour: the program has drawn it. A
# starved program can keep its first frame still, undrawn and not yet in
# its place, for longer than settled() looks.
drawn() {
  local colours
  colours=$(timeout 10 import -window "$1" png:- | convert png:- -format '%k' info:) &&
    ((colours > 1))
}

near() { (($1 - $2 <= TOLERANCE && $2 - $1 <= TOLERANCE)); }

# expect_frame WHAT SCALE LEFT TOP: the program, started now, settles with
# its frame inside the screen at LEFT,TOP and the design's outer size times
# SCALE. At twice the scale the frame's odd widths in screen pixels are
# rounded in the program's units, so there both are met within 2 px.
expect_frame() {
  local what=$1 scale=$2 left top width height
  TOLERANCE=$((scale == 1 ? 0 : 2))
  start_program "$FAR_END"
  await_main_window "$PROGRAM_PID"
  await "$what: the window drawn" 60 drawn "$MAIN_WINDOW"
  await "$what: a settled frame" 30 settled
  read -r left top width height <<<"$OUTER"
  echo "$what: frame at $left,$top, ${width}x$height"
  near "$left" "$3" && near "$top" "$4" ||
    fail "$what: frame at $left,$top, wanted $3,$4"
  near "$width" $((289 * scale)) && near "$height" $((345 * scale)) ||
    fail "$what: frame ${width}x$height, wanted $((289 * scale))x$((345 * scale))"
  # Larger than the screen, it keeps its top-left corner on it.
  ((left >= 0 && top >= 0)) && (((width > SCREEN_WIDTH || left + width <= SCREEN_WIDTH) &&
    (height > SCREEN_HEIGHT || top + height <= SCREEN_HEIGHT))) ||
    fail "$what: the frame reaches past the ${SCREEN_WIDTH}x$SCREEN_HEIGHT screen"
  kill "$PROGRAM_PID"
  await_process_end "$PROGRAM_PID" 30
}

# use_screen WIDTH HEIGHT: a display of that size.
use_screen() {
  SCREEN_WIDTH=$1 SCREEN_HEIGHT=$2
  start_display "${1}x$2"
}

command -v xrdb >/dev/null || fail "xrdb is missing (tools/setup.sh installs it)"
# The sizes in the window's _NET_WM_ICON: "WIDTHxHEIGHT" per line.
icon_sizes() {
  timeout 10 xprop -id "$1" -notype _NET_WM_ICON | grep -oE 'Icon \(([0-9]+) x ([0-9]+)\)' |
    sed -E 's/Icon \(([0-9]+) x ([0-9]+)\)/\1x\2/'
}
has_icon() { [[ -n $(icon_sizes "$1") ]]; }

use_screen 1280 800
start_sim --value 512
start_program "$FAR_END"
await_main_window "$PROGRAM_PID"
await "the window's icon" 15 has_icon "$MAIN_WINDOW"
echo "icon sizes handed to the window manager: $(icon_sizes "$MAIN_WINDOW" | tr '\n' ' ')"
sizes=$(icon_sizes "$MAIN_WINDOW")
grep -qx 64x64 <<<"$sizes" || fail "no 64x64 icon among: $sizes"
kill "$PROGRAM_PID"
await_process_end "$PROGRAM_PID" 30

expect_frame "1280x800, scale 1" 1 251 158
PROGRAM_ENV=(QT_SCALE_FACTOR=2)
expect_frame "1280x800, QT_SCALE_FACTOR=2" 2 502 110
PROGRAM_ENV=()
echo "Xft.dpi: 192" | timeout 10 xrdb -merge
expect_frame "1280x800, Xft.dpi 192" 2 502 110

use_screen 1920 1200
PROGRAM_ENV=(QT_SCALE_FACTOR=2)
expect_frame "1920x1200, QT_SCALE_FACTOR=2" 2 502 316

# Too narrow and too low: left and up, its right and bottom on the edges.
use_screen 500 400
PROGRAM_ENV=()
expect_frame "500x400, scale 1" 1 211 55
# Smaller than the window (320x240 in the program's units): top-left first.
use_screen 640 480
PROGRAM_ENV=(QT_SCALE_FACTOR=2)
expect_frame "640x480, QT_SCALE_FACTOR=2" 2 62 0
echo "PASS ($TEST_NAME): the icon, the stored place where the window fits, moved just enough where it does not"
