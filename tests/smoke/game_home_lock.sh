#!/usr/bin/env bash
# One game on a home folder: a second game on the same home says which process
# holds it and exits 2 while the first goes on; a game after one that was
# killed (SIGKILL) starts, as the system let go of the folder with it.
set -uo pipefail
game="$1"
work="$(mktemp -d)"
first=""
trap '[ -n "$first" ] && kill -9 "$first" 2>/dev/null; rm -rf "$work"' EXIT
home="$work/home"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOV_LOG=0
fail() { echo "$1"; for f in "$work"/*.err; do echo "== $f"; cat "$f"; done; exit 1; }

"$game" --frames=100000000 --home="$home" >"$work/first.out" 2>"$work/first.err" &
first=$!
# It holds the home once its process id is in the lock file.
for _ in $(seq 1200); do
  [ "$(cat "$home/.lock" 2>/dev/null)" = "$first" ] && break
  kill -0 "$first" 2>/dev/null || fail "the first game ended at start"
  sleep 0.1
done
[ "$(cat "$home/.lock" 2>/dev/null)" = "$first" ] || fail "the first game never held its home"

"$game" --frames=3 --home="$home/" >"$work/second.out" 2>"$work/second.err"
status=$?
[ "$status" -eq 2 ] || fail "the second game on the home: exit status $status"
want="ERROR  : zovrun2: the home folder '$home' is in use by process $first; one game runs on a home folder at a time"
[ "$(cat "$work/second.err")" = "$want" ] || fail "the second game's stderr is not: $want"
[ ! -s "$work/second.out" ] || fail "the second game wrote on stdout"
kill -0 "$first" 2>/dev/null || fail "the first game stopped with the second"
[ "$(cat "$home/.lock")" = "$first" ] || fail "the second game changed the lock file"

kill -9 "$first"
wait "$first" 2>/dev/null
first=""
"$game" --frames=30 --home="$home" >"$work/third.out" 2>"$work/third.err"
status=$?
[ "$status" -eq 0 ] || fail "a game after a killed one: exit status $status"
grep -q "in use" "$work/third.err" && fail "a game after a killed one found the home in use"
echo "ok"
