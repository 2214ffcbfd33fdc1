#!/usr/bin/env bash
# The game under a virtual X server (window events as on a desktop): 120
# frames, exit 0, launch reported active once and the way out through 3 and 2.
set -euo pipefail
game="$1"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is not installed; skipped"; exit 0
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ZOV_LOG=1 \
  xvfb-run -a -s "-screen 0 1280x800x24" "$game" --frames=120 --home="$home" >"$home/out.txt" 2>&1 || {
  echo "exit status $?"; cat "$home/out.txt"; exit 1; }
got="$(grep -o 'NuvAppDelegate: \(application state [0-9]\|terminating\)' "$home/out.txt" | sed 's/NuvAppDelegate: //' | tr '\n' ';')"
case "$got" in
  "application state 4;"*"application state 3;application state 2;terminating;") ;;
  *) echo "life-cycle messages: '$got'"; cat "$home/out.txt"; exit 1 ;;
esac
[ "$(grep -c 'NuvAppDelegate: application state 4' "$home/out.txt")" -ge 1 ]
echo "ok"
