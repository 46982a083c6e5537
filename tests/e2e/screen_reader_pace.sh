#!/usr/bin/env bash
# What a screen reader is told, read through AT-SPI as a screen reader reads
# it: a private session bus and accessibility bus of the test's own, the real
# program with its accessibility on, and the simulator at 100 samples/s.
# tests/e2e/screen_reader_pace.py is the AT-SPI client that starts the
# program, watches its events and judges them.
source "$(dirname "$0")/e2e_lib.sh"

readonly BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher
readonly CLIENT=/usr/bin/python3  # Debian's, which has pyatspi
for tool in dbus-daemon "$BUS_LAUNCHER" "$CLIENT"; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
done
"$CLIENT" -c 'import pyatspi' 2>/dev/null || fail "pyatspi is missing (tools/setup.sh installs it)"

bus_address_known() { [[ -s $WORK/bus ]]; }
# The accessibility bus is up once its launcher owns its name on the session
# bus. (Asked for the bus's address before that, the session bus would
# start a second launcher of its own.)
accessibility_bus_up() {
  timeout 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}

start_display
dbus-daemon --session --nofork --print-address=3 3>"$WORK/bus" >"$WORK/dbus.log" 2>&1 &
started $!
await "session bus" 15 bus_address_known
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus")
unset AT_SPI_BUS_ADDRESS  # the accessibility bus is the one this session bus launches
"$BUS_LAUNCHER" --launch-immediately --a11y=1 >"$WORK/at-spi.log" 2>&1 &
started $!
await "accessibility bus" 15 accessibility_bus_up

start_sim --wave stdin --rate 100
mkdir -p -m 700 "$WORK/runtime"
"$CLIENT" "$(dirname "$0")/screen_reader_pace.py" "$PROGRAM" "$FAR_END" "$WORK/values-$SIM_COUNT" \
  "$WORK/runtime" "$WORK/program.log" || fail "the screen reader's view above"
