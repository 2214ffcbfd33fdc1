#!/usr/bin/env bash
# The game started with a small bundle (only the splash's resource sets, the
# common pack with the shaders, pictures, window trees and strings) draws its
# splash window in a window: under a virtual X server when one can be started,
# else on SDL's offscreen driver. Every frame report of the developer log made
# while the splash is up (from its resource set's load until the loading node
# completes, which on a busy machine can be after only a few frames) shows the
# six items of the splash (sky, stars, title, caption panel, caption, version
# text) and the three of its loading tip (panel, picture, text): nine items,
# ten once the activity indicator's spinner shows (the load it waits for goes
# on for a second and more here: the bundle lacks the main phase's sets), in
# as many draws or fewer (alike items may be drawn together).
set -euo pipefail
game="$1"
build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bundle="$work/bundle"
for part in resourcesets/qirsplash.xml resourcesets/qirglobal.xml qlcmn.pak textures/ui ui fonts strings/splash_en.strtab; do
  mkdir -p "$bundle/$(dirname "$part")"
  cp -r "$build/data/$part" "$bundle/$part"
done

if command -v xvfb-run >/dev/null 2>&1; then
  run=(env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ZOV_LOG=1 xvfb-run -a -s "-screen 0 1280x800x24")
else
  run=(env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOV_LOG=1)
fi
"${run[@]}" "$game" --frames=61 --home="$work/home" --bundle="$bundle" >"$work/out.txt" 2>&1 || {
  echo "exit status $?"; cat "$work/out.txt"; exit 1; }
grep -q "Loading node MainFromBootLoadingFlowNode entered" "$work/out.txt" || { echo "no splash node"; cat "$work/out.txt"; exit 1; }
# The reports between the splash's load and the end of the loading node.
awk '/Resource set QirSplashResourceSet read from .*loaded/ { up = 1; next }
     /Loading node MainFromBootLoadingFlowNode complete/ { up = 0 }
     up && /Frame [0-9]+: / { print }' "$work/out.txt" >"$work/splash.txt"
[ -s "$work/splash.txt" ] || { echo "no frame drawn while the splash was up"; grep -E "Frame |QirSplashResourceSet|complete after" "$work/out.txt"; exit 1; }
if grep -qvE "Frame [0-9]+: [1-9][0-9]? draws of (9|10) items" "$work/splash.txt"; then
  echo "splash not drawn"; cat "$work/splash.txt"; exit 1
fi
echo "ok"
