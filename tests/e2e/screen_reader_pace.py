"""What a screen reader is told by the program, through AT-SPI.

Usage: screen_reader_pace.py PROGRAM FAR_END VALUES_FIFO RUNTIME_DIR LOG

Listens for the text and value changes a screen reader speaks, starts the
program against the simulator's FAR_END, puts the focus into the reading
box with a real click, and feeds the simulator (which sends one sample per
line of VALUES_FIFO at 100 samples/s) a reading that changes with every
sample for six seconds, then holds still. Judges:
- the window is a frame named by its caption;
- over four seconds of that stream the box and the bar each tell a change
  at most five times a second, and at least once;
- once the stream holds still, the last text and value told are the
  reading shown, as the formulas raw * 5 / 1023 (two decimals) and
  raw * 100 / 1023 (the bar's percent) give it;
- one more sample after that quiet spell is told at once: by the time the
  box answers with its text, the change has been told (the program sends
  its events and its answers in order on one connection);
- closed with Alt+F4, the program ends with status 0.
Exits 0 if all hold; prints each failure otherwise.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

CAPTION = "PELK VORNA"
BOX_NAME = "ADC ch 1"
BAR_NAME = "VOLUME"
BOX_INSIDE = (39, 180)  # the middle of the reading box, in the window
SAMPLES_PER_SECOND = 100
STREAM_SECONDS = 6
COUNT_SECONDS = 4.0
MOST_PER_SECOND = 5
FINAL_RAW = 50  # 0.24 V, bar at 5 %: below every other value of the stream
AFTER_QUIET_RAW = 1000  # 4.89 V, bar at 98 %


def stream_values():
    """Raw values 7 apart, from 100 to 999 and round again: each sample's
    text and bar position differ from the one before's. The last one is
    FINAL_RAW, whose text no other value has."""
    values = [100 + (7 * i) % 900 for i in range(SAMPLES_PER_SECOND * STREAM_SECONDS - 1)]
    assert all(volt_text(raw) != volt_text(FINAL_RAW) for raw in values)
    assert bar_position(values[-1]) != bar_position(FINAL_RAW)
    return values + [FINAL_RAW]


def volt_text(raw):
    return "%.2f" % (raw * 5 / 1023)


def bar_position(raw):
    return int(raw * 100 / 1023 + 0.5)


def dispatch_arrived():
    """Hands every event that has come to its listener."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def run_for(seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        dispatch_arrived()
        time.sleep(0.005)


def run_until(what, seconds, predicate):
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() >= deadline:
            raise TimeoutError("no %s within %g s" % (what, seconds))
        dispatch_arrived()
        time.sleep(0.005)


def descendants(node):
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        yield child
        yield from descendants(child)


class Told:
    """What a screen reader hears from one control, and when."""

    def __init__(self):
        self.times = []
        self.last = None

    def heard(self, what):
        self.times.append(time.monotonic())
        self.last = what

    def count_between(self, start, end):
        return sum(1 for t in self.times if start <= t < end)


class ScreenReader:
    def __init__(self):
        self.box = self.bar = None
        self.inserted, self.deleted, self.values = Told(), Told(), Told()
        pyatspi.Registry.registerEventListener(
            self.on_event, "object:text-changed", "object:property-change:accessible-value")

    def find_controls(self, window):
        for node in descendants(window):
            if node.name == BOX_NAME and node.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
                self.box = node
            elif node.name == BAR_NAME and node.getRole() == pyatspi.ROLE_PROGRESS_BAR:
                self.bar = node
        if self.box is None or self.bar is None:
            raise RuntimeError("no box \"%s\" or bar \"%s\" in the window" % (BOX_NAME, BAR_NAME))

    def on_event(self, event):
        if self.box is not None and event.source == self.box:
            if event.type.startswith("object:text-changed:insert"):
                self.inserted.heard(event.any_data)
            elif event.type.startswith("object:text-changed:delete"):
                self.deleted.heard(event.any_data)
        elif self.bar is not None and event.source == self.bar:
            if event.type.startswith("object:property-change:accessible-value"):
                # As a screen reader does: the value is asked for when told.
                self.values.heard(self.bar_value())

    def box_text(self):
        return self.box.queryText().getText(0, -1)

    def bar_value(self):
        return int(self.bar.queryValue().currentValue)


def has_focus(node):
    node.clear_cache()  # states are cached where no state change is listened for
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def window_of(pid):
    found = {}

    def shown():
        app = application_of(pid)
        found["window"] = app.getChildAtIndex(0) if app is not None and app.childCount else None
        return found["window"] is not None and found["window"].name == CAPTION

    run_until("window \"%s\" on the accessibility bus" % CAPTION, 30, shown)
    return found["window"]


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10).stdout.split()


def click_into_box(pid):
    """A real click (XTEST) into the reading box, which takes the focus, once
    the window manager has made the window active (a click before that may
    land on the window manager's decoration or nowhere)."""
    found = {}

    def window_active():
        found["window"] = xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", "^%s$" % CAPTION)
        return found["window"] and xdotool("getactivewindow") == found["window"][:1]

    run_until("active window \"%s\"" % CAPTION, 30, window_active)
    x, y = BOX_INSIDE
    xdotool("mousemove", "--window", found["window"][0], str(x), str(y), "click", "1")


def close_window(program_process, failures):
    """Closes the window as a user does (Alt+F4 through the window manager;
    the window is active since the click): the program ends, and well."""
    xdotool("key", "--clearmodifiers", "alt+F4")
    try:
        status = program_process.wait(30)
    except subprocess.TimeoutExpired:
        failures.append("the program still runs 30 s after Alt+F4")
        return
    if status != 0:
        failures.append("the program ended with status %d" % status)


def feed(values_fifo, values):
    with open(values_fifo, "w") as fifo:
        fifo.write("".join("%d\n" % raw for raw in values))


def cpu_seconds(pid):
    """The process's user and system time so far (for the log, not judged)."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def count_during_stream(reader, values_fifo, pid, failures):
    feed(values_fifo, stream_values())
    run_until("text told from the box", 15, lambda: reader.inserted.times)
    start, cpu_at_start = time.monotonic(), cpu_seconds(pid)
    run_for(COUNT_SECONDS)
    end = time.monotonic()
    print("the program's processor time in those %g s: %.2f s" % (COUNT_SECONDS, cpu_seconds(pid) - cpu_at_start))
    # The program tells at most four a second; the bound leaves a second
    # for the buses' delivery, whose delays can bunch the events heard.
    most = MOST_PER_SECOND * COUNT_SECONDS
    for what, told in (("texts inserted", reader.inserted), ("texts deleted", reader.deleted),
                       ("bar values", reader.values)):
        count = told.count_between(start, end)
        print("%s told in %g s of %d samples/s: %d" % (what, COUNT_SECONDS, SAMPLES_PER_SECOND, count))
        if not 1 <= count <= most:
            failures.append("%d %s told in %g s, not 1 to %d" % (count, what, COUNT_SECONDS, most))


def check_last_told(reader, failures):
    run_until("the last reading %s in the box" % volt_text(FINAL_RAW), 30,
              lambda: reader.box_text() == volt_text(FINAL_RAW))
    run_for(1.0)  # the stream holds still; whatever is still to tell is told
    shown_value = reader.bar_value()
    if shown_value != bar_position(FINAL_RAW):
        failures.append("the bar holds %d, not %d" % (shown_value, bar_position(FINAL_RAW)))
    if reader.inserted.last != reader.box_text():
        failures.append("last text told: %r; shown: %r" % (reader.inserted.last, reader.box_text()))
    if reader.values.last != shown_value:
        failures.append("last bar value told: %r; shown: %r" % (reader.values.last, shown_value))


def check_told_at_once(reader, values_fifo, failures):
    feed(values_fifo, [AFTER_QUIET_RAW])
    expected = volt_text(AFTER_QUIET_RAW)
    run_until("the reading %s after a quiet spell in the box" % expected, 30,
              lambda: reader.box_text() == expected)
    dispatch_arrived()
    if reader.inserted.last != expected:
        failures.append("%s after a quiet spell shown, but not told with it (last told: %r)"
                        % (expected, reader.inserted.last))


def main():
    program, far_end, values_fifo, runtime, log = sys.argv[1:6]
    failures = []
    reader = ScreenReader()
    env = dict(os.environ, PELK_VORNA_COM15=far_end, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime,
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LC_ALL="C.UTF-8")
    with open(log, "ab") as out:
        program_process = subprocess.Popen([program], env=env, stdout=out, stderr=out)
    try:
        window = window_of(program_process.pid)
        if window.getRole() != pyatspi.ROLE_FRAME:
            failures.append("the window's role is %s, not frame" % window.getRoleName())
        reader.find_controls(window)
        click_into_box(program_process.pid)
        run_until("focus on the reading box", 30, lambda: has_focus(reader.box))
        count_during_stream(reader, values_fifo, program_process.pid, failures)
        check_last_told(reader, failures)
        check_told_at_once(reader, values_fifo, failures)
        close_window(program_process, failures)
    finally:
        if program_process.poll() is None:
            program_process.terminate()
            program_process.wait(30)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
