#!/usr/bin/python3
"""Both windows on a 1920 x 1080 screen at a scale of 1.5 and of 2, under a window manager
(openbox) on an X server of the test's own: each window, with its title bar and borders, lies
whole on the screen. A picture of the screen is saved for each (window-1.5.png, bench-2.png, ...)
in the folder the test runs in, where ImageMagick's import is there to take it.

    screen_fit_test.py WINDOW_PROGRAM BENCH_PROGRAM

Exit status 0 when every check holds, 1 when one fails, 77 (a skip) where the X server, the
window manager or xdotool is missing; under CI that is a failure too.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no compiled copy of the shared modules in the source tree
from screen_reader_test import cannot_run, program_env, start_x_server  # noqa: E402

SCREEN = (1920, 1080)
SCALES = ["1.5", "2"]
WAIT_S = 60


def frame_of(window_id, env):
    """The window's place with its frame, as the window manager has put it: x, y, width, height."""
    out = subprocess.run(["xwininfo", "-id", window_id, "-frame"], env=env,
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    values = {key: int(value) for key, value in
              re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", out)}
    return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
            values["Height"])


def main(window_program, bench_program):
    for tool, package in [("Xvfb", "xvfb"), ("openbox", "openbox"), ("xdotool", "xdotool"),
                          ("xwininfo", "x11-utils")]:
        if not shutil.which(tool):
            cannot_run(f"{tool} is missing (Debian package {package})")
    home = tempfile.mkdtemp(prefix="pelliwend-fit-")
    server, display = start_x_server(f"{SCREEN[0]}x{SCREEN[1]}x24")
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=home, QT_QPA_PLATFORM="xcb")
    manager = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    failures = []
    try:
        # Once the window manager has taken the screen, so that it frames the windows.
        for _ in range(100):
            root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            if "window id" in root.stdout:
                break
            subprocess.run(["sleep", "0.1"])
        for scale in SCALES:
            for name, program, title in [("window", window_program, "Pelliwend"),
                                         ("bench", bench_program, "Pelliwend Bench")]:
                shown = subprocess.Popen([program], env=dict(program_env(env),
                                                             QT_SCALE_FACTOR=scale),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    found = subprocess.run(
                        ["timeout", str(WAIT_S), "xdotool", "search", "--sync", "--onlyvisible",
                         "--name", f"^{title}$"], env=env, stdout=subprocess.PIPE, text=True)
                    ids = found.stdout.split()
                    if not ids:
                        failures.append(f"{name} at {scale}: no window within {WAIT_S} s")
                        continue
                    # Once the window manager has framed and placed it.
                    subprocess.run(["xdotool", "sleep", "1"], env=env)
                    x, y, width, height = frame_of(ids[0], env)
                    place = f"{width}x{height}+{x}+{y}"
                    if x < 0 or y < 0 or x + width > SCREEN[0] or y + height > SCREEN[1]:
                        failures.append(f"{name} at {scale}: {place} leaves the "
                                        f"{SCREEN[0]}x{SCREEN[1]} screen")
                    print(f"{name} at {scale}: {place}", flush=True)
                    if shutil.which("import"):
                        subprocess.run(["import", "-window", "root", f"{name}-{scale}.png"],
                                       env=env)
                finally:
                    shown.terminate()
                    shown.wait(10)
    finally:
        manager.terminate()
        manager.wait(10)
        server.terminate()
        server.wait(10)
        shutil.rmtree(home, ignore_errors=True)
    for failure in failures:
        print(f"FAILED: {failure}", flush=True)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
