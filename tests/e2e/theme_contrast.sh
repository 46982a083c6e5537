#!/usr/bin/env bash
# Under every colour scheme the window stays legible: with Qt's own palette
# and with qt6ct's bundled schemes, light and dark, each label's text stands
# out from the window's background by at least 4.5:1 and the check box's
# indicator, the level bar's track and the text box's frame by at least
# 3:1 (the usual thresholds for text and for controls). Measured on
# screenshots of the real window, never taken from a palette: the
# background is the window's commonest colour (which must be the scheme's
# caption text colour, as the design has it), a region's contrast that of
# its pixel farthest from it. The reading stands at half, so the upper part
# of the bar is bare track; the text box is measured on its left edge, its
# frame.
source "$(dirname "$0")/e2e_lib.sh"

readonly TEXT_CONTRAST=4.5 CONTROL_CONTRAST=3
readonly SCHEMES=(qt-default airy darker dusk sand waves simple ia_ora)

# name | least contrast | left top width height (client coordinates)
readonly REGIONS=(
  "VOLUME    $TEXT_CONTRAST 152 120 45 13"
  "5V        $TEXT_CONTRAST 140 142 16 13"
  "0         $TEXT_CONTRAST 154 282 6 13"
  "ADC-ch-1  $TEXT_CONTRAST 14 156 46 13"
  "Volt      $TEXT_CONTRAST 77 170 18 13"
  "LED       $TEXT_CONTRAST 34 212 40 17"
  "indicator $CONTROL_CONTRAST 14 212 18 17"
  "bar-track $CONTROL_CONTRAST 168 142 15 60"
  "text-box  $CONTROL_CONTRAST 14 174 2 12"
)

# Pixels of a PNG as lines "r g b" (0..255), from ImageMagick's text dump.
pixels() {
  convert "$@" -depth 8 txt:- | tail -n +2 |
    sed -E 's/^[^(]*\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/'
}

# WCAG relative luminance and contrast ratio, in awk.
readonly AWK_CONTRAST='
function channel(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
function luminance(r, g, b) { return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b) }
function ratio(a, b) { return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05) }'

# awk reads the whole list: a reader that stops at the first line (head)
# can end the pipeline with SIGPIPE while sort still writes, which
# pipefail turns into a failure on a busy machine.
commonest_colour() { pixels "$1" | sort | uniq -c | sort -rn | awk 'NR == 1 {print $2, $3, $4}'; }

# region_contrast SHOT "R G B" X Y W H: the largest contrast of a pixel of
# the region against the colour.
region_contrast() {
  local shot=$1 background=$2
  pixels "$shot" -crop "${5}x${6}+${3}+${4}" +repage |
    awk -v background="$background" "$AWK_CONTRAST"'
      BEGIN { split(background, b, " "); base = luminance(b[1], b[2], b[3]) }
      { c = ratio(luminance($1, $2, $3), base); if (c > best) best = c }
      END { printf "%.2f\n", best }'
}

# The scheme's colour for highlighted text, which stays the background:
# "r g b", the 14th of its active colours (Qt's own palette has white).
caption_text_colour() {
  [[ $1 == qt-default ]] && { echo "255 255 255"; return; }
  sed -n 's/^active_colors=//p' "/usr/share/qt6ct/colors/$1.conf" | cut -d, -f14 |
    sed -E 's/ *#ff(..)(..)(..)/0x\1 0x\2 0x\3/' | { read -r r g b; echo $((r)) $((g)) $((b)); }
}

[[ -d /usr/share/qt6ct/colors ]] || fail "qt6ct is missing (tools/setup.sh installs it)"
start_display
start_sim --value 512
failures=()
for scheme in "${SCHEMES[@]}"; do
  use_scheme "$scheme"
  start_program "$FAR_END"
  await_main_window "$PROGRAM_PID"
  await "the reading on the bar" 30 bar_partly_filled "$MAIN_WINDOW"
  shot=$WORK/$scheme.png
  timeout 10 import -window "$MAIN_WINDOW" "$shot"
  background=$(commonest_colour "$shot")
  [[ $background == "$(caption_text_colour "$scheme")" ]] ||
    failures+=("$scheme: background $background, not the caption text colour $(caption_text_colour "$scheme")")
  line="$scheme (background $background):"
  for region in "${REGIONS[@]}"; do
    read -r name least x y width height <<<"$region"
    contrast=$(region_contrast "$shot" "$background" "$x" "$y" "$width" "$height")
    line+=" $name $contrast"
    awk -v c="$contrast" -v least="$least" 'BEGIN { exit !(c >= least) }' ||
      failures+=("$scheme: $name $contrast:1, below $least:1")
  done
  echo "$line"
  kill "$PROGRAM_PID"
  await_process_end "$PROGRAM_PID" 30
done
((${#failures[@]} == 0)) || fail "$(printf '%s; ' "${failures[@]}")"
echo "PASS ($TEST_NAME): every label and the frames of the indicator, the track and the text box stand out on the caption-text background in ${#SCHEMES[@]} schemes"
