#!/usr/bin/python3
"""The production bench as a screen reader meets it: through the accessibility bus (AT-SPI), on an
X server of its own (Xvfb) and a private session bus, against the simulator playing two modules
one after the other on COM1 (the first confirms its write but keeps its block).

It finds every field and button by its name, and hears the station's tile go from waiting to
programming to failed, and on the next module to programming and done, in that order; it reads
the run's counts and its summary.

    bench_screen_reader_test.py BENCH_PROGRAM SIMULATOR_PROGRAM

Exit status 0 when every check holds, 1 when one fails, 77 (a skip) when the accessibility bus
cannot be had here; under CI that is a failure too.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no compiled copy of the module below in the source tree
from screen_reader_test import (START_BOUND, Failure, check, connect_reader, program_env, run,
                                window_of)

PROFILE = '{"format_version": 1, "net_id": "0A1B2C3D", "channel": 7}'


def tile_states(reader):
    """The states the tile of COM1 was announced in, each once in a row."""
    states = []
    for _, name in reader.name_changes:
        if name and name.startswith("COM1, "):
            state = name.split(", ")[1]
            if not states or states[-1] != state:
                states.append(state)
    return states


def run_inside(bench_program, sim_program):
    env = dict(os.environ)
    work = tempfile.mkdtemp(prefix="pelliwend-bench-a11y-")
    profile = os.path.join(work, "profile.json")
    with open(profile, "w") as f:
        f.write(PROFILE)
    sim = bench = None
    try:
        reader = connect_reader()

        # Each module leaves after identify, read, write and read back; the next comes 1.5 s
        # later. Its answers come late, so that each state lasts long enough to be read.
        sim = subprocess.Popen(
            [sim_program, "--delay", "150", "--link", "COM1", "--leave-after", "4",
             "--ignore-writes", "--gap", "1500", "--next", "model=PW433"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        bench = subprocess.Popen(
            [bench_program, "--port", "COM1", "--from", profile, "--node-id", "0010", "--count",
             "1", "--log", os.path.join(work, "run.csv")], env=program_env(env))
        _, frame = window_of(reader, "Pelliwend Bench", "Start")
        for role, name in [("text", "Ports"), ("text", "Profile"), ("text", "Plan"),
                           ("text", "First node id"), ("text", "Count"), ("text", "Log"),
                           ("check box", "Resume from the log"), ("push button", "Stop"),
                           ("push button", "Choose the profile file"),
                           ("push button", "Choose the plan file"),
                           ("push button", "Choose the log file")]:
            reader.find(frame, role, name)
        check(reader.text(reader.find(frame, "text", "Ports")) == "COM1",
              "the ports field holds the command line's port")

        # The run ends after one module programmed: the failed one, then the good one.
        summary = []

        def finished():
            summary[:] = [c for c in reader.controls(frame) if c.name == "Summary of the run"]
            return len(summary) == 1 and "1 programmed" in reader.text(summary[0])

        reader.wait_for("the run's summary", finished, START_BOUND)
        states = tile_states(reader)
        check(states[-4:] == ["Programming", "Failed", "Programming", "Done 0010"],
              f"the tile's states as announced: {states}")
        failed = [name for _, name in reader.name_changes
                  if name and name.startswith("COM1, Failed, Set aside: ")]
        check(failed, "the failure is announced with its reason and \"Set aside\"")
        counts = [c for c in reader.controls(frame) if c.name.startswith("1 programmed, 1 failed")]
        check(counts, "the counts read \"1 programmed, 1 failed ...\"")
        print("1 passed, 0 failed", flush=True)
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", flush=True)
        return 1
    finally:
        for process in (bench, sim):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--inside":
        sys.exit(run_inside(sys.argv[2], sys.argv[3]))
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(run(sys.argv[1], sys.argv[2], script=__file__))
