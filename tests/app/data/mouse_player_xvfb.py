#!/usr/bin/env python3
"""A mouse player in the real window, each case in a game of its own, from a
home whose tutorial is done (a copy of HOME, made with patch_home.py). It
presses PLAY, waits for the run, then plays the case with the mouse, reading
the game's log (ZOV_LOG=1) for the unicorn's jumps, flights and dashes
("Unicorn input: ...") and the run's pause and count-down:

  D   regular controls: 6 clicks on the left half, 6 on the right, alternating
  C   swapped controls: the same clicks
  A   Escape, then RESUME clicked on its left and on its right half, 4 times
  B   the pause button clicked 3 times (Return resumes)

A death is declined (Escape) and the results passed (NEXT); the case goes on
in the next wish. Each case ends with a RESULT line and its verdict.

    Xvfb :110 -screen 0 1280x720x24 &
    zovrun2 --home=H --frames=200 && patch_home.py H tutorial_viewed=1
    mouse_player_xvfb.py build/dev/zovrun2 :110 H en D /tmp/mouse-D

The buttons are clicked where a 1280 x 720 screen has them.
"""
import os
import re
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xtest_input import XTest  # noqa: E402

game, display, template, language, case, out = sys.argv[1:7]
os.makedirs(out, exist_ok=True)
home = os.path.join(out, "home")
shutil.rmtree(home, ignore_errors=True)
shutil.copytree(template, home)
if case == "C":
    subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "patch_home.py"), home,
                    "input_scheme_regular=0"], check=True)
env = dict(os.environ, DISPLAY=display, LANGUAGE=language, LANG="C.UTF-8", ZOV_LOG="1", SDL_AUDIODRIVER="dummy")
if os.environ.get("ZOV_DISK_AUDIO") == "1":
    env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(out, "audio.raw"))
env.pop("SDL_VIDEODRIVER", None)
env.pop("LC_ALL", None)

xtest = XTest(display)

proc = subprocess.Popen([game, "--home=" + home], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                        text=True, bufsize=1)
start = time.monotonic()
log = open(os.path.join(out, "game.log"), "w")


def now():
    return time.monotonic() - start


def note(what):
    print(f"{now():7.2f} {what}", flush=True)


def key(name, hold=0.1):
    xtest.key(name, True)
    time.sleep(hold)
    xtest.key(name, False)


def click(x, y, hold=0.08):
    # The pointer is given a moment at its place before the press, as a hand
    # moving a mouse gives it.
    xtest.move(x, y)
    time.sleep(0.03)
    xtest.button(1, True)
    time.sleep(hold)
    xtest.button(1, False)


def shot(name):
    xtest.grab(os.path.join(out, name + ".png"))


LEFT, RIGHT = (330, 560), (950, 560)  # the halves of the window, under the run
RESUME_LEFT, RESUME_RIGHT = (560, 285), (720, 285)
PAUSE = (1016, 91)
PLAY, NEXT = (537, 590), (640, 488)

state = -1
paused = False
frozen = False
playing_since = None  # when the run last came to play (state 8, not paused)
acts = []  # (seconds, "jump" | "fly" | "dash")
marks = {}  # what happened when: "paused", "play"
cond = threading.Condition()


def reader():
    global state, paused, frozen, playing_since
    for line in iter(proc.stderr.readline, ""):
        t = now()
        log.write(f"{t:8.3f} {line}")
        with cond:
            m = re.search(r"Main flow: state (\d+) after", line)
            if m:
                state = int(m.group(1))
                playing_since = t if state == 8 else None
                if state == 13:
                    threading.Thread(target=lambda: (time.sleep(1.5), key("Escape"), note("no continue")),
                                     daemon=True).start()
                if state in (10, 11):
                    threading.Thread(target=lambda: (time.sleep(3.5), click(*NEXT), note("NEXT")),
                                     daemon=True).start()
            m = re.search(r"Unicorn input: (\w+)", line)
            if m:
                acts.append((t, m.group(1)))
                note(m.group(1))
            if "Main flow: run paused" in line:
                paused, frozen = True, True
                marks["paused"] = t
                playing_since = None
            if "Main flow: run resumed" in line:
                paused = False
            if "Main flow: count-down over" in line:
                frozen = False
                marks["play"] = t
                playing_since = t
            cond.notify_all()


threading.Thread(target=reader, daemon=True).start()
watchdog = threading.Timer(400, proc.terminate)
watchdog.daemon = True
watchdog.start()


def wait(pred, timeout=120):
    with cond:
        return cond.wait_for(pred, timeout)


def wait_playing(settle=2.0):
    """Until the run has played for `settle` seconds without a pause or death."""
    while True:
        if not wait(lambda: state == 8 and playing_since is not None and not paused):
            return False
        time.sleep(0.1)
        with cond:
            if state == 8 and playing_since is not None and not paused and now() - playing_since >= settle:
                return True


def acts_between(t0, t1):
    return [what for t, what in acts if t0 <= t < t1]


faults = []
wait(lambda: state == 0)
time.sleep(4.0)
shot("menu")
while state == 0:  # a PLAY that did not take (the menu still moving in) is clicked again
    click(*PLAY)
    note("PLAY")
    wait(lambda: state != 0, 3.0)
wait_playing(3.0)

if case in ("D", "C"):
    jump_side = LEFT if case == "D" else RIGHT
    dash_side = RIGHT if case == "D" else LEFT
    results = {"jump side": [], "dash side": []}
    for i in range(12):
        side = "jump side" if i % 2 == 0 else "dash side"
        wait_playing(0.8)
        t = now()
        click(*(jump_side if side == "jump side" else dash_side))
        time.sleep(0.7)
        got = acts_between(t, now())
        results[side].append(got)
        note(f"click {i + 1} on the {side}: {got}")
        if i == 2:
            shot(f"{case}-play")
    jumps = sum(1 for got in results["jump side"] if got and got[0] in ("jump", "fly"))
    dashes = sum(1 for got in results["dash side"] if got == ["dash"])
    if any("dash" in got for got in results["jump side"]):
        faults.append("a jump-side click dashed")
    if any(w in ("jump", "fly") for got in results["dash side"] for w in got):
        faults.append("a dash-side click jumped or flew")
    if any(len(got) > 1 for side in results.values() for got in side):
        faults.append("a click acted twice")
    if jumps < 3 or dashes < 3:
        faults.append(f"too few acts: {jumps} jumps or flights, {dashes} dashes")
    summary = f"{jumps} of 6 jump-side clicks jumped or flew, {dashes} of 6 dash-side clicks dashed"
elif case == "A":
    lines = []
    for i in range(4):
        wait_playing(1.0)
        key("Escape")
        if not wait(lambda: paused, 5):
            faults.append("Escape did not pause")
            continue
        time.sleep(1.0)
        if i == 0:
            shot("A-pause")
        t = now()
        click(*(RESUME_LEFT if i % 2 == 0 else RESUME_RIGHT))
        if not wait(lambda: not frozen, 10):
            faults.append("the count-down did not end")
            continue
        end = marks["play"]
        time.sleep(0.6)
        got = acts_between(t, end + 0.5)
        lines.append(f"RESUME {'left' if i % 2 == 0 else 'right'}: {got}")
        note(lines[-1])
        if got:
            faults.append(f"RESUME click {i + 1} acted: {got}")
    summary = "; ".join(lines)
elif case == "B":
    lines = []
    for i in range(3):
        wait_playing(1.0)
        t = now()
        click(*PAUSE)
        if not wait(lambda: paused, 5):
            faults.append(f"pause click {i + 1}: no pause")
            continue
        time.sleep(0.8)
        got = acts_between(t, marks["paused"] + 0.6)
        lines.append(f"pause click {i + 1}: {got}")
        note(lines[-1])
        if got:
            faults.append(f"pause click {i + 1} acted: {got}")
        if i == 0:
            shot("B-pause")
        key("Return")
        wait(lambda: not frozen, 10)
    summary = "; ".join(lines)
else:
    sys.exit("case: D, C, A or B")

proc.terminate()
proc.wait()
print(f"RESULT case {case} ({language}): {summary}; " + ("PASS" if not faults else "FAIL: " + "; ".join(faults)))
