"""The window as a screen reader sees and operates it.

Runs the real program on an Xvfb of its own, inside a private D-Bus session
(screen_reader_test.sh) where at-spi2-core's bus and registry start on
demand, and talks to it through pyatspi, the AT-SPI client side that Orca
uses: the tree, the states, text and value set through their interfaces,
buttons pressed through Action, the events that announce changes, and the
keys a screen reader hears, and may keep, before the window does. Real keys
come through XTest (xdotool), under openbox, which activates windows. Then
the hard cases, each program of its own: settings that are not UTF-8, the
accessibility bus restarted, and the window closed with a listener attached.

usage: screen_reader_test.py VANTOMEL FAKE_CLIENT_DIR (screen_reader_test.sh
quiets the warnings pyatspi's older names of libatspi's functions give)
"""

import faulthandler
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pyatspi
from gi.repository import Gio, GLib

VANTOMEL, FAKE_CLIENT_DIR = sys.argv[1], sys.argv[2]
del sys.argv[1:3]

WAIT = 30  # seconds: generous, for a loaded machine


def pump():
    """Lets pyatspi take the events that have arrived."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def nap(milliseconds=20):
    """Waits for the next event to arrive, a short while at most."""
    context = GLib.MainContext.default()
    source = GLib.timeout_source_new(milliseconds)
    source.set_callback(lambda *_: False)
    source.attach(context)
    context.iteration(True)
    source.destroy()


def wait_for(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        pump()
        try:
            value = condition()
        except Exception:  # an object that went away while being read
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            try:
                value = condition()
            except Exception as e:
                what += " (%r)" % e
            raise AssertionError("timed out waiting for " + what)
        # Awake at once when an event arrives: a key listener that answers
        # late is one that lost its key.
        nap()


def start_xvfb():
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number


KEY_WAIT = 0.5  # seconds: the longest the window waits for a key listener's answer
KP_ENTER = 0xff8d
SHIFT = 0xffe1
# Orca's masks: a listener hears a key only with the modifiers of one of them.
MASKS = list(range(256))
KINDS = (pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT)


class KeyListener:
    """A keystroke listener registered as Orca registers its own: every key,
    pressed and released, synchronously, free to keep the key from the
    window. `keep` decides which it keeps."""

    def __init__(self, keep=lambda event: False):
        self.heard = []
        self.keep = keep
        pyatspi.Registry.registerKeystrokeListener(self.hear, mask=MASKS, kind=KINDS,
                                                   synchronous=True, preemptive=True)

    def hear(self, event):
        pressed = event.type == pyatspi.KEY_PRESSED_EVENT
        self.heard.append((pressed, event.id, event.event_string))
        return bool(self.keep(event))

    def close(self):
        pyatspi.Registry.deregisterKeystrokeListener(self.hear, mask=MASKS, kind=KINDS)


def cpu_ns(pid):
    """CPU time of every thread of a process, from the scheduler's accounts."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            total += int(f.read().split()[0])
    return total


def a11y_bus():
    """A connection of our own to the accessibility bus, as the session has it now."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, WAIT * 1000,
                                None).unpack()[0]
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
             Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def owner_pid(bus, name):
    return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)),
                         GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, WAIT * 1000,
                         None).unpack()[0]


def registry_pid():
    """The process of at-spi2-registryd, as the accessibility bus knows it."""
    with_bus = a11y_bus()
    try:
        return owner_pid(with_bus, "org.a11y.atspi.Registry")
    finally:
        with_bus.close_sync(None)


def role_name_checked(accessible):
    """A check box as a screen reader speaks it: its role, its name, and
    whether it is checked."""
    return (accessible.getRoleName(), accessible.name,
            accessible.getState().contains(pyatspi.STATE_CHECKED))


def gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "Z"


class Session(unittest.TestCase):
    """The program on a display of its own, seen through pyatspi; CONFIG, if
    set, is the settings file it starts with."""

    CONFIG = None
    ENV = {}

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="vantomel-a11y-")
        cls.xvfb, display = start_xvfb()
        cls.addClassCleanup(cls.xvfb.wait, WAIT)
        cls.addClassCleanup(cls.xvfb.terminate)
        cls.xenv = dict(os.environ, DISPLAY=display, HOME=cls.dir)
        cls.wm_log = open(os.path.join(cls.dir, "openbox.log"), "w+")
        cls.addClassCleanup(cls.wm_log.close)
        # wmctrl can hang on a screen openbox is still taking (seen once in
        # a full parallel run): each asking is bounded, and a hung one is a no.
        managed = lambda: subprocess.run(["wmctrl", "-m"], env=cls.xenv,
                                         stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, timeout=5).returncode == 0
        # An openbox that has not taken the screen after a while is started
        # again: under a full parallel test run one now and then never did.
        for attempt in range(3):
            cls.wm = subprocess.Popen(["openbox"], env=cls.xenv, stdout=subprocess.DEVNULL,
                                      stderr=cls.wm_log)
            try:
                wait_for(managed, "openbox to manage the screen", timeout=WAIT / 3)
                break
            except AssertionError:
                cls.wm.kill()
                cls.wm.wait(WAIT)
        else:
            cls.wm_log.seek(0)
            raise AssertionError("openbox did not start: " + cls.wm_log.read())
        cls.addClassCleanup(cls.wm.wait, WAIT)
        cls.addClassCleanup(cls.wm.terminate)
        cls.record = os.path.join(cls.dir, "record")
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("NO_AT_BRIDGE", None)
        env.update({
            "DISPLAY": display,
            "XDG_DATA_DIR": os.path.join(cls.dir, "settings"),
            "PATH": FAKE_CLIENT_DIR + ":/usr/bin:/bin",
            "FAKE_SNAPCLIENT_RECORD": cls.record,
        })
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
            env.pop(name, None)
        env.update(cls.ENV)
        os.makedirs(env["XDG_DATA_DIR"])
        cls.config = os.path.join(env["XDG_DATA_DIR"], "config")
        if cls.CONFIG is not None:
            with open(cls.config, "wb") as f:
                f.write(cls.CONFIG)
        # Listening before the program starts, as a running screen reader is.
        cls.events = []
        pyatspi.Registry.registerEventListener(
            cls.events.append, "object:property-change:accessible-name",
            "object:property-change:accessible-description", "object:state-changed:focused",
            "window:activate")
        cls.log = open(os.path.join(cls.dir, "log"), "w+")
        cls.program = subprocess.Popen([VANTOMEL], env=env, stdout=subprocess.DEVNULL,
                                       stderr=cls.log)
        # Whatever goes wrong below, nothing is left running.
        cls.addClassCleanup(cls.stop)
        cls.app = wait_for(cls.find_app, "the application on the accessibility bus")
        cls.frame = wait_for(lambda: cls.app.childCount == 1 and cls.app[0].childCount > 10 and
                             cls.app[0], "the frame and its widgets")

    @classmethod
    def stop(cls):
        client = cls.client_pid()
        if client:
            subprocess.run(["kill", str(client)])
        cls.program.terminate()
        cls.program.wait(WAIT)
        cls.log.seek(0)
        sys.stderr.write("--- the program's log:\n" + cls.log.read())
        cls.log.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def find_app(cls):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "vantomel" and app.get_process_id() == cls.program.pid:
                return app
        return None

    @classmethod
    def client_pid(cls):
        try:
            with open(cls.record) as f:
                return int(f.readline())
        except (OSError, ValueError):
            return None

    def widget(self, role, name):
        for child in self.frame:
            if child.getRoleName() == role and child.name == name:
                return child
        self.fail("no %s %r in %s" % (role, name, [(c.getRoleName(), c.name) for c in self.frame]))

    def states(self, accessible):
        return {pyatspi.stateToString(s) for s in accessible.getState().getStates()}

    def client_starts(self):
        try:
            with open(self.record + ".starts") as f:
                return len(f.readlines())
        except OSError:
            return 0

    def status(self):
        return self.frame[14]

    def x_client(self, *command):
        """Runs an X client while pyatspi goes on taking events: a key
        listener has to answer while its key is on the way."""
        client = subprocess.Popen(list(command), env=self.xenv, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        wait_for(lambda: client.poll() is not None, " ".join(command))
        out = client.stdout.read()
        client.stdout.close()
        self.assertEqual(client.returncode, 0, " ".join(command))
        return out

    def window_id(self):
        return self.x_client("xdotool", "search", "--pid", str(self.program.pid)).split()[0]

    def activate(self):
        self.x_client("xdotool", "windowactivate", "--sync", self.window_id())
        wait_for(lambda: "active" in self.states(self.frame), "the frame to be active")

    def keys(self, *names):
        self.x_client("xdotool", "key", "--delay", "40", *names)

    def focus(self, accessible):
        self.assertTrue(accessible.queryComponent().grabFocus())
        wait_for(lambda: "focused" in self.states(accessible), accessible.name + " to have the focus")

    def stop_client(self):
        if self.status().name == "Running":
            self.widget("push button", "Stop").queryAction().doAction(0)
        wait_for(lambda: self.status().name == "Stopped", "the status to read Stopped")

    def focus_events(self):
        """Who took the focus, as role and name, read as the event arrives."""
        heard = []

        def hear(event):
            if event.detail1:
                heard.append((event.source.getRoleName(), event.source.name))

        pyatspi.Registry.registerEventListener(hear, "object:state-changed:focused")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, hear,
                        "object:state-changed:focused")
        return heard

    def text_events(self):
        """Text changes and selection changes, as type, offset, length and text."""
        heard = []

        def hear(event):
            text = event.any_data if event.type.startswith("object:text-changed") else None
            heard.append((event.type, event.detail1, event.detail2, text))

        names = ("object:text-changed", "object:text-selection-changed")
        pyatspi.Registry.registerEventListener(hear, *names)
        self.addCleanup(pyatspi.Registry.deregisterEventListener, hear, *names)
        return heard

    def listen_to_keys(self, keep=lambda event: False):
        listener = KeyListener(keep)
        self.addCleanup(listener.close)
        # The window hears of a new listener from the registry's signal, which
        # a key typed at once may overtake.
        self.hear_shift(listener)
        del listener.heard[:]
        return listener

    def empty_name_field_and_a_key_listener(self):
        """The name field, empty and focused in the active window, with a
        key listener registered."""
        self.stop_client()
        self.activate()
        name = self.frame[1]
        name.queryEditableText().setTextContents("")
        wait_for(lambda: name.queryText().characterCount == 0, "the name field to be empty")
        self.focus(name)
        return name, self.listen_to_keys()

    def hear_shift(self, listener):
        """Types Shift, which does nothing here, until the listener hears one.
        Keys reach it in order, so once it has heard one, no earlier one is
        still to come. Returns what it heard before."""
        deadline = time.monotonic() + WAIT
        while True:
            self.keys("shift")
            try:
                wait_for(lambda: (False, SHIFT, "Shift_L") in listener.heard,
                         "the listener to hear Shift", timeout=1)
                break
            except AssertionError:
                if time.monotonic() > deadline:
                    raise
        return [key for key in listener.heard[:listener.heard.index((False, SHIFT, "Shift_L"))]
                if key[1] != SHIFT]



class ScreenReader(Session):
    def test_00_a_screen_reader_hears_the_window_open_with_its_focus(self):
        # What Orca speaks as the window opens: its title, then the focus.
        heard = wait_for(lambda: [e for e in self.events if e.type == "window:activate" or
                                  (e.type == "object:state-changed:focused" and e.detail1)][:2],
                         "the window's activation and its focus")
        self.assertEqual([(e.type, e.source.name) for e in heard],
                         [("window:activate", "vantomel v0.0.2"),
                          ("object:state-changed:focused", "My name")])

    def test_01_tree_holds_every_widget_in_reading_order(self):
        self.assertEqual(self.app.getRoleName(), "application")
        self.assertEqual(self.frame.getRoleName(), "frame")
        self.assertEqual(self.frame.name, "vantomel v0.0.2")
        seen = [(c.getRoleName(), c.name) for c in self.frame]
        host = os.uname().nodename
        self.assertEqual(seen, [
            ("label", "My name"), ("entry", "My name"),
            ("label", "Server URI"), ("combo box", "tcp"), ("label", "://"),
            ("entry", "Server URI"), ("label", ":"), ("entry", "Server URI"),
            ("combo box", "Servers on the network"), ("label", "Latency"), ("slider", "Latency"), ("label", "0 ms"),
            ("label", "Player"), ("combo box", "pipewire"),
            ("label", "Stopped"), ("push button", "Stop"), ("push button", "Start"),
            ("check box", "Start at login"),
        ])
        name, host_entry, port_entry = [c for c in self.frame if c.getRoleName() == "entry"]
        self.assertEqual(name.queryText().getText(0, -1), host)
        self.assertEqual(host_entry.queryText().getText(0, -1), "localhost")
        self.assertEqual(port_entry.queryText().getText(0, -1), "1704")
        self.assertIn("focused", self.states(name), "the name field has the focus from the start")
        self.assertEqual(host_entry.description, "any server", "what an empty host means")
        self.assertEqual((name.description, port_entry.description), ("", ""))
        for entry in (name, host_entry, port_entry):
            self.assertTrue({"focusable", "editable", "enabled", "showing"} <= self.states(entry))
        labelled_by = [r for r in name.getRelationSet()
                       if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
        self.assertEqual([r.getTarget(0).name for r in labelled_by], ["My name"])
        for button in ("Stop", "Start"):
            action = self.widget("push button", button).queryAction()
            self.assertEqual((action.nActions, action.getName(0)), (1, "click"))
            self.assertEqual(self.widget("push button", button).description, "Stopped",
                             "the status describes the buttons that change it")
        value = self.widget("slider", "Latency").queryValue()
        self.assertEqual((value.currentValue, value.minimumValue, value.maximumValue,
                          value.minimumIncrement), (0, 0, 2000, 1))
        extents = self.widget("push button", "Start").queryComponent().getExtents(
            pyatspi.WINDOW_COORDS)
        self.assertGreater(extents.x, 300)
        self.assertGreater(extents.width, 20)

    def test_02_focus_moves_on_request_and_is_announced(self):
        stop = self.widget("push button", "Stop")
        del self.events[:]
        self.assertTrue(stop.queryComponent().grabFocus())
        wait_for(lambda: "focused" in self.states(stop), "Stop to have the focus")
        wait_for(lambda: any(e.type == "object:state-changed:focused" and e.detail1 == 1 and
                             e.source.name == "Stop" for e in self.events),
                 "the focus event of Stop")
        self.assertNotIn("focused", self.states(self.frame[1]))

    def test_03_menu_lists_its_items_while_open_and_chooses(self):
        scheme = self.widget("combo box", "tcp")
        scheme.queryAction().doAction(0)
        wait_for(lambda: scheme.childCount == 3, "the list's items")
        self.assertIn("expanded", self.states(scheme))
        items = [(c.getRoleName(), c.name) for c in scheme]
        self.assertEqual(items, [("menu item", "tcp"), ("menu item", "ws"), ("menu item", "wss")])
        scheme[2].queryAction().doAction(0)
        wait_for(lambda: scheme.name == "wss", "the scheme to read wss")
        wait_for(lambda: scheme.childCount == 0, "the list to close")
        self.assertNotIn("expanded", self.states(scheme))

    def test_03b_the_servers_menu_offers_any_server_which_empties_the_host(self):
        servers = self.widget("combo box", "Servers on the network")
        servers.queryAction().doAction(0)
        wait_for(lambda: servers.childCount == 1, "the list's items")
        # No avahi-daemon here: the menu holds "any server" alone.
        self.assertEqual([(c.getRoleName(), c.name) for c in servers], [("menu item", "any server")])
        host = self.frame[5]
        servers[0].queryAction().doAction(0)
        wait_for(lambda: host.queryText().characterCount == 0, "the host field to be empty")
        self.assertEqual(host.queryText().getText(0, -1), "", "the hint is not the text")
        self.assertEqual(host.description, "any server")
        host.queryEditableText().setTextContents("localhost")
        wait_for(lambda: host.queryText().getText(0, -1) == "localhost", "the host back")

    def test_04_text_and_value_set_then_start_runs_the_client(self):
        name = self.frame[1]
        name.queryEditableText().setTextContents("kitchen\tspeaker")
        wait_for(lambda: name.queryText().getText(0, -1) == "kitchen speaker",
                 "the name to take the new text, its tab a space")
        port = self.frame[7]
        port.queryEditableText().deleteText(0, -1)
        port.queryEditableText().insertText(0, "1780", 4)
        wait_for(lambda: port.queryText().getText(0, -1) == "1780", "the new port")
        slider = self.widget("slider", "Latency")
        slider.queryValue().currentValue = 250.4
        wait_for(lambda: slider.queryValue().currentValue == 250, "the slider, rounded to 250")
        wait_for(lambda: self.frame[11].name == "250 ms", "the latency label")

        status = self.widget("label", "Stopped")
        del self.events[:]
        self.widget("push button", "Start").queryAction().doAction(0)
        wait_for(self.client_pid, "the client to start")
        with open(self.record) as f:
            args = f.read().split("\n")[1:-1]
        self.assertEqual(args, ["--hostID", "kitchen speaker", "--latency", "250", "-s", "pipe",
                                "--logsink", "null", "wss://localhost:1780"])
        wait_for(lambda: status.name == "Running", "the status label to read Running")
        wait_for(lambda: any(e.type == "object:property-change:accessible-name" and
                             e.source.name == "Running" for e in self.events),
                 "the status label's name change")
        # What Orca speaks: a change of the focused widget's description.
        wait_for(lambda: any(e.type == "object:property-change:accessible-description" and
                             e.source.name == "Start" and e.source.description == "Running"
                             for e in self.events),
                 "Start's description change that announces it")

    def test_05_typed_keys_reach_a_key_listener_and_then_the_field(self):
        name, listener = self.empty_name_field_and_a_key_listener()
        changes = self.text_events()
        self.keys("a", "b")
        wait_for(lambda: name.queryText().getText(0, -1) == "ab", "the name field to read ab")
        wait_for(lambda: len(listener.heard) == 4, "the listener to hear both keys")
        self.assertEqual(listener.heard, [(True, ord("a"), "a"), (False, ord("a"), "a"),
                                          (True, ord("b"), "b"), (False, ord("b"), "b")])
        # Each key one character inserted at the caret, as GTK tells it.
        wait_for(lambda: len([c for c in changes if c[0].startswith("object:text-changed")]) >= 2,
                 "the text changes")
        self.assertEqual([c for c in changes if c[0].startswith("object:text-changed")],
                         [("object:text-changed:insert", 0, 1, "a"),
                          ("object:text-changed:insert", 1, 1, "b")])

    def test_06_a_key_a_listener_keeps_does_nothing_one_it_leaves_clicks(self):
        self.stop_client()
        start = self.widget("push button", "Start")
        self.focus(start)
        starts = self.client_starts()
        listener = self.listen_to_keys(keep=lambda event: event.id == KP_ENTER)
        self.keys("KP_Enter")
        wait_for(lambda: (False, KP_ENTER, "KP_Enter") in listener.heard,
                 "the listener to hear KP_Enter pressed and released")
        self.assertIn((True, KP_ENTER, "KP_Enter"), listener.heard)
        # Keys reach the window in order: once Tab has moved the focus on,
        # the window has had KP_Enter, if it had it at all.
        self.keys("Tab")
        wait_for(lambda: "focused" not in self.states(start), "Tab to take the focus from Start")
        self.assertEqual(self.status().name, "Stopped")
        self.assertEqual(self.client_starts(), starts)

        listener.keep = lambda event: False
        self.focus(start)
        self.keys("KP_Enter")
        wait_for(lambda: self.client_starts() == starts + 1, "KP_Enter to start the client")
        wait_for(lambda: self.status().name == "Running", "the status to read Running")

    def test_07_a_listener_that_hangs_delays_a_key_by_the_bound_at_most(self):
        self.stop_client()
        start = self.widget("push button", "Start")
        self.focus(start)
        starts = self.client_starts()
        hung = []

        def hang(event):
            # Long past the window's wait, short of the registry's own (3 s).
            if event.id == KP_ENTER and event.type == pyatspi.KEY_PRESSED_EVENT:
                hung.append(event)
                time.sleep(KEY_WAIT + 1.5)
            return True

        listener = self.listen_to_keys(keep=hang)
        sent = time.time()
        self.keys("KP_Enter")
        wait_for(lambda: self.client_starts() == starts + 1, "KP_Enter to start the client")
        self.assertTrue(hung, "the listener heard the key")
        clicked = os.stat(self.record + ".starts").st_mtime - sent
        # The wait, and time for xdotool, the frame and the client's start.
        self.assertLess(clicked, KEY_WAIT + 1.2)
        # Done with the key before the listener goes: once keys reach it
        # again, nothing more is on its way. The release came while the
        # listener hung; it went to the window unasked, unless the bridge
        # had already given up on the press.
        self.assertIn(self.hear_shift(listener), ([(True, KP_ENTER, "KP_Enter")],
                                                  [(True, KP_ENTER, "KP_Enter"),
                                                   (False, KP_ENTER, "KP_Enter")]))

    def test_08_an_open_list_gives_its_items_the_focus_and_its_button_the_choice(self):
        self.activate()
        scheme = self.widget("combo box", "wss")
        self.focus(scheme)
        heard = self.focus_events()
        self.keys("space")
        wait_for(lambda: heard[-1:] == [("menu item", "wss")], "the focus on the choice, wss")
        self.assertNotIn("focused", self.states(scheme))
        self.keys("Up")
        wait_for(lambda: heard[-1:] == [("menu item", "ws")], "the focus on ws")
        self.assertIn("focused", self.states(scheme[1]))
        self.keys("Return")
        wait_for(lambda: heard[-1:] == [("combo box", "ws")], "the focus back on the scheme, ws")
        # From the list's opening on; the scheme's own focus may be heard before it.
        opened = heard.index(("menu item", "wss"))
        self.assertEqual(heard[opened:],
                         [("menu item", "wss"), ("menu item", "ws"), ("combo box", "ws")])

    def test_09_back_from_another_window_the_focus_is_told_again(self):
        self.activate()
        focused = [c for c in self.frame if "focused" in self.states(c)]
        self.assertEqual(len(focused), 1)
        other = subprocess.Popen(["xmessage", "another window"], env=self.xenv,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.wait, WAIT)
        self.addCleanup(other.terminate)
        search = ["xdotool", "search", "--onlyvisible", "--classname", "xmessage"]
        window = wait_for(lambda: subprocess.run(search, env=self.xenv, capture_output=True,
                                                 text=True).stdout.split()[:1], "xmessage's window")
        self.x_client("xdotool", "windowactivate", "--sync", window[0])
        wait_for(lambda: "active" not in self.states(self.frame), "the frame to be inactive")
        heard = self.focus_events()
        del self.events[:]
        self.activate()
        wait_for(lambda: heard == [(focused[0].getRoleName(), focused[0].name)],
                 "the focus told again")
        self.assertTrue(any(e.type == "window:activate" for e in self.events))

    def test_10_a_selection_is_told_and_typing_over_it_deletes_it_then_inserts(self):
        self.activate()
        port = self.frame[7]
        text = port.queryText()
        self.assertEqual(text.getNSelections(), 0)
        heard = self.text_events()
        self.focus(port)
        # Focus given by the keyboard or a screen reader selects the text.
        wait_for(lambda: text.getNSelections() == 1, "the port's text to be selected")
        self.assertEqual(text.getSelection(0), (0, 4))
        wait_for(lambda: ("object:text-selection-changed", 0, 0, None) in heard,
                 "the selection's event")
        del heard[:]
        self.keys("9")
        wait_for(lambda: text.getText(0, -1) == "9", "the port to read 9")
        wait_for(lambda: ("object:text-selection-changed", 0, 0, None) in heard,
                 "the event of the selection gone")
        self.assertEqual(text.getNSelections(), 0)
        self.assertEqual([h for h in heard if h[0].startswith("object:text-changed")],
                         [("object:text-changed:delete", 0, 4, "1780"),
                          ("object:text-changed:insert", 0, 1, "9")])

    def test_11_a_screen_reader_setting_the_text_replaces_all_of_it(self):
        port = self.frame[7]
        heard = self.text_events()
        port.queryEditableText().setTextContents("91")
        wait_for(lambda: len(heard) >= 2, "the text's change")
        self.assertEqual(heard[:2], [("object:text-changed:delete", 0, 1, "9"),
                                     ("object:text-changed:insert", 0, 2, "91")])
        del heard[:]
        port.queryEditableText().insertText(2, "0", 1)
        wait_for(lambda: heard, "the insert's change")
        self.assertEqual(heard, [("object:text-changed:insert", 2, 1, "0")])

    def test_12_a_screen_reader_reads_by_character_word_and_line(self):
        name = self.frame[1]
        name.queryEditableText().setTextContents("kitchen speaker")
        wait_for(lambda: name.queryText().getText(0, -1) == "kitchen speaker", "the two-word name")
        text = name.queryText()
        cases = [
            (pyatspi.TEXT_GRANULARITY_CHAR, 9, ["p", 9, 10]),
            (pyatspi.TEXT_GRANULARITY_WORD, 2, ["kitchen ", 0, 8]),
            (pyatspi.TEXT_GRANULARITY_WORD, 7, ["kitchen ", 0, 8]),
            (pyatspi.TEXT_GRANULARITY_WORD, 8, ["speaker", 8, 15]),
            (pyatspi.TEXT_GRANULARITY_WORD, 14, ["speaker", 8, 15]),
            (pyatspi.TEXT_GRANULARITY_SENTENCE, 3, ["kitchen speaker", 0, 15]),
            (pyatspi.TEXT_GRANULARITY_LINE, 3, ["kitchen speaker", 0, 15]),
        ]
        for granularity, offset, expected in cases:
            with self.subTest(granularity=granularity, offset=offset):
                self.assertEqual(list(text.getStringAtOffset(offset, granularity)), expected)

    # A text, and its words as a screen reader reads them, in characters:
    # from a word's start to the next one's, and from a word's end to the
    # next one's. The words are ICU's, which Ctrl with an arrow steps over.
    WORDS = [
        # hyphens: two words, where runs of spaces made one
        ("kitchen-speaker 2", [(0, 8), (8, 16), (16, 17)], [(0, 7), (7, 15), (15, 17)]),
        # digits: a decimal number and its letter are one word
        ("room 12.5b", [(0, 5), (5, 10)], [(0, 4), (4, 10)]),
        # CJK and Thai, without spaces: words by ICU's dictionaries
        ("客厅音箱", [(0, 2), (2, 3), (3, 4)], [(0, 2), (2, 3), (3, 4)]),
        ("ห้องนั่งเล่น", [(0, 4), (4, 8), (8, 12)], [(0, 4), (4, 8), (8, 12)]),
    ]

    def pieces(self, value, piece_at):
        """The pieces a reader gets walking from the start, each read at the
        end of the one before, as (start, end); each holds its own text."""
        pieces, offset = [], 0
        while offset < len(value):
            piece, start, end = piece_at(offset)
            self.assertEqual(piece, value[start:end])
            self.assertGreater(end, offset, "a piece at %d that ends before it" % offset)
            pieces.append((start, end))
            offset = end
        return pieces

    def caret_stops(self, text, key, last):
        """Where the caret stops, pressing the key until it is at `last`."""
        stops = []
        while text.caretOffset != last:
            before = text.caretOffset
            self.keys(key)
            stops.append(wait_for(lambda: [text.caretOffset] if text.caretOffset != before else None,
                                  "%s to move the caret from %d" % (key, before))[0])
        return stops

    def test_15_a_screen_reader_reads_by_the_words_ctrl_and_an_arrow_step_over(self):
        self.activate()
        name = self.frame[1]
        self.focus(name)
        text = name.queryText()
        for value, by_start, by_end in self.WORDS:
            with self.subTest(text=value):
                name.queryEditableText().setTextContents(value)
                wait_for(lambda: text.getText(0, -1) == value, "the name to read " + value)
                word = lambda offset: text.getStringAtOffset(offset, pyatspi.TEXT_GRANULARITY_WORD)
                self.assertEqual(self.pieces(value, word), by_start)
                word_start = lambda offset: text.getTextAtOffset(offset,
                                                                 pyatspi.TEXT_BOUNDARY_WORD_START)
                self.assertEqual(self.pieces(value, word_start), by_start)
                word_end = lambda offset: text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_WORD_END)
                self.assertEqual(self.pieces(value, word_end), by_end)
                # Real keys: Ctrl+Right stops where each piece ends, Ctrl+Left
                # where each starts.
                self.keys("Home")
                wait_for(lambda: text.caretOffset == 0 and text.getNSelections() == 0,
                         "the caret at the start")
                self.assertEqual(self.caret_stops(text, "ctrl+Right", len(value)),
                                 [end for _, end in by_start])
                self.assertEqual(self.caret_stops(text, "ctrl+Left", 0),
                                 [start for start, _ in reversed(by_start)])

    def test_16_a_listener_hears_the_keysyms_gtk_gives_for_letters_beyond_latin_1(self):
        name, listener = self.empty_name_field_and_a_key_listener()
        self.addCleanup(self.x_client, "setxkbmap", "us")
        # The keyboard's layout, the key, what it types and its keysym as X
        # and GTK report it: the legacy one, where the script has one.
        cases = [
            ("ru", "Cyrillic_zhe", "ж", 0x6d6),
            ("gr", "Greek_alpha", "α", 0x7e1),
        ]
        typed = ""
        for layout, key, character, keysym in cases:
            with self.subTest(character=character):
                self.x_client("setxkbmap", layout)
                del listener.heard[:]
                self.keys(key)
                typed += character
                wait_for(lambda: name.queryText().getText(0, -1) == typed,
                         "the name field to read " + typed)
                wait_for(lambda: len(listener.heard) == 2, "the listener to hear " + key)
                self.assertEqual(listener.heard, [(True, keysym, character),
                                                  (False, keysym, character)])

    def test_14_idle_with_the_bridge_connected_uses_no_cpu(self):
        # Settled: nothing is asked of the window while it is measured, and
        # the frames and events of the last edit are done (half a second
        # without a tick), however long the machine took over them.
        pump()
        settled = cpu_ns(self.program.pid)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            time.sleep(0.5)
            now = cpu_ns(self.program.pid)
            if now == settled:
                break
            settled = now
        before = cpu_ns(self.program.pid)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            time.sleep(0.5)
        used = cpu_ns(self.program.pid) - before
        self.assertLess(used, 10_000_000, "a clock tick or more in 3 s of idle: %d ns" % used)

    def test_13_with_the_registry_stopped_typing_costs_one_wait_and_no_key_comes_late(self):
        name, listener = self.empty_name_field_and_a_key_listener()
        registry = registry_pid()
        os.kill(registry, signal.SIGSTOP)
        stopped = [True]

        def resume():
            if stopped:
                os.kill(registry, signal.SIGCONT)
                stopped.clear()

        self.addCleanup(resume)
        sent = time.monotonic()
        self.keys(*"abcdefgh")
        wait_for(lambda: name.queryText().getText(0, -1) == "abcdefgh",
                 "the eight keys in the name field")
        took = time.monotonic() - sent
        sys.stderr.write("eight keys with the registry stopped: %.2f s\n" % took)
        resume()
        # The press that was on its way when the wait gave up reaches the
        # listener once the registry runs again; no key after it does.
        self.assertIn(self.hear_shift(listener), ([], [(True, ord("a"), "a")]))
        # Eight keys typed 40 ms apart, and one wait of half a second.
        self.assertLess(took, 1.5)

    def test_99_sigterm_with_the_bridge_connected_ends_the_program(self):
        # The bridge's thread must not take the signal that the UI thread's
        # wait for events has to see.
        self.program.terminate()
        self.assertEqual(self.program.wait(WAIT), 0)


class SettingsThatAreNotUtf8(Session):
    # Latin-1 in the name, ending in a sequence cut short; a stray byte in the player.
    CONFIG = b"name:K\xfcche\xe2\x82\nplayer:pipe\xffwire\n"

    def test_the_tree_reads_each_bad_byte_as_a_replacement_character_and_keeps_the_bytes(self):
        seen = [(c.getRoleName(), c.name) for c in self.frame]
        self.assertIn(("combo box", "pipe\ufffdwire"), seen)
        name = self.frame[1].queryText()
        self.assertEqual(name.getText(0, -1), "K\ufffdche\ufffd\ufffd")
        self.assertEqual(name.characterCount, 7)
        self.assertEqual(name.getTextAtOffset(6, pyatspi.TEXT_BOUNDARY_CHAR), ("\ufffd", 6, 7))
        player = self.widget("combo box", "pipe\ufffdwire").queryText()
        self.assertEqual(player.getText(0, -1), "pipe\ufffdwire")
        self.assertIsNone(self.program.poll(), "the program still runs")
        # Start saves the player's bytes as they came. The name field has the
        # focus from the start, and a field being edited holds its text cleaned.
        self.widget("push button", "Start").queryAction().doAction(0)
        wait_for(self.client_pid, "the client to start")
        with open(self.record, "rb") as f:
            args = f.read().split(b"\n")[1:-1]
        self.assertEqual(args[:2], [b"--hostID", "K\ufffdche\ufffd\ufffd".encode()])
        with open(self.config, "rb") as f:
            saved = f.read().split(b"\n")
        self.assertIn(b"player:pipe\xffwire", saved)
        wait_for(lambda: self.status().name == "Running", "the status to read Running")
        self.assertIsNone(self.program.poll(), "the program still runs")


class Closing(Session):
    def test_closing_the_window_with_a_key_listener_attached_ends_the_program(self):
        self.activate()
        listener = self.listen_to_keys()
        # Keys on their way through the bridge while the window goes.
        self.x_client("xdotool", "key", "--delay", "0", *"abcdefgh")
        self.x_client("wmctrl", "-i", "-c", self.window_id())
        self.assertEqual(self.program.wait(WAIT), 0)
        self.log.seek(0)
        self.assertNotIn("Sanitizer", self.log.read())
        self.assertTrue(listener.heard, "the listener heard keys")


class ControlPortSession(Session):
    """What the server says of the running client, read and set as a screen
    reader does: a fake control port on 127.0.0.1:1705 in MODE, which lists
    the client as connected. Run in a network of its own (CMakeLists.txt)."""

    CONFIG = b"name:kitchen\nuri:tcp://127.0.0.1:1704\n"
    MODE = "connected"
    LANGUAGE_ENV = {}

    @classmethod
    def setUpClass(cls):
        # The client lists pipewire-alsa's device; no sound server runs in
        # this runtime directory of the test's own.
        cls.ENV = dict(cls.LANGUAGE_ENV, FAKE_SNAPCLIENT_DEVICES="null pipewire",
                       XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="vantomel-runtime-"),
                       PULSE_SERVER="")
        cls.control = tempfile.mktemp(prefix="vantomel-control-")
        cls.fake = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "support",
                                              "fake_control_server.py"),
             cls.MODE, "1705", cls.control, "kitchen"])
        cls.addClassCleanup(cls.fake.wait, WAIT)
        cls.addClassCleanup(cls.fake.kill)
        wait_for(lambda: os.path.exists(cls.control), "the fake control port to listen")
        super().setUpClass()

    def requests(self):
        with open(self.control) as f:
            return f.read()

    def by_name(self, role, name):
        return wait_for(lambda: next((c for c in self.frame
                                      if c.getRoleName() == role and c.name == name), None),
                        "a %s named %r" % (role, name))

    def start_client(self, start="Start"):
        """Starts the client once the window has read the devices: the
        Start that follows that read chooses from them."""
        def listed():
            try:
                with open(self.record + ".lists") as f:
                    pid = int(f.readline())
            except (OSError, ValueError):
                return False
            return not os.path.exists("/proc/%d" % pid)
        wait_for(listed, "the devices to be read")
        self.widget("push button", start).queryAction().doAction(0)


class ServerStatus(ControlPortSession):
    def test_the_connection_line_the_volume_and_mute_read_and_set(self):
        self.start_client()
        self.by_name("label", "Connected to 127.0.0.1")
        self.by_name("label", "Plays on pipewire (no sound server)")
        volume = self.by_name("slider", "Volume")
        value = volume.queryValue()
        self.assertEqual((value.minimumValue, value.maximumValue, value.currentValue),
                         (0, 100, 40))
        self.by_name("label", "40 %")
        mute = self.by_name("check box", "Mute")
        self.assertEqual(role_name_checked(mute), ("check box", "Mute", False))

        heard = []
        pyatspi.Registry.registerEventListener(heard.append, "object:state-changed:checked")
        self.addCleanup(pyatspi.Registry.deregisterEventListener, heard.append,
                        "object:state-changed:checked")
        mute.queryAction().doAction(0)
        wait_for(lambda: any(e.source == mute and e.detail1 == 1 for e in heard),
                 "Mute to be told checked")
        self.assertEqual(role_name_checked(mute), ("check box", "Mute", True))
        wait_for(lambda: '"muted":true' in self.requests(), "the server to be asked to mute")

        value.currentValue = 55
        wait_for(lambda: value.currentValue == 55, "the slider to read 55")
        self.by_name("label", "55 %")
        wait_for(lambda: '"percent":55' in self.requests(), "the server to be asked for 55 %")


class PlayerSession(ControlPortSession):
    """The fake control port's player: three tracks, the first one playing,
    which Previous and Next move through."""

    MODE = "player"
    NEXT = {"id": "default", "command": "next"}
    PREVIOUS = {"id": "default", "command": "previous"}
    PAUSE = {"id": "default", "command": "pause"}
    PLAY = {"id": "default", "command": "play"}

    def controls(self):
        """The params of each Stream.Control the server got, in order."""
        sent = []
        for line in self.requests().splitlines():
            message = line.split(" ", 1)[1]
            if message.startswith("{"):
                request = json.loads(message)
                if request.get("method") == "Stream.Control":
                    sent.append(request["params"])
        return sent

    def playing_row(self, playing, volume):
        """The roles and names from the Playing row's label to the Volume row's."""
        seen = [(c.getRoleName(), c.name) for c in self.frame]
        return seen[seen.index(("label", playing)):seen.index(("label", volume))]

    def press(self, name, command):
        """Clicks a player's button as a screen reader does, and waits for
        the server to have its command."""
        before = len(self.controls())
        self.widget("push button", name).queryAction().doAction(0)
        wait_for(lambda: len(self.controls()) > before, "the server to get %r" % command)
        self.assertEqual(self.controls()[before:], [command])

    def enabled(self, name):
        return "enabled" in self.states(self.widget("push button", name))

    def connect_the_player(self, start="Start", next_="Next", cover="Cover"):
        if self.client_pid() is None:
            self.start_client(start)
        self.by_name("push button", next_)
        # The cover comes once decoded, off the window's thread.
        self.by_name("image", cover)


class PlayerButtons(PlayerSession):
    TRACKS = ["So What \u2013 Miles Davis", "Blue in Green \u2013 Bill Evans",
              "Naima \u2013 John Coltrane"]

    def shown_track(self):
        return next(i for i, track in enumerate(self.TRACKS)
                    if any(c.name == track for c in self.frame))

    def back_to_the_first_track_playing(self):
        """Whatever the tests before left: the first track, playing."""
        if any(c.getRoleName() == "push button" and c.name == "Play" for c in self.frame):
            self.press("Play", self.PLAY)
            self.by_name("push button", "Pause")
        while self.enabled("Previous"):
            track = self.TRACKS[self.shown_track() - 1]
            self.press("Previous", self.PREVIOUS)
            self.by_name("label", track)
        wait_for(lambda: not self.enabled("Previous"), "Previous to be disabled")

    def test_1_the_buttons_click_through_their_action_and_follow_what_the_server_tells(self):
        self.connect_the_player()
        self.assertEqual(self.playing_row("Playing", "Volume"), [
            ("label", "Playing"), ("image", "Cover"),
            ("push button", "Previous"), ("push button", "Pause"),
            ("push button", "Next"), ("label", "So What \u2013 Miles Davis"),
        ])
        # The first track: nothing before it.
        self.assertEqual(self.states(self.widget("push button", "Previous")) &
                         {"enabled", "sensitive", "focusable"}, set())
        for name in ("Pause", "Next"):
            button = self.widget("push button", name)
            self.assertTrue({"enabled", "sensitive", "focusable"} <= self.states(button), name)
            self.assertEqual(button.description, "Playing", "the row's label describes it")
        for name in ("Previous", "Pause", "Next"):
            action = self.widget("push button", name).queryAction()
            self.assertEqual((action.nActions, action.getName(0)), (1, "click"), name)

        # A click on the disabled Previous is not taken: the server's first
        # command is the Next clicked after it.
        self.widget("push button", "Previous").queryAction().doAction(0)
        self.press("Next", self.NEXT)
        self.by_name("label", "Blue in Green \u2013 Bill Evans")
        wait_for(lambda: self.enabled("Previous"), "Previous to be enabled")
        self.assertTrue({"enabled", "sensitive", "focusable"} <=
                        self.states(self.widget("push button", "Previous")))
        self.assertEqual(self.playing_row("Playing", "Volume"), [
            ("label", "Playing"), ("image", "Cover"),
            ("push button", "Previous"), ("push button", "Pause"),
            ("push button", "Next"), ("label", "Blue in Green \u2013 Bill Evans"),
        ])

        # The middle button says what a click does: paused, it plays.
        self.press("Pause", self.PAUSE)
        self.by_name("push button", "Play")
        wait_for(lambda: ("push button", "Pause") not in [(c.getRoleName(), c.name)
                                                          for c in self.frame],
                 "Pause to be gone")
        self.assertEqual(self.playing_row("Playing", "Volume"), [
            ("label", "Playing"), ("image", "Cover"),
            ("push button", "Previous"), ("push button", "Play"),
            ("push button", "Next"), ("label", "Blue in Green \u2013 Bill Evans"),
        ])
        self.press("Play", self.PLAY)
        self.by_name("push button", "Pause")
        wait_for(lambda: ("push button", "Play") not in [(c.getRoleName(), c.name)
                                                         for c in self.frame],
                 "Play to be gone")

        # Back on the first track, Previous is disabled again.
        self.press("Previous", self.PREVIOUS)
        self.by_name("label", "So What \u2013 Miles Davis")
        wait_for(lambda: not self.enabled("Previous"), "Previous to be disabled")
        self.assertEqual(self.states(self.widget("push button", "Previous")) &
                         {"enabled", "sensitive", "focusable"}, set())
        self.assertEqual(self.controls(), [self.NEXT, self.PAUSE, self.PLAY, self.PREVIOUS])

    def test_2_tab_passes_the_disabled_previous_by_and_enter_clicks_next(self):
        self.connect_the_player()
        self.back_to_the_first_track_playing()
        self.activate()
        heard = self.focus_events()
        self.focus(self.widget("push button", "Start"))
        wait_for(lambda: heard[-1:] == [("push button", "Start")], "the focus event of Start")
        del heard[:]

        def step(key, count):
            for _ in range(count):
                told = len(heard)
                self.keys(key)
                wait_for(lambda: len(heard) > told, "%s to move the focus on from %r" %
                         (key, heard[-1:] or "Start"))

        # Plain Tab ends in the name field, where it types a space.
        step("Tab", 7)
        self.assertEqual(heard, [
            ("check box", "Start at login"), ("combo box", "default"), ("push button", "Pause"),
            ("push button", "Next"), ("slider", "Volume"), ("check box", "Mute"),
            ("entry", "My name"),
        ])
        step("shift+Tab", 3)
        self.assertEqual(heard[7:], [("check box", "Mute"), ("slider", "Volume"),
                                     ("push button", "Next")])
        self.assertIn("focused", self.states(self.widget("push button", "Next")))

        before = len(self.controls())
        self.keys("Return")
        wait_for(lambda: len(self.controls()) > before, "Enter to send a command")
        self.assertEqual(self.controls()[before:], [self.NEXT])
        self.by_name("label", "Blue in Green \u2013 Bill Evans")
        wait_for(lambda: self.enabled("Previous"), "Previous to be enabled")
        self.assertIn("focused", self.states(self.widget("push button", "Next")),
                      "the focus stays on Next")
        # Enabled, Previous takes its turn.
        step("shift+Tab", 2)
        self.assertEqual(heard[10:], [("push button", "Pause"), ("push button", "Previous")])


class PlayerButtonsInHebrew(PlayerSession):
    """The Playing row mirrored, its buttons in a media player's order."""

    LANGUAGE_ENV = {"LANGUAGE": "he", "LANG": "he_IL.UTF-8"}

    def extents(self, role, name):
        box = self.widget(role, name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def test_previous_play_or_pause_and_next_read_left_to_right_in_the_mirrored_row(self):
        self.connect_the_player("התחלה", "הבא", "עטיפה")
        # Read right to left, as drawn.
        self.assertEqual(self.playing_row("מתנגן כעת", "עצמת שמע"), [
            ("label", "מתנגן כעת"), ("image", "עטיפה"),
            ("push button", "הבא"), ("push button", "השהה"),
            ("push button", "הקודם"), ("label", "So What \u2013 Miles Davis"),
        ])
        self.assertEqual(self.states(self.widget("push button", "הקודם")) &
                         {"enabled", "sensitive", "focusable"}, set())
        previous = self.extents("push button", "הקודם")
        pause = self.extents("push button", "השהה")
        next_ = self.extents("push button", "הבא")
        playing = self.extents("label", "מתנגן כעת")
        title = self.extents("label", "So What \u2013 Miles Davis")
        self.assertLessEqual(previous[0] + previous[2], pause[0])
        self.assertLessEqual(pause[0] + pause[2], next_[0])
        self.assertEqual({previous[1], pause[1], next_[1]}, {pause[1]}, "one row")
        cover = self.extents("image", "עטיפה")
        self.assertEqual(cover[2:], (64, 64))
        self.assertLess(next_[0] + next_[2], cover[0], "the cover right of the buttons")
        self.assertLess(cover[0] + cover[2], playing[0], "the row's label on the right")
        self.assertLess(title[0] + title[2], previous[0], "the title on the left")

        self.press("השהה", self.PAUSE)
        self.by_name("push button", "נגן")
        self.assertEqual(self.extents("push button", "נגן"), pause, "where Pause was")
        self.press("הבא", self.NEXT)
        self.by_name("label", "Blue in Green \u2013 Bill Evans")
        wait_for(lambda: self.enabled("הקודם"), "Previous to be enabled")
        self.assertEqual(self.extents("push button", "הקודם"), previous)
        self.assertEqual(self.extents("push button", "הבא"), next_)


class InTheUsersLanguage(Session):
    """The window in the desktop's language, as a screen reader reads it:
    the names translated, and a Start that starts, saves and logs as in C.
    LANGUAGE and LANG as a German, French, Japanese or Hebrew desktop sets
    them (the locales made by scripts/install-deps test)."""

    LANGUAGE, LANG = "C", "C"
    NAMES = None  # the tree's roles and names, in reading order
    CONFIG = b"name:kitchen\nuri:tcp://studio:1704\nlatency:250\nplayer:alsa\n"

    @classmethod
    def setUpClass(cls):
        cls.ENV = {"LANGUAGE": cls.LANGUAGE, "LANG": cls.LANG}
        super().setUpClass()

    def test_the_names_are_the_languages_and_a_start_is_the_c_locales(self):
        if self.NAMES is None:
            self.skipTest("the base class")
        self.assertEqual([(c.getRoleName(), c.name) for c in self.frame], self.NAMES)
        start = [c for c in self.frame if c.getRoleName() == "push button"][1]
        start.queryAction().doAction(0)
        wait_for(lambda: self.client_starts() == 1, "the client to start")
        with open(self.record) as f:
            self.assertEqual(f.read().split("\n")[1:], [
                "--hostID", "kitchen", "--latency", "250", "-s", "pipe", "--logsink", "null",
                "tcp://studio:1704", ""])
        with open(self.config, "rb") as f:
            self.assertEqual(f.read(), self.CONFIG)
        self.log.flush()
        with open(self.log.name) as f:
            lines = [line[20:] for line in f.read().splitlines()
                     if "server status:" not in line and "servers menu" not in line]
        self.assertEqual(lines, [
            "Starting",
            FAKE_CLIENT_DIR + "/snapclient [--hostID kitchen --latency 0 -s pipe --logsink null "
            "tcp://studio:1704]".replace("--latency 0", "--latency 250"),
        ])


def names(my_name, server_uri, servers, latency, ms, player, stopped, stop, start, at_login):
    return [
        ("label", my_name), ("entry", my_name),
        ("label", server_uri), ("combo box", "tcp"), ("label", "://"),
        ("entry", server_uri), ("label", ":"), ("entry", server_uri),
        ("combo box", servers), ("label", latency), ("slider", latency), ("label", ms),
        ("label", player), ("combo box", "alsa"),
        ("label", stopped), ("push button", stop), ("push button", start),
        ("check box", at_login),
    ]


class InGerman(InTheUsersLanguage):
    LANGUAGE, LANG = "de", "de_DE.UTF-8"
    NAMES = names("Mein Name", "Serveradresse", "Server im Netzwerk", "Latenz", "250 ms",
                  "Wiedergabe", "Gestoppt", "Stopp", "Starten", "Bei der Anmeldung starten")


class InFrench(InTheUsersLanguage):
    LANGUAGE, LANG = "fr", "fr_FR.UTF-8"
    NAMES = names("Mon nom", "URI du serveur", "Serveurs sur le réseau", "Latence", "250 ms",
                  "Lecteur", "Arrêté", "Arrêter", "Démarrer",
                  "Démarrer à l’ouverture de session")


class InJapanese(InTheUsersLanguage):
    LANGUAGE, LANG = "ja", "ja_JP.UTF-8"
    NAMES = names("自分の名前", "サーバー URI", "ネットワーク上のサーバー", "遅延", "250 ms",
                  "プレーヤー", "停止中", "停止", "開始", "ログイン時に開始")


class InHebrew(InTheUsersLanguage):
    LANGUAGE, LANG = "he", "he_IL.UTF-8"
    NAMES = names("השם שלי", "כתובת URI של השרת", "שרתים ברשת", "השהיה", "250 אלפיות שנייה",
                  "נגן", "נעצר", "עצירה", "התחלה", "הפעלה עם הכניסה למערכת")

    def test_the_extents_are_mirrored_as_drawn(self):
        start = self.widget("push button", "התחלה").queryComponent().getExtents(
            pyatspi.WINDOW_COORDS)
        stop = self.widget("push button", "עצירה").queryComponent().getExtents(
            pyatspi.WINDOW_COORDS)
        status = self.widget("label", "נעצר").queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        self.assertLess(start.x + start.width, stop.x)
        self.assertGreater(status.x, 300)


class BusRestart(Session):
    def test_after_the_bus_and_the_registry_start_again_a_new_listener_gets_keys(self):
        self.activate()
        launcher = owner_pid(Gio.bus_get_sync(Gio.BusType.SESSION, None), "org.a11y.Bus")
        with open("/proc/%d/task/%d/children" % (launcher, launcher)) as f:
            bus = [int(pid) for pid in f.read().split()]
        stack = [registry_pid(), launcher] + bus
        for pid in stack:
            os.kill(pid, signal.SIGTERM)
        wait_for(lambda: all(gone(pid) for pid in stack), "the accessibility bus to be gone")
        # A screen reader started afresh starts the bus again, and the
        # registry with it.
        here = os.path.dirname(os.path.abspath(__file__))
        reader = subprocess.Popen(
            [sys.executable, "-W", "ignore::DeprecationWarning",
             os.path.join(here, "screen_reader_listener.py"), str(self.program.pid)],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(reader.wait, WAIT)
        self.addCleanup(reader.stdout.close)
        self.addCleanup(reader.terminate)
        said = []
        threading.Thread(target=lambda: said.extend(reader.stdout), daemon=True).start()
        wait_for(lambda: "listening\n" in said or reader.poll() is not None,
                 "the new screen reader to listen")
        self.assertIn("listening\n", said)
        # Shift until the listener hears one: the window hears of it from the
        # registry's signal, which a key typed at once may overtake.
        deadline = time.monotonic() + WAIT
        while True:
            self.keys("shift")
            try:
                wait_for(lambda: "released Shift_L\n" in said, "the new listener to hear Shift",
                         timeout=1)
                break
            except AssertionError:
                if time.monotonic() > deadline:
                    raise


if __name__ == "__main__":
    # A run is seconds long: one that passes a minute is stuck somewhere,
    # and says where each minute, before ctest's time runs out unheard.
    faulthandler.dump_traceback_later(60, repeat=True)
    unittest.main(verbosity=2)
