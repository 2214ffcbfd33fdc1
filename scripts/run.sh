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
fi

# Headless: a short run, then a word on what ran and where its files are.
frames=600
# The game's own default home: $XDG_DATA_HOME/zovrun2 when that is absolute.
if [[ "${XDG_DATA_HOME:-}" == /* ]]; then home="$XDG_DATA_HOME/zovrun2"; else home="$HOME/.local/share/zovrun2"; fi
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[$i]}" in
    --frames=*) frames="${args[$i]#--frames=}" ;;
    --frames) frames="${args[$((i + 1))]:-$frames}" ;;
    --home=*) home="${args[$i]#--home=}" ;;
    --home) home="${args[$((i + 1))]:-$home}" ;;
  esac
done
echo "No display: running headless (SDL offscreen video, ${SDL_AUDIODRIVER:-dummy} audio) for $frames frames."
start=$(date +%s.%N)
status=0
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$game" --frames="$frames" "$@" || status=$?
seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
echo "Ran $game: $frames frames in $seconds s, exit status $status."
echo "Home folder (profile, documents, caches): $home"
echo "Warnings and errors appear above; for the whole log run again with ZOV_LOG=1 (it goes to stderr)."
exit "$status"
