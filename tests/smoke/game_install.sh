#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: the game and the server in bin/,
# the bundle in share/zovrun2/data, the desktop entry naming its icon, and the
# icon itself; the installed game, started as a user starts it (no --bundle),
# finds the installed data: a short headless run ends with exit status 0 and
# nothing on stderr (the source tree's unbuilt data/ would fill it).
set -euo pipefail
build="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix/usr" >"$prefix/install.txt" || {
  echo "cmake --install failed"; cat "$prefix/install.txt"; exit 1; }
for file in bin/zovrun2 bin/zovrun2-server share/zovrun2/data/qlcmn.pak share/applications/zovrun2.desktop \
  share/icons/hicolor/256x256/apps/zovrun2.png; do
  [ -s "$prefix/usr/$file" ] || { echo "not installed: $file"; exit 1; }
done
grep -qx "Icon=zovrun2" "$prefix/usr/share/applications/zovrun2.desktop" || {
  echo "the desktop entry names no icon"; cat "$prefix/usr/share/applications/zovrun2.desktop"; exit 1; }
# A 256 x 256 PNG, as its folder says.
size="$(od -An -tx1 -j16 -N8 "$prefix/usr/share/icons/hicolor/256x256/apps/zovrun2.png" | tr -d ' \n')"
[ "$size" = "0000010000000100" ] || { echo "the icon is not 256 x 256: $size"; exit 1; }

mkdir "$prefix/run"
status=0
(cd "$prefix/run" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  ZOV_LOG=0 timeout 300 "$prefix/usr/bin/zovrun2" --frames=5 --home=home) >"$prefix/out.txt" 2>"$prefix/err.txt" ||
  status=$?
[ "$status" = 0 ] || { echo "the installed game: exit status $status"; cat "$prefix/err.txt"; exit 1; }
[ ! -s "$prefix/err.txt" ] || { echo "the installed game said:"; head -20 "$prefix/err.txt"; exit 1; }
[ -d "$prefix/run/home/Library/Server" ] || { echo "the installed game made no home"; exit 1; }
echo "ok"
