#!/usr/bin/env bash
# Headless run of the game: 120 frames on SDL's offscreen driver, exit 0, the
# folders made under the given home root, and the way out saved through the
# states 3 and 2 before termination (seen through the developer log).
set -euo pipefail
game="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOV_LOG=1 "$game" --frames=120 --home="$home" >"$home/out.txt" 2>&1 || {
  echo "exit status $?"; cat "$home/out.txt"; exit 1; }

for dir in "Documents" "Library/Private Documents" "Library/Caches"; do
  [ -d "$home/$dir" ] || { echo "missing folder $dir"; exit 1; }
done

got="$(grep -o 'NuvAppDelegate: \(application state [0-9]\|terminating\)' "$home/out.txt" | sed 's/NuvAppDelegate: //' | tr '\n' ';')"
want="application state 4;application state 3;application state 2;terminating;"
if [ "$got" != "$want" ]; then
  echo "life-cycle messages: got '$got', want '$want'"; cat "$home/out.txt"; exit 1
fi

# Without the developer switch the game prints nothing.
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOV_LOG=0 "$game" --frames=3 --home="$home" >"$home/quiet.txt" 2>&1
[ ! -s "$home/quiet.txt" ] || { echo "unexpected output:"; cat "$home/quiet.txt"; exit 1; }
echo "ok"
