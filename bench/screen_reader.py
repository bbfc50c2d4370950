"""Stands in for a screen reader while make bench measures: listens to every
AT-SPI event, as Orca does, and reads the whole tree of each application
the first time it hears from it. With --keys it also listens to every key,
pressed and released, with any modifiers, synchronously, as Orca does, and
keeps none.

usage: screen_reader.py [--keys]"""

import sys

import pyatspi

walked = set()


def walk(accessible):
    accessible.name, accessible.getRoleName(), accessible.getState()
    for child in accessible:
        walk(child)


def heard(event):
    try:
        app = event.source.getApplication()
        if app.get_process_id() not in walked:
            walked.add(app.get_process_id())
            walk(app)
    except Exception:  # an application that went away meanwhile
        pass


pyatspi.Registry.registerEventListener(heard, "object", "window", "focus")
if "--keys" in sys.argv[1:]:
    pyatspi.Registry.registerKeystrokeListener(
        lambda event: False, mask=list(range(256)),
        kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
        synchronous=True, preemptive=True)
pyatspi.Registry.start()
