"""The real screen reader, as a blind user has it: Orca under a window manager (openbox) on an X
server of the test's own (Xvfb), on a private session bus with its accessibility bus, speaking
through speech-dispatcher's dummy module, keys typed through xdotool. What Orca says is read from
its debug log, where every "SPEECH OUTPUT" line is what a user hears.

Orca runs once for each user: it refuses to start while another Orca of the same user runs (it
looks with pgrep). The session waits for that one to end rather than replace it, which would end
every Orca of the user.

    orca_session.run(SCRIPT, ARGUMENTS...) in the test's main; SCRIPT --inside ARGUMENTS... then
    runs inside the session, where start_orca() gives the reader.
"""

import fcntl
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # no compiled copy of the shared module in the source tree
from screen_reader_test import cannot_run, Failure, check, start_x_server  # noqa: E402

# Bounds for things that come much sooner; generous for a loaded machine.
START_BOUND = 60.0
SPEECH_BOUND = 20.0
# Another user's Orca (another test run on this machine) is waited for this long at most.
OTHER_ORCA_BOUND = 600.0
LOCK_FILE = os.path.join(tempfile.gettempdir(), "pelliwend-orca.lock")

SPEECH_LINE = re.compile(r"SPEECH OUTPUT: '(.*)' ?\{'established")
FOCUS_LINE = re.compile(r"EVENT MANAGER: locusOfFocus: \[([^|\]]*)\| ?([^\]]*)\]")
# The screen, as a user has it; big enough for both windows at their own size.
SCREEN = "1280x1024x24"


def tools():
    """The programs the session needs, or a skip naming the missing one and its package."""
    needed = {"Xvfb": "xvfb", "openbox": "openbox", "xdotool": "xdotool", "orca": "orca",
              "dbus-run-session": "dbus-daemon", "speech-dispatcher": "speech-dispatcher"}
    found = {}
    for program, package in needed.items():
        path = shutil.which(program)
        if not path:
            cannot_run(f"{program} is missing (Debian package {package})")
        found[program] = path
    modules = "/usr/lib/speech-dispatcher-modules/sd_dummy"
    if not os.path.exists(modules):
        cannot_run("speech-dispatcher's dummy module is missing (Debian package speech-dispatcher)")
    return found


def run(script, *arguments):
    """Sets up the X server and the folders, then runs script --inside arguments in a session bus
    of its own, which the program, its accessibility bus and Orca share and nothing else on the
    machine sees."""
    found = tools()
    home = tempfile.mkdtemp(prefix="pelliwend-orca-")
    runtime = os.path.join(home, "runtime")
    config = os.path.join(home, "config")
    os.mkdir(runtime, 0o700)
    os.makedirs(os.path.join(config, "speech-dispatcher"))
    # Speech goes to the dummy module: without a configuration of the session's own that names
    # it, Orca waits on speech that never comes and the keys go nowhere. Its sound goes through
    # libao's null driver: without a sound server (CI has none) the module would not start, and
    # speech-dispatcher with it. It ends 2 s after Orca has gone.
    with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as conf:
        conf.write('AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n'
                   'AudioOutputMethod "libao"\nLogLevel 0\nTimeout 2\n')
    with open(os.path.join(home, ".libao"), "w") as libao:
        libao.write("default_driver=null\n")
    server, display = start_x_server(SCREEN, found["Xvfb"])
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=config,
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", GTK_MODULES="",
               NO_AT_BRIDGE="0")
    env.pop("SESSION_MANAGER", None)
    try:
        return subprocess.run([found["dbus-run-session"], "--", sys.executable,
                               os.path.abspath(script), "--inside", *arguments],
                              env=env).returncode
    finally:
        server.terminate()
        server.wait(10)
        shutil.rmtree(home, ignore_errors=True)


def other_orcas():
    out = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                         stdout=subprocess.PIPE, text=True).stdout
    return [int(pid) for pid in out.split()]


class Orca:
    """Orca with its speech log read as it is written, and the keys a user types."""

    def __init__(self, orca_program):
        self.lines = []
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.window_manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
        # One Orca of ours at a time on this machine, and none of another run of the user's.
        self.lock_file = open(LOCK_FILE, "a")
        end = time.monotonic() + OTHER_ORCA_BOUND
        while True:
            try:
                fcntl.flock(self.lock_file, fcntl.LOCK_EX | fcntl.LOCK_NB)
                if not other_orcas():
                    break
                fcntl.flock(self.lock_file, fcntl.LOCK_UN)
            except BlockingIOError:
                pass
            if time.monotonic() > end:
                raise Failure(f"another Orca of this user still runs after {OTHER_ORCA_BOUND:.0f} s")
            time.sleep(0.5)
        # The debug log goes to a terminal, where Orca writes each line as it comes (to a file it
        # would keep the last lines back).
        master, slave = pty.openpty()
        self.process = subprocess.Popen(
            [orca_program, "--debug-file", "/dev/stdout", "--disable", "braille",
             "-u", os.path.join(os.environ["HOME"], "orca")],
            stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.STDOUT)
        os.close(slave)
        self.master = master
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_for_line("Orca's start", lambda line: "SPEECH OUTPUT: 'Screen reader on.'" in line,
                           START_BOUND)
        # What Orca says reaches speech-dispatcher, as it would reach a user's ears.
        with self.lock:
            unavailable = [line for line in self.lines if "SPEECH: Not available" in line]
        if unavailable:
            raise Failure("Orca has no speech: speech-dispatcher did not start")

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            pending += chunk
            *whole, pending = pending.split(b"\n")
            with self.changed:
                self.lines.extend(line.decode("utf-8", "replace") for line in whole)
                self.changed.notify_all()
        with self.changed:
            self.lines.append("")  # the end
            self.changed.notify_all()

    def mark(self):
        """A position in the log; spoken(since=mark) gives what was said after it."""
        with self.lock:
            return len(self.lines)

    def spoken(self, since=0):
        with self.lock:
            lines = self.lines[since:]
        return [m.group(1) for m in map(SPEECH_LINE.search, lines) if m]

    def focus(self, since=0):
        """Where Orca had the focus, as (role, name), each change once."""
        with self.lock:
            lines = self.lines[since:]
        found = []
        for m in map(FOCUS_LINE.search, lines):
            if m and (not found or found[-1] != (m.group(1).strip(), m.group(2).strip())):
                found.append((m.group(1).strip(), m.group(2).strip()))
        return found

    def wait_for_line(self, what, condition, bound=SPEECH_BOUND, since=0):
        end = time.monotonic() + bound
        with self.changed:
            while True:
                if any(condition(line) for line in self.lines[since:]):
                    return
                if self.process.poll() is not None:
                    raise Failure(f"{what}: Orca ended (status {self.process.returncode})")
                left = end - time.monotonic()
                if left <= 0:
                    raise Failure(f"{what}: not within {bound:.0f} s")
                self.changed.wait(min(left, 0.2))

    def hear(self, what, heard, since, bound=SPEECH_BOUND):
        """Waits until heard(text) holds for a text spoken after since; returns that text."""
        found = []

        def spoken(line):
            m = SPEECH_LINE.search(line)
            if m and heard(m.group(1)):
                found.append(m.group(1))
                return True
            return False

        try:
            self.wait_for_line(what, spoken, bound, since)
        except Failure as failure:
            raise Failure(f"{failure}; heard: {self.spoken(since)}") from None
        return found[0]

    def hear_text(self, text, since, bound=None):
        return self.hear(repr(text), lambda spoken: text in spoken, since, bound or SPEECH_BOUND)

    @staticmethod
    def key(*keys):
        subprocess.run(["xdotool", "key", "--delay", "30", *keys], check=True)

    @staticmethod
    def type(text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)

    def press(self, key, heard, what=None, bound=SPEECH_BOUND):
        """Types key, then waits until Orca says something heard() holds for; returns it and the
        log position before the key."""
        since = self.mark()
        self.key(key)
        if isinstance(heard, str):
            text = heard
            heard = lambda spoken: text in spoken  # noqa: E731
            what = what or f"{key} heard as {text!r}"
        return self.hear(what or f"after {key}", heard, since, bound), since

    def stop(self):
        dump = os.environ.get("PELLIWEND_ORCA_LOG")
        if dump:  # the whole debug log, to see what Orca was told
            with open(dump, "w") as out, self.lock:
                out.write("\n".join(self.lines))
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        fcntl.flock(self.lock_file, fcntl.LOCK_UN)
        self.lock_file.close()
        if self.window_manager.poll() is None:
            self.window_manager.terminate()
            self.window_manager.wait(10)


def start_orca():
    return Orca(shutil.which("orca"))
