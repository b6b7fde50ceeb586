#!/usr/bin/python3
"""The window with the real screen reader and the keyboard alone, as a blind user has it (Orca,
speech-dispatcher's dummy module, keys through xdotool), against the simulated module on COM1.

The port list changed with an arrow key is heard as the new port; Tab goes through the whole
window and each setting is heard by its name, a text field's whole text as selected; OPEN (Return on it) is
heard as found and the focus stays on the button; an arrow key on the closed Band list is heard as
the new band with the frequency it gives, and each item of its open item list as the cursor reaches it; SET (its shortcut) is heard as done, with the new node id, and the focus comes back to
where it was when its message closes, also a message of two words; READ is heard as done; a profile loaded through the
file dialog with Return in the name field is told and the focus is heard back; the module
unplugged is heard once.

    orca_window_test.py WINDOW_PROGRAM SIMULATOR_PROGRAM

Exit status 0 when every check holds, 1 when one fails, 77 (a skip) where Orca cannot run here;
under CI that is a failure too.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no compiled copy of the shared modules in the source tree
import orca_session  # noqa: E402
from orca_session import Failure, check  # noqa: E402
from screen_reader_test import Simulator, program_env  # noqa: E402

BANDS = ["433", "470", "868", "915"]
PROFILE = '{"format_version": 1, "net_id": "0A1B2C3D", "channel": 7}'
# The text fields' whole texts, as the simulated module gives them: Tab selects all of a field's
# text, and Orca reads the text again as selected.
SELECTED = {"net id": "00A1B2C3", "node id": "1234"}
# Each setting as Tab reaches it, in the window's order: what Orca says of it (its label's words,
# in any case and spacing), and its role.
SETTINGS = [("net id", "text"), ("node id", "text"), ("auto add 1", "check box"),
            ("baud rate", "combo box"), ("parity", "combo box"), ("data bit", "combo box"),
            ("stop", "combo box"), ("band", "combo box"), ("channel", "combo box"),
            ("frequency", "text"), ("data rate", "combo box"), ("power", "combo box"),
            ("set", "push button"), ("read", "push button"), ("default", "push button"),
            ("help", "push button")]


def words(text):
    return " ".join(text.lower().split())


def press_command(orca, key, heard):
    """Presses a command's shortcut until its message is heard: a command pressed while the
    presence check's exchange runs gives up without a word, as it is specified to."""
    since = orca.mark()
    for attempt in range(4):
        orca.key(key)
        try:
            return orca.hear_text(heard, since, 5 if attempt < 3 else None), since
        except Failure:
            if attempt == 3:
                raise


def run_inside(window_program, sim_program):
    env = dict(os.environ)
    sim = window = orca = None
    try:
        orca = orca_session.start_orca()
        sim = Simulator(sim_program, env)
        check(sim.device.startswith("/dev/"), f"the simulator started (it printed {sim.device!r})")
        since = orca.mark()
        window = subprocess.Popen([window_program], env=program_env(env), cwd=env["HOME"])
        # The window comes up as a window, its title heard, the focus on the port list.
        orca.hear_text("Pelliwend", since, orca_session.START_BOUND)
        orca.hear_text("Port combo box", since, orca_session.START_BOUND)

        # The port list changed with the arrow keys: the new port heard, back to COM1.
        since = orca.mark()
        orca.press("Down", lambda s: s.rstrip(".").endswith("COM2"), "Down on Port heard as COM2")
        orca.press("Up", lambda s: s.rstrip(".").endswith("COM1"), "Up on Port heard as COM1")
        with orca.lock:
            stumbled = [line for line in orca.lines[since:] if "Traceback" in line]
        check(not stumbled, f"Orca took the port's change without an error: {stumbled}")

        # OPEN with Return: the outcome heard, the focus still on the button (now CLOSE).
        orca.press("Tab", "OPEN push button")
        _, since = orca.press("Return", "Device Found!")
        orca.hear_text("Module found", since)
        moved = [f for f in orca.focus(since) if f[1] not in ("OPEN", "CLOSE")]
        check(not moved, f"the focus stays on OPEN while it runs; it went to {moved}")

        # Tab through the panel and the buttons: each setting heard by its name.
        heard_band = None
        for name, role in SETTINGS:
            text, reached = orca.press(
                "Tab", lambda s, n=name, r=role: words(s).startswith(n) and r in words(s),
                f"Tab to {name}")
            if role == "text":
                # Its text read whole where it is read as selected (not without its last
                # character).
                selected = orca.hear(f"{name}'s text as selected",
                                     lambda s: s.endswith(" selected."), reached)
                whole = SELECTED.get(name)
                check(selected == f"{whole} selected." if whole else
                      selected.endswith("MHz selected."),
                      f"{name}'s whole text is read as selected: {selected!r}")
            if name == "band":
                # The closed list changed with an arrow key: the new band heard.
                heard_band = orca.hear("the band", lambda s: s.rstrip(".") in BANDS,
                                       orca.mark() - 20)
                expected = BANDS[(BANDS.index(heard_band.rstrip(".")) + 1) % len(BANDS)]
                # With the frequency it gives, shown beside it.
                orca.press("Down", lambda s, e=expected: f" {e}, Frequency " in s
                           and s.rstrip(".").endswith(" MHz"),
                           f"Down on Band heard as {expected} with its frequency")
                # In the open item list each item is heard as the cursor moves; the one chosen
                # is not told again as the list closes.
                orca.press("alt+Down", "List with 4 items", "Band's item list opened")
                back = heard_band.rstrip(".")
                orca.press("Up", lambda s, b=back: s.rstrip(".") == b, f"Up heard as {back}")
                _, closed = orca.press("Return", "Band combo box", "Band's item list closed")
                orca.key("shift")  # something more for the log, after any late notice
                orca.hear_text("shift", closed)
                told = [s for s in orca.spoken(closed) if s.startswith("notification")]
                check(not told, f"the item chosen in the list is not told again: {told}")
        check(heard_band is not None, "Band was reached")
        # The two web links, after the buttons.
        orca.press("Tab", "link", "Tab to the first web link")
        orca.press("Tab", "link", "Tab to the second web link")

        # SET through its shortcut: its message heard with the new node id; Return closes it and
        # the focus is back on the link it was on.
        text, since = press_command(orca, "alt+s", "Successfully set!")
        check("Node ID now 1235" in text, f"the new node id is told with the message: {text!r}")
        orca.press("Return", "link", "the focus back after the message")

        # DEFAULT: its message heard once.
        _, since = press_command(orca, "alt+d", "Default parameters successfully!")
        orca.hear_text("OK push button", since)
        told = [s for s in orca.spoken(since) if "Default parameters successfully!" in s]
        check(len(told) == 1, f"DEFAULT's message is heard once: {told}")
        orca.press("Return", "link", "the focus back after DEFAULT's message")

        # A message of two words is read too (an alert's text, whatever its length): SET without
        # AUTO ADD 1.
        orca.key(*["Tab"] * 6)  # Model, Version, CLOSE, Net ID, Node ID, Auto add 1
        orca.hear_text("Auto add 1 check box checked", since)
        orca.press("space", "not checked")
        text, since = press_command(orca, "alt+s", "Successfully set!")
        check("Node ID now" not in text, f"no new node id without AUTO ADD 1: {text!r}")
        orca.press("Return", "Auto add 1 check box", "the focus back after SET's message")
        # READ: told as done, though the panel may look as it did.
        press_command(orca, "alt+r", "Parameters read.")

        # A profile loaded through the file dialog, its name typed and Return pressed while the
        # list of names that complete it is open: told, the focus back where it was and heard,
        # and Tab goes on from there. (The dialog opens in the window's folder, the session's own;
        # a short name, as a user types it: a long one typed at once floods Orca with events, and
        # it drops some.)
        with open(os.path.join(env["HOME"], "radio.json"), "w") as profile:
            profile.write(PROFILE)
        orca.press("ctrl+o", "File name: text", "the load dialog")
        orca.type("radio.json")
        _, since = orca.press("Return", "Profile radio.json loaded", "the loaded profile told")
        orca.hear_text("Auto add 1 check box", since)
        orca.press("Tab", "Baud Rate combo box", "Tab after the load dialog")

        # The module unplugged: told once, as where it ends (the port closed with it).
        since = orca.mark()
        sim.stop()
        orca.hear_text("Device Not Found! Port closed.", since)
        orca.key("shift")  # something more for the log, after any late notice
        orca.hear_text("shift", since)
        told = [s for s in orca.spoken(since) if s.startswith("notification")]
        check(told == ["notification Device Not Found! Port closed."],
              f"the module's going is told once: {told}")
        print("1 passed, 0 failed", flush=True)
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        if orca:
            print("Heard:", orca.spoken()[-60:], file=sys.stderr)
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
        if orca:
            orca.stop()


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--inside":
        sys.exit(run_inside(sys.argv[2], sys.argv[3]))
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(orca_session.run(__file__, sys.argv[1], sys.argv[2]))
