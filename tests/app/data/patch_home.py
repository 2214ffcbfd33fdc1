#!/usr/bin/env python3
"""Sets values in a home's profile (Library/Preferences/zovrun2.prefs) and
rewrites its end line, so a player's home can be prepared for playing by hand.

    patch_home.py HOME key=value ...     (the key must exist in the file)

Example, a player one star short of the next rank with a "play 3 games" goal
two games along, boosts and the past-life boost unlocked and coins to spend:

    zovrun2 --home=H --frames=200 && patch_home.py H stars=2 currency=5000 \
        tutorial_viewed=1 unlock_boosts=1 unlock_boost_past_life_trail=1 \
        microgoal_0_id=1 microgoal_0_value=2
"""
import sys
import zlib


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    path = sys.argv[1] + "/Library/Preferences/zovrun2.prefs"
    changes = dict(arg.split("=", 1) for arg in sys.argv[2:])
    lines = open(path, encoding="utf-8").read().split("\n")
    body = [line for line in lines[:-1] if not line.startswith("end ")]
    for i, line in enumerate(body):
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1].startswith("'") and parts[1][1:] in changes:
            body[i] = "%s %s %s" % (parts[0], parts[1], changes.pop(parts[1][1:]))
    if changes:
        sys.exit("not in the profile: " + ", ".join(changes))
    text = "\n".join(body) + "\n"
    count = sum(1 for line in body[1:] if line and not line.startswith("stamp "))
    crc = zlib.crc32(text.encode("utf-8")) & 0xFFFFFFFF
    open(path, "w", encoding="utf-8").write(text + "end %d %08x\n" % (count, crc))


if __name__ == "__main__":
    main()
