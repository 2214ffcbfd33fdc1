#!/usr/bin/env bash
# scripts/run.sh without a display, on a copy of the script whose package and
# build steps do nothing, over the built game: it reports the frames the game
# ran only when the game ran them, and the exit status of a game that refused
# its options; the game runs in the folder the script was started from.
set -uo pipefail
game="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/tree/build/dev" "$work/cwd"
cp "$source_dir/scripts/run.sh" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/tree/scripts/deps.sh"
cp "$work/tree/scripts/deps.sh" "$work/tree/scripts/build.sh"
chmod +x "$work/tree/scripts/"*.sh
ln -s "$game" "$work/tree/build/dev/zovrun2"

run() {
  (cd "$work/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ZOV_LOG=0 \
    timeout 300 "$work/tree/scripts/run.sh" "$@") >"$work/out.txt" 2>&1
  status=$?
}

run --frames=3 --home=home
[ "$status" = 0 ] || { echo "a short run: exit status $status"; cat "$work/out.txt"; exit 1; }
grep -q "^Ran .*zovrun2: 3 frames in [0-9.]* s, exit status 0\.$" "$work/out.txt" ||
  { echo "a short run: no report of its frames"; cat "$work/out.txt"; exit 1; }
grep -qx "Home folder (profile, documents, caches): $work/cwd/home" "$work/out.txt" ||
  { echo "a short run: the home folder is not the one in the working folder"; cat "$work/out.txt"; exit 1; }
[ -d "$work/cwd/home/Library" ] || { echo "a short run: no home in the working folder"; exit 1; }

run --frames=abc
[ "$status" = 2 ] || { echo "a refused option: exit status $status"; cat "$work/out.txt"; exit 1; }
grep -q "zovrun2 exited with status 2 after [0-9.]* s\.$" "$work/out.txt" ||
  { echo "a refused option: no exit status"; cat "$work/out.txt"; exit 1; }
if grep -q "frames in" "$work/out.txt"; then
  echo "a refused option: frames reported"; cat "$work/out.txt"; exit 1
fi
echo "ok"
