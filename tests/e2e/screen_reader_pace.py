"""What a screen reader is told by the program, through AT-SPI.

Usage: screen_reader_pace.py PROGRAM FAR_END VALUES_FIFO RUNTIME_DIR LOG

Listens for the text and value changes a screen reader speaks, starts the
program against the simulator's FAR_END, and feeds the simulator (which
sends one sample per line of VALUES_FIFO at 100 samples/s) a reading that
changes with every sample for six seconds, then holds still. Judges:
- the window is a frame named by its caption;
- with the focus on the reading box, over four seconds of that stream the
  box and the bar each tell a change at most five times a second, and at
  least once;
- once the stream holds still, the last text and value told are the
  reading shown, as the formula raw * 5 / 1023 (two decimals) and
  raw * 100 / 1023 (the bar's percent) give it.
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
SAMPLES_PER_SECOND = 100
STREAM_SECONDS = 6
COUNT_SECONDS = 4.0
MOST_PER_SECOND = 5
BOX_INSIDE = (39, 180)  # the middle of the reading box, in the window
FINAL_RAW = 50  # 0.24 V, bar at 5 %: below every other value


def stream_values():
    """Raw values 7 apart, from 100 to 999 and round again: each sample's
    text and bar position differ from the one before's. The last one is
    FINAL_RAW, whose text no other value has."""
    count = SAMPLES_PER_SECOND * STREAM_SECONDS
    values = [100 + (7 * i) % 900 for i in range(count - 1)]
    assert all(volt_text(raw) != volt_text(FINAL_RAW) for raw in values)
    assert bar_position(values[-1]) != bar_position(FINAL_RAW)
    return values + [FINAL_RAW]


def volt_text(raw):
    return "%.2f" % (raw * 5 / 1023)


def bar_position(raw):
    return int(raw * 100 / 1023 + 0.5)


def run_for(seconds):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        context.iteration(False) or time.sleep(0.005)


def run_until(what, seconds, predicate):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() >= deadline:
            raise TimeoutError("no %s within %g s" % (what, seconds))
        context.iteration(False) or time.sleep(0.01)


def descendants(node):
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        yield child
        yield from descendants(child)


class Told:
    """The events a screen reader hears from one control, with their times."""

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

    def on_event(self, event):
        if self.box is not None and event.source == self.box:
            if event.type.startswith("object:text-changed:insert"):
                self.inserted.heard(event.any_data)
            elif event.type.startswith("object:text-changed:delete"):
                self.deleted.heard(event.any_data)
        elif self.bar is not None and event.source == self.bar:
            if event.type.startswith("object:property-change:accessible-value"):
                # As a screen reader does: the value is asked for when told.
                self.values.heard(int(self.bar.queryValue().currentValue))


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


def main():
    program, far_end, values_fifo, runtime, log = sys.argv[1:6]
    failures = []
    reader = ScreenReader()
    env = dict(os.environ, PELK_VORNA_COM15=far_end, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime,
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LC_ALL="C.UTF-8")
    with open(log, "ab") as out:
        window = subprocess.Popen([program], env=env, stdout=out, stderr=out)
    try:
        found = {}

        def window_shown():
            app = application_of(window.pid)
            found["window"] = app.getChildAtIndex(0) if app is not None and app.childCount else None
            return found["window"] is not None and found["window"].name == CAPTION

        run_until("window \"%s\" on the accessibility bus" % CAPTION, 30, window_shown)
        frame = found["window"]
        role = frame.getRole()
        if role != pyatspi.ROLE_FRAME:
            failures.append("the window's role is %s, not frame" % frame.getRoleName())
        for node in descendants(frame):
            if node.name == BOX_NAME and node.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
                reader.box = node
            elif node.name == BAR_NAME and node.getRole() == pyatspi.ROLE_PROGRESS_BAR:
                reader.bar = node
        if reader.box is None or reader.bar is None:
            raise RuntimeError("no box \"%s\" or bar \"%s\" in the window" % (BOX_NAME, BAR_NAME))
        click_into_box(window.pid)
        run_until("focus on the reading box", 30, lambda: has_focus(reader.box))

        with open(values_fifo, "w") as fifo:
            fifo.write("".join("%d\n" % raw for raw in stream_values()))
        run_until("text told from the box", 15, lambda: reader.inserted.times)
        start = time.monotonic()
        run_for(COUNT_SECONDS)
        end = time.monotonic()
        most = MOST_PER_SECOND * COUNT_SECONDS
        for what, told in (("texts inserted", reader.inserted), ("texts deleted", reader.deleted),
                           ("bar values", reader.values)):
            count = told.count_between(start, end)
            print("%s told in %g s of 100 samples/s: %d" % (what, COUNT_SECONDS, count))
            if not 1 <= count <= most:
                failures.append("%d %s told in %g s, not 1 to %d" % (count, what, COUNT_SECONDS, most))

        shown_text = lambda: reader.box.queryText().getText(0, -1)
        run_until("the last reading %s in the box" % volt_text(FINAL_RAW), 30,
                  lambda: shown_text() == volt_text(FINAL_RAW))
        run_for(1.0)  # the stream holds still; whatever is still to tell is told
        shown_value = int(reader.bar.queryValue().currentValue)
        if shown_value != bar_position(FINAL_RAW):
            failures.append("the bar holds %d, not %d" % (shown_value, bar_position(FINAL_RAW)))
        if reader.inserted.last != shown_text():
            failures.append("last text told: %r; shown: %r" % (reader.inserted.last, shown_text()))
        if reader.values.last != shown_value:
            failures.append("last bar value told: %r; shown: %r" % (reader.values.last, shown_value))
    finally:
        window.terminate()
        window.wait(30)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
