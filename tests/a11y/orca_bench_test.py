#!/usr/bin/python3
"""The production bench with the real screen reader and the keyboard alone (Orca,
speech-dispatcher's dummy module, keys through xdotool), against the simulator playing two modules
one after the other on COM1 (the first confirms its write but keeps its block).

Started with options that lack the first node id, the window says so in its own words and the
ports field is read whole; Tab goes through the fields in the order of the layout, each Choose...
after its field, the empty ones heard by name too; the profile chosen again through its file
dialog with Return in the name field is told, the focus back on its button; typing the node id
mends the message, Ctrl+Return starts; the first module's Failed and the second's Done are heard
with the counts, while the focus stays where it was, and the run's end with its summary.

    orca_bench_test.py BENCH_PROGRAM SIMULATOR_PROGRAM

Exit status 0 when every check holds, 1 when one fails, 77 (a skip) where Orca cannot run here;
under CI that is a failure too.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no compiled copy of the shared modules in the source tree
import orca_session  # noqa: E402
from orca_session import Failure, check  # noqa: E402
from screen_reader_test import program_env  # noqa: E402

PROFILE = '{"format_version": 1, "net_id": "0A1B2C3D", "channel": 7}'
# Tab from the ports field on, in the layout's order: what Orca says of each.
TAB_ORDER = ["Profile text", "Choose the profile file push button", "Plan text",
             "Choose the plan file push button", "First node id text", "Count text", "Log text",
             "Choose the log file push button", "Resume from the log check box", "Database text",
             "Run text", "Start push button"]
# Back from Start to the first node id.
BACK_TO_NODE_ID = 7


def run_inside(bench_program, sim_program):
    env = dict(os.environ)
    work = tempfile.mkdtemp(prefix="pelliwend-bench-orca-")
    profile = os.path.join(work, "profile.json")
    with open(profile, "w") as f:
        f.write(PROFILE)
    sim = bench = orca = None
    try:
        orca = orca_session.start_orca()
        # Each module leaves after identify, read, write and read back; the next comes 1.5 s
        # later.
        sim = subprocess.Popen(
            [sim_program, "--delay", "100", "--link", "COM1", "--leave-after", "4",
             "--ignore-writes", "--gap", "1500", "--next", "model=PW433"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        since = orca.mark()
        bench = subprocess.Popen(
            [bench_program, "--port", "COM1", "--from", profile, "--count", "1",
             "--log", os.path.join(work, "run.csv")], env=program_env(env), cwd=work)
        orca.hear_text("Pelliwend Bench frame", since, orca_session.START_BOUND)
        # The refusal, in the window's words.
        told = orca.hear("the refusal", lambda s: "is needed" in s, since)
        check('"First node id" is needed' in told and "--" not in told,
              f"the message names the field: {told!r}")
        orca.hear_text("Ports text", since)
        # The field's text read whole after its name, not without its last character.
        ports = orca.hear("the ports' text", lambda s: s.startswith("COM"), since)
        check(ports in ("COM1.", "COM1 selected."), f"the ports are read whole: {ports!r}")

        # Tab follows the layout; an empty field is heard by its name as well.
        for name in TAB_ORDER:
            orca.press("Tab", lambda s, n=name: n in s, f"Tab to {name}")
            if name.startswith("Choose the profile"):
                # The file chosen with Return in the dialog's name field, while the list of
                # names that complete it is open: told, and the focus heard back on the button.
                orca.press("Return", "File name: text", "the profile's file dialog")
                orca.type("profile.json")
                _, since = orca.press("Return", f"Profile: {profile}.", "the chosen file told")
                orca.hear_text(name, since)
        since = orca.mark()
        orca.key(*["shift+Tab"] * BACK_TO_NODE_ID)
        orca.hear_text("First node id text", since)
        for key in ("0", "0", "1", "0"):
            orca.press(key, lambda s, k=key: s.strip() == k, f"{key} typed")
        # Mended: the message goes; Ctrl+Return starts.
        _, since = orca.press("ctrl+Return", "Stop push button", "the run started")
        results = orca.mark()
        failed = orca.hear("the failure told", lambda s: "COM1, Failed" in s, results,
                           orca_session.START_BOUND)
        check("0 programmed, 1 failed" in failed, f"the failure is told with the counts: {failed!r}")
        done = orca.hear("the done module told", lambda s: "COM1, Done 0010" in s, results,
                         orca_session.START_BOUND)
        check("1 programmed, 1 failed" in done, f"the result is told with the counts: {done!r}")
        # The run's end is told with its summary, as a sighted user sees it appear.
        summary = orca.hear("the run's end told", lambda s: "Summary of the run:" in s, results,
                            orca_session.START_BOUND)
        check("COM1: 1 programmed" in summary, f"the summary is told: {summary!r}")
        # The focus stays on Stop while the results are told; the run's end gives it to Start.
        moved = [f for f in orca.focus(results) if f not in (("push button", "Stop"),
                                                              ("push button", "Start"))]
        check(not moved, f"the focus stays while results are told: {orca.focus(results)}")
        print("1 passed, 0 failed", flush=True)
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        if orca:
            print("Heard:", orca.spoken()[-60:], file=sys.stderr)
        return 1
    finally:
        for process in (bench, sim):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        if orca:
            orca.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--inside":
        sys.exit(run_inside(sys.argv[2], sys.argv[3]))
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(orca_session.run(__file__, sys.argv[1], sys.argv[2]))
