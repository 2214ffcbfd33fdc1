#!/usr/bin/env bash
# Installs what is missing, builds and runs the game: in a window where there is a
# display, otherwise headless for a short run. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh dev
game=build/dev/zovrun2
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$game" "$@"
else
  echo "No display: running headless for 600 frames."
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" exec "$game" --frames=600 "$@"
fi
