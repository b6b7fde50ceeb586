#!/usr/bin/python3
"""The window as a screen reader meets it: through the accessibility bus (AT-SPI), on an X server
of its own (Xvfb) and a private session bus, against the simulated module.

It finds every field and list by its name, and nothing unnamed, presses each web link and sees its
address handed to the system (a stand-in for xdg-open), presses OPEN and reads the model, the Node
ID and the status, presses SET and sees the write reach the module, and hears the status and the
lamp change when the module goes away.

    screen_reader_test.py WINDOW_PROGRAM SIMULATOR_PROGRAM

Exit status 0 when every check holds, 1 when one fails, 77 (a skip) when the accessibility bus
cannot be had here; under CI that is a failure too.
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
# Bounds for things that arrive much sooner; generous for a loaded machine.
START_BOUND = 60.0
EVENT_BOUND = 30.0

SAMPLE_BLOCK = "050305060603020300A1B2C31234"  # node id 1234, net id 00A1B2C3
WRITE_FRAME_START = "AAFA03"


def cannot_run(reason):
    if os.environ.get("CI"):
        print(f"FAILED: the accessibility test must run in CI, but {reason}", flush=True)
        sys.exit(1)
    print(f"SKIPPED: {reason}", flush=True)
    sys.exit(SKIP)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def start_x_server(screen="1024x768x24", xvfb=None):
    """Xvfb (found on the path unless named) on a display it picks itself, its screen of the given
    size; returns the process and the display name."""
    xvfb = xvfb or shutil.which("Xvfb")
    if not xvfb:
        cannot_run("Xvfb is missing (Debian package xvfb)")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        [xvfb, "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            byte = pipe.read(1)
            if not byte:
                break
            number += byte
    if not number.strip():
        server.kill()
        cannot_run("Xvfb did not start")
    return server, ":" + number.decode().strip()


class Simulator:
    """pelliwend-sim linked as COM1, with every line it prints kept."""

    def __init__(self, program, env):
        self.process = subprocess.Popen(
            [program, "--no-pace", "--link", "COM1", "--model", "PW868", "--module-version", "2.1",
             "--block", SAMPLE_BLOCK],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
        self.device = self.process.stdout.readline().strip()
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.strip())

    def received(self):
        with self.lock:
            return [line[3:].replace(" ", "").upper() for line in self.lines if line.startswith("<- ")]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class Browser:
    """A stand-in for xdg-open, first on the program's PATH, that keeps each address it is given
    instead of starting a browser."""

    def __init__(self, folder):
        self.folder = tempfile.mkdtemp(prefix="browser-", dir=folder)
        self.log = os.path.join(self.folder, "opened")
        program = os.path.join(self.folder, "xdg-open")
        with open(program, "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> {shlex.quote(self.log)}\n")
        os.chmod(program, 0o755)

    def path(self, path):
        return self.folder + os.pathsep + path

    def opened(self):
        try:
            with open(self.log) as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []


class Reader:
    """The screen reader's side: the window's accessible tree, its actions and its events."""

    def __init__(self, pyatspi, gi_main_context):
        self.pyatspi = pyatspi
        self.context = gi_main_context
        self.name_changes = []  # (role, name) of each object whose name changed, as it then was
        pyatspi.Registry.registerEventListener(self._on_name_change,
                                               "object:property-change:accessible-name")

    def _on_name_change(self, event):
        try:
            self.name_changes.append((event.source.getRoleName(), event.source.name))
        except Exception:  # the object may be gone already
            pass

    def pump(self):
        while self.context.pending():
            self.context.iteration(False)

    def wait_for(self, what, condition, bound=EVENT_BOUND):
        """Waits until condition() holds, handling the bus's events meanwhile."""
        end = time.monotonic() + bound
        while True:
            self.pump()
            try:
                if condition():
                    return
            except Exception:
                pass  # an object that is being made or freed; asked again
            if time.monotonic() > end:
                raise Failure(f"{what}: not within {bound:.0f} s")
            time.sleep(0.02)

    def application(self, name):
        found = []

        def present():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == name:
                    found.append(app)
                    return True
            return False

        self.wait_for(f"the application {name} on the accessibility bus", present, START_BOUND)
        return found[0]

    def controls(self, root):
        """Every object below root, without the items inside the lists."""
        result = []
        pending = [root]
        while pending:
            node = pending.pop()
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is None:
                    continue
                result.append(child)
                if child.getRoleName() not in ("list", "combo box"):
                    pending.append(child)
        return result

    def find(self, root, role, name):
        matches = [c for c in self.controls(root) if c.getRoleName() == role and c.name == name]
        check(len(matches) == 1, f"one {role} named {name!r}, found {len(matches)}")
        return matches[0]

    @staticmethod
    def text(control):
        reading = control.queryText()
        return reading.getText(0, reading.characterCount)

    @staticmethod
    def press(control):
        action = control.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check("Press" in names, f"{control.name!r} can be pressed (its actions: {names})")
        action.doAction(names.index("Press"))


def run(window_program, sim_program, script=__file__):
    """Sets up the X server and the folders, then runs the checks of script (this one, or another
    that takes its pieces) inside a session bus of their own (dbus-run-session), which the window,
    the accessibility bus it starts and the reader share, and which nothing else on the machine
    sees."""
    runner = shutil.which("dbus-run-session")
    if not runner:
        cannot_run("dbus-run-session is missing (Debian package dbus-daemon)")
    home = tempfile.mkdtemp(prefix="pelliwend-a11y-")
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    server, display = start_x_server()
    # Given to the session bus too, so that the accessibility bus it starts for the window takes
    # its socket in this run's own folder, on this run's own display.
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=home, XDG_RUNTIME_DIR=runtime,
               QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    try:
        return subprocess.run([runner, "--", sys.executable, os.path.abspath(script), "--inside",
                               window_program, sim_program], env=env).returncode
    finally:
        server.terminate()
        server.wait(10)
        shutil.rmtree(home, ignore_errors=True)


def connect_reader():
    """The reader on this session's accessibility bus; a skip where it cannot be had."""
    try:
        from gi.repository import GLib
        import pyatspi
    except Exception as error:  # ImportError, or a bus that cannot be reached
        cannot_run(f"the AT-SPI client cannot start ({error}; Debian package python3-pyatspi)")
    try:
        pyatspi.Registry.getDesktop(0).childCount
    except Exception as error:
        cannot_run(f"the AT-SPI registry does not answer ({error}; Debian package at-spi2-core)")
    return Reader(pyatspi, GLib.MainContext.default())


def program_env(env):
    """The environment for the program under test."""
    env = dict(env)
    if "ASAN_OPTIONS" in env:
        # A checked build: the X keyboard library copies atom names with strndup() from
        # buffers that end without a NUL, which strict string checks take for an overflow.
        env["ASAN_OPTIONS"] += ":strict_string_checks=0"
    return env


def window_of(reader, application, button):
    """The application's window once its push button of that name is there."""
    app = reader.application(application)
    frame = None

    def has_window():
        nonlocal frame
        frame = app.getChildAtIndex(0)
        return frame is not None and reader.find(frame, "push button", button) is not None

    reader.wait_for("the window's controls", has_window, START_BOUND)
    return app, frame


def run_inside(window_program, sim_program):
    env = dict(os.environ)
    browser = Browser(env["XDG_RUNTIME_DIR"])  # the run's own folder, removed with it
    sim = window = None
    try:
        reader = connect_reader()

        sim = Simulator(sim_program, env)
        check(sim.device.startswith("/dev/"), f"the simulator started (it printed {sim.device!r})")
        window_env = dict(program_env(env), PATH=browser.path(env.get("PATH", os.defpath)))
        window = subprocess.Popen([window_program], env=window_env)
        app, frame = window_of(reader, "Pelliwend", "OPEN")

        # Every field and list by the name of its label.
        for role, name in [("text", "Model"), ("text", "Version"), ("text", "Net ID"),
                           ("text", "Node ID"), ("check box", "Auto add 1"),
                           ("combo box", "Baud rate"), ("combo box", "Parity"),
                           ("combo box", "Data bits"), ("combo box", "Stop bits"),
                           ("combo box", "Band"), ("combo box", "Channel"),
                           ("combo box", "Data rate"), ("combo box", "Power"),
                           ("text", "Frequency"), ("push button", "SET"),
                           ("push button", "READ"), ("push button", "DEFAULT"),
                           ("push button", "HELP"), ("status bar", "Status")]:
            reader.find(frame, role, name)
        # Nothing a screen reader lands on is unnamed; the lamp's rim, a decoration, is not there.
        unnamed = [c.getRoleName() for c in reader.controls(frame) if not c.name.strip()]
        check(not unnamed, f"every object of the window has a name; unnamed: {unnamed}")
        logos = [c for c in reader.controls(frame)
                 if c.getRoleName() == "image" and c.name.endswith(" logo")]
        check(len(logos) == 1, f"the maker's logo is named as such: {[c.name for c in logos]}")
        reader.find(frame, "panel", "Connection")

        # The web links: each a link named by its text and described by its address, which its
        # press hands to the system as a click does. They are the maker's own, so found by role.
        links = [c for c in reader.controls(frame) if c.getRoleName() == "link"]
        check(len(links) == 2, f"the two web links: {[(c.name, c.description) for c in links]}")
        expected = []
        for link in links:
            # A bare host name is opened with its scheme.
            check(link.description in (link.name, "http://" + link.name),
                  f"the link {link.name!r} is described by its address: {link.description!r}")
            reader.press(reader.find(frame, "link", link.name))
            expected.append(link.description)
            reader.wait_for(f"the address of {link.name!r} handed to the system",
                            lambda: len(browser.opened()) == len(expected))
        check(browser.opened() == expected, f"the addresses opened: {browser.opened()}")
        port = reader.find(frame, "combo box", "Port")
        check(sim.device in port.description,
              f"the port list's description names the device it opens: {port.description!r}")
        check(reader.text(reader.find(frame, "combo box", "Baud rate")) == "9600",
              "a list reads its current item")
        lamp = reader.find(frame, "image", "Port closed")
        status_bar = reader.find(frame, "status bar", "Status")
        status = status_bar.getChildAtIndex(0)
        check(status.name == "Device Not Found !", f"the status at start: {status.name!r}")

        # OPEN: the module is identified and its block read into the panel.
        reader.press(reader.find(frame, "push button", "OPEN"))
        reader.wait_for("the status \"Device Found!\"", lambda: status.name == "Device Found!")
        node_id = reader.find(frame, "text", "Node ID")
        reader.wait_for("the Node ID read from the module", lambda: reader.text(node_id) == "1234")
        check(reader.text(reader.find(frame, "text", "Model")) == "PW868", "the model is read")
        check(reader.text(reader.find(frame, "combo box", "Channel")) == "05", "the channel is read")
        check(lamp.name == "Module found", f"the lamp's name after OPEN: {lamp.name!r}")
        reader.wait_for("the new status announced",
                        lambda: ("label", "Device Found!") in reader.name_changes)

        # SET: the panel's block reaches the module, and the message dialog, an alert, reads out
        # its text with the new node id.
        reader.press(reader.find(frame, "push button", "SET"))
        dialogs = []

        def message_shown():
            dialogs[:] = [c for c in (app.getChildAtIndex(i) for i in range(app.childCount))
                          if c is not None and c.getRoleName() == "alert"]
            return (len(dialogs) == 1 and
                    any(label.name == "Successfully set! Node ID now 1235."
                        for label in reader.controls(dialogs[0]) if label.getRoleName() == "label"))

        reader.wait_for("the dialog \"Successfully set!\"", message_shown)
        check(dialogs[0].name == "PW868", f"the dialog is named by the model: {dialogs[0].name!r}")
        # The simulator logs each frame before it answers; its log may reach us a moment later.
        def writes():
            return [f for f in sim.received() if f.startswith(WRITE_FRAME_START)]

        reader.wait_for("the write in the simulator's log", lambda: writes())
        check(writes() == [WRITE_FRAME_START + SAMPLE_BLOCK], f"the module received {writes()}")
        reader.press(reader.find(dialogs[0], "push button", "OK"))
        reader.wait_for("the dialog closed", lambda: not message_shown())
        check(reader.text(node_id) == "1235", "AUTO ADD 1 stepped the Node ID on")

        # The module goes away: the status and the lamp say so, and both are announced.
        reader.name_changes.clear()
        sim.stop()
        reader.wait_for("the lamp's name \"Port closed\"", lambda: lamp.name == "Port closed")
        check(status.name == "Device Not Found!", f"the status once the module is gone: {status.name!r}")
        reader.wait_for("the lamp's new name announced",
                        lambda: ("image", "Port closed") in reader.name_changes)
        check(("label", "Device Not Found!") in reader.name_changes, "the new status was announced")
        print("1 passed, 0 failed", flush=True)
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        return 1
    finally:
        if window and window.poll() is None:
            window.terminate()
            try:
                window.wait(10)
            except subprocess.TimeoutExpired:
                window.kill()
        if sim:
            sim.stop()


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--inside":
        sys.exit(run_inside(sys.argv[2], sys.argv[3]))
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(run(sys.argv[1], sys.argv[2]))
