#!/usr/bin/env bash
# Under every colour scheme the window stays legible: with Qt's own palette
# and with qt6ct's bundled schemes, light and dark, a scheme of saturated
# blue caption text (where the weights of red and blue decide which text
# colour reads), and under the Windows style (which draws frames in the
# scheme's dark and shadow colours) as well as Fusion, each label's text
# stands out from the window's background by at least 4.5:1, the check
# box's indicator, the level bar's track and the text box's frame by at
# least 3:1 (the usual thresholds for text and for controls), and the bar's
# fill from its track by 3:1. Measured on screenshots of the real window,
# never taken from a palette: the background is the window's commonest
# colour (which must be the scheme's caption text colour, as the design has
# it), a region's contrast that of its pixel farthest from it. The reading
# stands at half, so the upper part of the bar is bare track; the text box
# is measured on its left edge, its frame.
source "$(dirname "$0")/e2e_lib.sh"

readonly TEXT_CONTRAST=4.5 CONTROL_CONTRAST=3
# scheme[:style], the style Fusion unless given
readonly SCHEMES=(qt-default airy darker dusk sand waves simple ia_ora "$(dirname "$0")/blue-caption.conf"
                  qt-default:windows dusk:windows ia_ora:windows)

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

# fill_contrast SHOT: the bar's fill against its bare track, "N.NN": the
# track's commonest colour above the reading (at half), and the median
# contrast to it of the pixels below, inside the bar's outline (styles
# shade the fill).
fill_contrast() {
  local track
  track=$(pixels "$1" -crop 11x68+170+146 +repage | sort | uniq -c | sort -rn | awk 'NR == 1 {print $2, $3, $4}')
  pixels "$1" -crop 11x68+170+222 +repage |
    awk -v track="$track" "$AWK_CONTRAST"'
      BEGIN { split(track, t, " "); base = luminance(t[1], t[2], t[3]) }
      { print ratio(luminance($1, $2, $3), base) }' |
    sort -g | awk '{ c[NR] = $1 } END { printf "%.2f\n", c[int((NR + 1) / 2)] }'
}

# The scheme's colour for highlighted text, which stays the background:
# "r g b", the 14th of its active colours (Qt's own palette has white).
caption_text_colour() {
  [[ $1 == qt-default ]] && { echo "255 255 255"; return; }
  sed -n 's/^active_colors=//p' "$(scheme_file "$1")" | cut -d, -f14 |
    sed -E 's/ *#ff(..)(..)(..)/0x\1 0x\2 0x\3/' | { read -r r g b; echo $((r)) $((g)) $((b)); }
}

[[ -d /usr/share/qt6ct/colors ]] || fail "qt6ct is missing (tools/setup.sh installs it)"
start_display
start_sim --value 512
failures=()
for entry in "${SCHEMES[@]}"; do
  scheme=${entry%:*} style=${entry#"$scheme"}
  use_scheme "$scheme"
  [[ -n $style ]] && PROGRAM_ENV+=(QT_STYLE_OVERRIDE="${style#:}")
  start_program "$FAR_END"
  await_main_window "$PROGRAM_PID"
  await "the reading on the bar" 30 bar_partly_filled "$MAIN_WINDOW"
  name=$(basename "$scheme" .conf)$style
  shot=$WORK/$name.png
  timeout 10 import -window "$MAIN_WINDOW" "$shot"
  background=$(commonest_colour "$shot")
  [[ $background == "$(caption_text_colour "$scheme")" ]] ||
    failures+=("$name: background $background, not the caption text colour $(caption_text_colour "$scheme")")
  line="$name (background $background):"
  for region in "${REGIONS[@]}"; do
    read -r region_name least x y width height <<<"$region"
    contrast=$(region_contrast "$shot" "$background" "$x" "$y" "$width" "$height")
    line+=" $region_name $contrast"
    awk -v c="$contrast" -v least="$least" 'BEGIN { exit !(c >= least) }' ||
      failures+=("$name: $region_name $contrast:1, below $least:1")
  done
  fill=$(fill_contrast "$shot")
  line+=" bar-fill $fill"
  awk -v c="$fill" -v least="$CONTROL_CONTRAST" 'BEGIN { exit !(c >= least) }' ||
    failures+=("$name: bar's fill on its track $fill:1, below $CONTROL_CONTRAST:1")
  echo "$line"
  kill "$PROGRAM_PID"
  await_process_end "$PROGRAM_PID" 30
done
((${#failures[@]} == 0)) || fail "$(printf '%s; ' "${failures[@]}")"
echo "PASS ($TEST_NAME): every label and the frames of the indicator, the track and the text box stand out on the caption-text background, and the bar's fill from its track, in ${#SCHEMES[@]} schemes and styles"
