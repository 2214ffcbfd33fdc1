#!/usr/bin/env bash
# Installs what is missing, builds and runs the game: in a window where there is a
# display, otherwise headless for a short run. Extra arguments go to the game, which
# runs in the folder this was started from (a relative --home is read from there).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root" && scripts/deps.sh && scripts/build.sh dev)
game="$root/build/dev/zovrun2"
for arg in "$@"; do
  case "$arg" in
    -h | --help) exec "$game" "$@" ;;
  esac
done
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
[[ "$home" == /* ]] || home="$PWD/$home"
# The game checks its options: a count that is none is its to report.
case "$frames" in '' | *[!0-9]*) asked="" ;; *) asked=" for $frames frames" ;; esac
echo "No display: running headless (SDL offscreen video, ${SDL_AUDIODRIVER:-dummy} audio)$asked."
# A Ctrl-C reaches the game too, which then ends cleanly (exit status 0) before its frames are done.
stopped=""
trap 'stopped=yes' INT TERM
start=$(date +%s.%N)
status=0
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$game" --frames="$frames" "$@" || status=$?
trap - INT TERM
seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
if [ "$status" -ne 0 ]; then
  echo "$game exited with status $status after $seconds s."
elif [ -n "$stopped" ]; then
  echo "$game was stopped after $seconds s (exit status 0)."
else
  echo "Ran $game: $frames frames in $seconds s, exit status 0."
fi
[ "$status" -ne 0 ] || echo "Home folder (profile, documents, caches): $home"
echo "Warnings and errors appear above; for the whole log run again with ZOV_LOG=1 (it goes to stderr)."
exit "$status"
