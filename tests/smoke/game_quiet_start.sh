#!/usr/bin/env bash
# Starts of the game on one home (the first on a fresh one), 300 frames each,
# print no warning or error (routine progress is info, seen only with ZOV_LOG=1)
# and each writes the product catalogue once, then once more for each store
# payload installed.
set -euo pipefail
game="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

for run in first second; do
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --frames=300 --home="$home" >"$home/$run.txt" 2>&1 || {
    echo "$run start: exit status $?"; cat "$home/$run.txt"; exit 1; }
  if grep -E '^(WARNING|ERROR)' "$home/$run.txt"; then
    echo "$run start: the lines above are not routine"; exit 1
  fi
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOV_LOG=1 "$game" --frames=300 --home="$home" >"$home/$run-log.txt" 2>&1
  writes="$(grep -c 'NuvStore::SaveProductCatalogueToDisk() finished' "$home/$run-log.txt" || true)"
  installed="$(grep -c 'QirStoreManager: store payload of .* installed' "$home/$run-log.txt" || true)"
  [ "$writes" = $((1 + installed)) ] || {
    echo "$run start: the catalogue was written $writes times for $installed store payloads"; exit 1; }
done
echo "ok"
