#!/usr/bin/env python3
"""A new player's first game in the real window, from a fresh home: presses
PLAY, then answers every tutorial prompt a reaction (0.5 s by default) after
its popup is fully drawn (the log line "HUD: tutorial prompt N" plus 0.2 s):
Space to jump, Right to dash, a glide held 1.2 s, the jump dash's dash a
while (0.3 s by default) after its jump. After the tutorial it stops playing:
it declines a continue with Escape, goes on through the results with NEXT and
stops at the first continue of a later wish. The last line says in which wish
the tutorial ended, how many times it began and in which wishes a continue
came, and when each key went down after its prompt; OUTDIR gets the game's log
and screen dumps (and its sound, as SDL's disk audio, with ZOV_DISK_AUDIO=1).

    Xvfb :103 -screen 0 1280x720x24 &
    new_player_xvfb.py build/dev/zovrun2 :103 fr /tmp/run-fr [REACTION [DASH]]

The buttons are clicked where a 1280 x 720 screen has them.
"""
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xtest_input import XTest  # noqa: E402

game, display, language, out = sys.argv[1:5]
reaction = float(sys.argv[5]) if len(sys.argv) > 5 else 0.5
then_dash = float(sys.argv[6]) if len(sys.argv) > 6 else 0.3
os.makedirs(out, exist_ok=True)
home = os.path.join(out, "home")  # fresh: whatever a last run left goes
subprocess.run(["rm", "-rf", home], check=True)
os.makedirs(home)
env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=home, LANGUAGE=language, LANG="C.UTF-8", ZOV_LOG="1",
           SDL_AUDIODRIVER="dummy")
if os.environ.get("ZOV_DISK_AUDIO") == "1":
    env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(out, "audio.raw"))
env.pop("SDL_VIDEODRIVER", None)
env.pop("LC_ALL", None)
proc = subprocess.Popen([game], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, bufsize=1)
start = time.monotonic()
log = open(os.path.join(out, "game.log"), "w")
events = []  # (seconds, what)


def now():
    return time.monotonic() - start


def note(what):
    events.append((now(), what))
    print(f"{now():7.2f} {what}", flush=True)


xtest = XTest(display)


def click(x, y):
    xtest.move(x, y)
    xtest.button(1, True)
    time.sleep(0.05)
    xtest.button(1, False)

key = xtest.key


def shot(name):
    xtest.grab(os.path.join(out, name + ".png"))


def at(delay, fn):
    timer = threading.Timer(delay, fn)
    timer.daemon = True
    timer.start()


def tap(name, hold=0.12):
    key(name, True)
    time.sleep(hold)
    key(name, False)


prompt_at = 0.0
presses = []  # (prompt kind, what, seconds after the prompt)


def press(kind, what, name, hold=0.12):
    presses.append((kind, what, now() - prompt_at))
    note(what)
    tap(name, hold)


def answer(kind):
    d = 0.2 + reaction  # the popup fully drawn, then the reaction
    if kind == 10:
        at(d, lambda: press(kind, "jump", "space"))
    elif kind == 11:
        at(d, lambda: (press(kind, "glide", "space", 1.2), note("glide let go")))
    elif kind == 12:
        at(d, lambda: press(kind, "dash", "Right"))
    elif kind == 13:
        at(d, lambda: press(kind, "double jump 1", "space"))
        at(d + 0.35, lambda: press(kind, "double jump 2", "space"))
    elif kind == 14:
        at(d, lambda: press(kind, "jump dash: jump", "space"))
        at(d + then_dash, lambda: press(kind, "jump dash: dash", "Right"))


state = -1
wishes_ended = 0
tutorial_done = False
tutorial_starts = 0
completed_in_wish = None
continue_in_wish = []
played = False
wish = 0
lines = iter(proc.stderr.readline, "")
# A game that never gets there is ended after ten minutes.
watchdog = threading.Timer(600, proc.terminate)
watchdog.daemon = True
watchdog.start()
for line in lines:
    log.write(f"{now():8.3f} {line}")
    m = re.search(r"HUD: tutorial prompt (\d+)", line)
    if m:
        kind = int(m.group(1))
        prompt_at = now()
        note(f"prompt {kind}")
        if kind == 8:
            tutorial_starts += 1
        if kind == 9 and not tutorial_done:
            tutorial_done = True
            completed_in_wish = wish
        if not tutorial_done:
            answer(kind)
            if kind in (10, 12, 14):
                at(0.3 + reaction, lambda k=kind: shot(f"prompt{k}-{tutorial_starts}"))
    m = re.search(r"Main flow: state (\d+) after (-?\d+)", line)
    if m:
        state = int(m.group(1))
        note(f"state {state}")
        if state == 0 and not played:
            played = True
            at(4.0, lambda: (shot("menu"), click(537, 590), note("PLAY")))
        if state == 8:
            if int(m.group(2)) != 13:
                wish += 1
        if state == 13:
            continue_in_wish.append(wish)
            at(1.5, lambda w=wish: shot(f"continue-wish{w}"))
            if wish >= 2:
                at(2.0, lambda: proc.terminate())
            else:
                at(2.5, lambda: (tap("Escape"), note("no continue")))
        if state in (10, 11):
            at(3.0, lambda s=state, w=wish: shot(f"results-{s}-{w}"))
            at(3.5, lambda: (click(640, 488), note("NEXT")))
        if state == 5:
            at(3.0, lambda w=wish: shot(f"boosts-{w}"))
proc.wait()
print("presses after their prompts: " + ", ".join(f"{what} {t:.2f}s" for _, what, t in presses))
print(f"RESULT language {language}: tutorial completed in wish {completed_in_wish}, "
      f"tutorial tries {tutorial_starts}, continues offered in wishes {continue_in_wish}")
