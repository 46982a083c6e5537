#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the program as closing its window does:
# status 0, the port's lock file gone, the line no longer in exclusive use
# (a plain open by any user succeeds), and the next run opens the port and
# its LED command reaches the device; also with the file dialog up or a
# sound playing. A signal while the error box at the start is up ends the
# program before its window shows. A second signal, while the first is
# still being handled, ends the program at once, by that signal; one
# ignored when the program started stays ignored.
# The third argument is the plain opener (plain_open.cpp).
source "$(dirname "$0")/e2e_lib.sh"
PLAIN_OPEN=${3:?usage: $0 PROGRAM SIMULATOR PLAIN_OPEN}

# The lock files QSerialPort can write (in the first of these folders it
# may write to) name the process that holds the port on their first line.
lock_file_of() {
  local file
  for file in /var/lock/LCK..* /run/lock/LCK..* /tmp/LCK..* /var/tmp/LCK..*; do
    [[ -f $file && $(head -n 1 "$file" 2>/dev/null) == "$1" ]] && { echo "$file"; return; }
  done
  return 0
}
# button_looks N: the darkest and the lightest grey (0 to 255) of the
# player's Nth button on screen (each 28 px wide, the first Play). Qt's own
# scheme draws it on a light face (a window not yet painted is black), an
# enabled icon in full black, a disabled one in a light grey.
button_looks() {
  timeout 10 import -window "$MAIN_WINDOW" png:- |
    convert png:- -crop "16x16+$((22 + $1 * 28))+39" +repage -colorspace Gray \
      -format '%[fx:int(255*minima)] %[fx:int(255*maxima)]' info:
}
button_drawn() { local lightest; read -r _ lightest <<<"$(button_looks "$1")"; ((lightest > 200)); }
button_live() {
  local darkest lightest
  read -r darkest lightest <<<"$(button_looks "$1")"
  ((lightest > 200 && darkest < 128))
}
has_any_window() { [[ -n $(visible_windows_of "$1") ]]; }

# The line as a plain opener finds it while the program runs: not free.
expect_held_line() {
  local found
  found=$("$PLAIN_OPEN" "$FAR_END") && fail "the program holds the line, yet a plain open finds it $found"
  echo "while the program runs the line is: $found"
}

start_display
start_sim --value 512

for signal in TERM INT HUP; do
  start_program "$FAR_END"
  await_main_window "$PROGRAM_PID"
  expect_held_line
  lock=$(lock_file_of "$PROGRAM_PID")
  [[ -n $lock ]] || fail "no lock file names the running program ($PROGRAM_PID)"
  kill -"$signal" "$PROGRAM_PID"
  await_process_end "$PROGRAM_PID" 30
  ((EXIT_STATUS == 0)) || fail "after SIG$signal the program ended with status $EXIT_STATUS"
  [[ ! -e $lock ]] || fail "after SIG$signal the lock file $lock is left"
  line=$("$PLAIN_OPEN" "$FAR_END") || fail "after SIG$signal a plain open of the line finds: $line"
  echo "SIG$signal: status 0, lock file removed, the line $line"
done

# With the file dialog up (the window's thread in the dialog's own event
# loop), and with a sound playing.
command -v sox >/dev/null || fail "sox is missing (tools/setup.sh installs it)"
sox -q -n -r 44100 -c 1 "$WORK/tone.wav" synth 30 sine 440
start_sound_server
for state in "the file dialog up" "a sound playing"; do
  start_program "$FAR_END"
  await_main_window "$PROGRAM_PID"
  if [[ $state == *dialog* ]]; then
    open_dialog
  else
    await "the player's buttons drawn" 30 button_drawn 1
    button_live 1 && fail "Pause looks enabled with nothing open"
    open_file "$WORK/tone.wav"
    await "Play enabled" 30 button_live 0
    click_in "$MAIN_WINDOW" "$PLAY_BUTTON_X" "$PLAY_BUTTON_Y"
    await "Pause enabled (playing)" 30 button_live 1
  fi
  process_running "$PROGRAM_PID" || fail "the program ended before the signal, with $state"
  kill -TERM "$PROGRAM_PID"
  await_process_end "$PROGRAM_PID" 30
  ((EXIT_STATUS == 0)) || fail "SIGTERM with $state: status $EXIT_STATUS"
  line=$("$PLAIN_OPEN" "$FAR_END") || fail "after SIGTERM with $state a plain open finds: $line"
  echo "SIGTERM with $state: status 0, the line $line"
done

# A signal while the error box at the start is up (no device) ends the
# program before its window shows.
start_program "$WORK/no-such-device"
await "error box at the start" 30 has_any_window "$PROGRAM_PID"
has_main_window "$PROGRAM_PID" && fail "the main window came before the error box"
kill -TERM "$PROGRAM_PID"
await_process_end "$PROGRAM_PID" 30
((EXIT_STATUS == 0)) || fail "SIGTERM during the error box: status $EXIT_STATUS"

start_and_switch_led "the run after the signals"

# Stopped, the program takes both signals at once when it goes on: the
# second comes while the first is still waiting for the event loop.
kill -STOP "$PROGRAM_PID"
kill -TERM "$PROGRAM_PID"
kill -INT "$PROGRAM_PID"
kill -CONT "$PROGRAM_PID"
await_process_end "$PROGRAM_PID" 30
((EXIT_STATUS == 128 + 15 || EXIT_STATUS == 128 + 2)) ||
  fail "after a second signal the program ended with status $EXIT_STATUS, not by the signal"
# A signal ignored when the program starts (as nohup has it) stays ignored:
# after SIGHUP the program still takes two LED clicks.
PROGRAM_SIGNALS+=(--ignore-signal=HUP)
start_program "$FAR_END"
await_main_window "$PROGRAM_PID"
kill -HUP "$PROGRAM_PID"
reports=$(sim_reports | wc -l)
still_running() { process_running "$PROGRAM_PID" || fail "an ignored SIGHUP ended the program"; }
reported_while_running() { still_running && sim_report_count_is_at_least "$1"; }
for click in 1 2; do
  still_running
  click_in "$MAIN_WINDOW" "$LED_BOX_X" "$LED_BOX_Y" 2>/dev/null || still_running
  await "LED command $click after an ignored SIGHUP" 15 reported_while_running $((reports + click))
done
still_running
kill -TERM "$PROGRAM_PID"
await_process_end "$PROGRAM_PID" 30
((EXIT_STATUS == 0)) || fail "SIGTERM after an ignored SIGHUP: status $EXIT_STATUS"
echo "PASS ($TEST_NAME): each signal ended the program as a close does; a second one at once (status $EXIT_STATUS)"
