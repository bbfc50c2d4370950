"""A screen reader started afresh, for screen_reader_test.py: finds the
program on the accessibility bus, listens for every key as Orca does, says
"listening" and then each key it hears, one line each.

usage: screen_reader_listener.py PROGRAM_PID
"""

import sys
import time

import pyatspi
from gi.repository import GLib

pid = int(sys.argv[1])


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "vantomel" and app.get_process_id() == pid:
            return app
    return None


# The desktop learns of applications from the registry's signals, which
# arrive through the loop: it runs while waiting.
context = GLib.MainContext.default()
deadline = time.monotonic() + 30
while not program():
    if time.monotonic() > deadline:
        sys.exit("the program is not on the accessibility bus")
    wake = GLib.timeout_source_new(100)
    wake.set_callback(lambda *_: False)
    wake.attach(context)
    context.iteration(True)
    wake.destroy()


def hear(event):
    print("pressed" if event.type == pyatspi.KEY_PRESSED_EVENT else "released",
          event.event_string, flush=True)
    return False


pyatspi.Registry.registerKeystrokeListener(
    hear, mask=list(range(256)), kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
    synchronous=True, preemptive=True)
print("listening", flush=True)
pyatspi.Registry.start()
