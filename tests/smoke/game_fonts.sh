#!/usr/bin/env bash
# The game's init phase loads the three UI fonts the build rendered into the
# bundle, each with its two pages and its atlas, and nothing about fonts or
# their textures goes wrong on the way.
set -euo pipefail
game="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOV_LOG=1 "$game" --frames=10 --home="$home" >"$home/out.txt" 2>&1 || {
  echo "exit status $?"; cat "$home/out.txt"; exit 1; }
for font in font_regular font_bold font_digits; do
  grep -q "Font $font loaded: 2 pages, 1 textures" "$home/out.txt" || {
    echo "$font did not load"; grep -i font "$home/out.txt"; exit 1; }
done
if grep -E "^(ERROR|WARNING).*([Ff]ont|_0\.png)" "$home/out.txt"; then
  echo "font errors"; exit 1
fi
echo "ok"
