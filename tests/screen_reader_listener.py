"""A screen reader started afresh, for screen_reader_test.py: finds the
program on the accessibility bus, listens for every key as Orca does, says
"listening" and then each key it hears, one line each.

usage: screen_reader_listener.py PROGRAM_PID
"""

import sys
import time

import pyatspi

pid = int(sys.argv[1])


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "vantomel" and app.get_process_id() == pid:
            return app
    return None


deadline = time.monotonic() + 30
while not program():
    if time.monotonic() > deadline:
        sys.exit("the program is not on the accessibility bus")
    time.sleep(0.1)


def hear(event):
    print("pressed" if event.type == pyatspi.KEY_PRESSED_EVENT else "released",
          event.event_string, flush=True)
    return False


pyatspi.Registry.registerKeystrokeListener(
    hear, mask=list(range(256)), kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
    synchronous=True, preemptive=True)
print("listening", flush=True)
pyatspi.Registry.start()
