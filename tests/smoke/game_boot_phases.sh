#!/usr/bin/env bash
# The boot path of the headless game, seen through the developer log:
# InitPhase loaded whole, the splash loading node entered, MainPhase loaded
# one piece per frame, then the node's target (the initial load's
# interstitial on the way to the main menu) requested once its minimum
# time (5 s) has passed. The run lasts about 7 s of real time.
set -euo pipefail
game="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOV_LOG=1 "$game" --frames=420 --home="$home" >"$home/out.txt" 2>&1 || {
  echo "exit status $?"; cat "$home/out.txt"; exit 1; }

fail() { echo "$1"; cat "$home/out.txt"; exit 1; }
line() { grep -n -m1 "$1" "$home/out.txt" | cut -d: -f1; }

init="$(line 'Game flow registered; InitPhase loaded')"
entered="$(line 'Loading node MainFromBootLoadingFlowNode entered (phase MainPhase')"
first="$(line 'Loading node MainFromBootLoadingFlowNode: .* piece 1/')"
done_="$(line 'Loading node MainFromBootLoadingFlowNode complete after')"
[ -n "$init" ] || fail "InitPhase was not loaded"
[ -n "$entered" ] || fail "the splash node was not entered"
[ -n "$first" ] || fail "MainPhase was not loaded piece by piece"
[ -n "$done_" ] || fail "the target was never requested"
[ "$init" -lt "$entered" ] && [ "$entered" -lt "$first" ] && [ "$first" -lt "$done_" ] || fail "boot steps out of order"

[ "$(grep -c 'Loading node MainFromBootLoadingFlowNode complete after' "$home/out.txt")" -eq 1 ] || fail "completion announced more than once"
grep -q 'Loading node MainFromBootLoadingFlowNode complete after [5-9]\.[0-9]* s; target goto_mainmenu_initial_load' "$home/out.txt" ||
  fail "target requested before the minimum time or the wrong target"
echo "ok"
