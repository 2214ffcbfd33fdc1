#!/usr/bin/env bash
# A fresh start is heard from its splash on: the splash starts the equipped
# track's menu music (the main menu goes on with it), so the developer log has
# the music start after the splash node is entered and before its loading
# completes, and SDL's disk audio capture (16-bit stereo at 44100 Hz, written
# in real time) holds at least a second of it without a break.
set -euo pipefail
game="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

# 300 frames: some 5 s, about the splash's minimum time.
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" ZOV_LOG=1 \
  "$game" --frames=300 --home="$work/home" >"$work/log.txt" 2>&1 || {
  echo "exit status $?"; cat "$work/log.txt"; exit 1; }

fail() { echo "$1"; grep -E "Loading node MainFromBootLoadingFlowNode (entered|complete)|MusicPlayer" "$work/log.txt"; exit 1; }
# The number of the first line that holds the text, "" when none does (the
# frames may run out before the splash's loading completes).
line() { { grep -n -m1 "$1" "$work/log.txt" || true; } | cut -d: -f1; }
entered="$(line 'Loading node MainFromBootLoadingFlowNode entered')"
music="$(line 'MusicPlayer: playing ZOV2Audio/master/music/menu')"
complete="$(line 'Loading node MainFromBootLoadingFlowNode complete after')"
[ -n "$entered" ] || fail "the splash node was not entered"
[ -n "$music" ] || fail "no menu music started"
[ "$entered" -lt "$music" ] || fail "the music started before the splash"
[ -z "$complete" ] || [ "$music" -lt "$complete" ] || fail "the music started only after the splash"

# Windows of 0.1 s: the longest run of loud ones must reach a second.
od -An -v -td2 -w4 "$work/out.raw" | awk '
  function abs(v) { return v < 0 ? -v : v }
  {
    peak = abs($1) > peak ? abs($1) : peak
    if (++n == 4410) { loud = peak > 1000 ? loud + 1 : 0; if (loud > best) best = loud; n = 0; peak = 0 }
  }
  END {
    printf "longest loud stretch %.1f s of %.1f s captured\n", best / 10, NR / 44100
    exit best >= 10 ? 0 : 1
  }' || fail "no music in the capture"
echo "ok"
