#!/usr/bin/env bash
# A missing or empty bundle folder ends the game at once with a message on
# stderr that names the folder, and a non-zero exit status, without the
# developer switch.
set -uo pipefail
game="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/empty" "$work/home"

for case in "missing:$work/nothing-here" "empty:$work/empty"; do
  want="${case%%:*}"
  bundle="${case#*:}"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOV_LOG=0 "$game" --frames=3 --home="$work/home" \
    --bundle="$bundle" >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  if [ "$status" -eq 0 ]; then
    echo "$want bundle: exit status 0"; cat "$work/err.txt"; exit 1
  fi
  if ! grep -q "game data folder '$bundle' is $want" "$work/err.txt"; then
    echo "$want bundle: no clear message on stderr:"; cat "$work/err.txt"; exit 1
  fi
  [ ! -s "$work/out.txt" ] || { echo "$want bundle: output on stdout:"; cat "$work/out.txt"; exit 1; }
  [ "$(wc -l <"$work/err.txt")" -eq 1 ] || { echo "$want bundle: more than the one message:"; cat "$work/err.txt"; exit 1; }
done
echo "ok"
