#!/usr/bin/env bash
# A raw value from the device sets the level bar's fill, measured on a
# screenshot: the rows of the bar's middle column that differ from the empty
# bar. Full and empty are exact. Between them the fill must step by one
# hundredth of the full fill per level, within 2 px: the style draws the
# edge of a partial fill a few pixels proud of the exact fraction, the same at
# every level, so partial fills are compared with the fill of a quarter.
source "$(dirname "$0")/e2e_lib.sh"

# raw value sent | level the bar must hold (consecutive rows far apart, so a
# stale picture never passes for the next one)
readonly CASES=(
  "512 50"
  "65535 100"
  "6 1"
  "5 0"
  "768 75"
  "1029 100"
  "100 10"
  "1018 100"
  "0 0"
)
readonly TOLERANCE=2

fill_now() { rows_differing_from "$WORK/empty" "$MAIN_WINDOW"; }

# await_fill LOW HIGH: FILL is the measured fill once LOW <= fill <= HIGH
# in two shots running.
fill_between() {
  local first
  first=$(fill_now)
  ((first >= $1 && first <= $2)) || { FILL=$first; return 1; }
  FILL=$(fill_now)
  ((FILL == first))
}
await_fill() {
  FILL=none
  local deadline=$((SECONDS + 15))
  until fill_between "$1" "$2"; do
    ((SECONDS < deadline)) || fail "$3: fill $FILL rows, wanted $1 to $2"
    sleep 0.1
  done
}

# The empty bar as painted: its frame and inside differ, two shots agree.
empty_bar_painted() {
  bar_column "$MAIN_WINDOW" >"$WORK/empty"
  (($(sort -u "$WORK/empty" | wc -l) > 1)) && (($(rows_differing_from "$WORK/empty" "$MAIN_WINDOW") == 0))
}

start_display
start_sim --wave stdin
start_program "$FAR_END"
await_main_window "$PROGRAM_PID"
await "painted empty bar" 30 empty_bar_painted  # nothing has been sent yet

feed_sim 1023
await_fill $((BAR_HEIGHT - 5)) "$BAR_HEIGHT" "raw 1023 (full)"
full=$FILL
feed_sim 256
await_fill $((full / 4 - 6)) $((full / 4 + 6)) "raw 256 (a quarter)"
quarter=$FILL
echo "full bar: $full rows; a quarter: $quarter rows"

for case in "${CASES[@]}"; do
  read -r raw level <<<"$case"
  feed_sim "$raw"
  if ((level == 0 || level == 100)); then
    expected=$((level == 0 ? 0 : full))
    await_fill "$expected" "$expected" "raw $raw (level $level)"
  else
    expected=$(((quarter * 100 + (level - 25) * full + 50) / 100))
    await_fill $((expected - TOLERANCE)) $((expected + TOLERANCE)) "raw $raw (level $level)"
  fi
  echo "raw $raw: level $level, fill $FILL rows (expected $expected)"
done
echo "PASS ($TEST_NAME): the bar stood at every level"
