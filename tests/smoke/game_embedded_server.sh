#!/usr/bin/env bash
# The game's own server, started in the game's process (run without a network
# by the test set-up): by default it listens on loopback with its state and
# authority under the home folder, and counts as reachable; a named server
# starts nothing, and one whose name does not resolve counts as unreachable;
# an address no transfer can use, or one with more than a scheme, host and
# port, starts the game's own server instead.
set -euo pipefail
game="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
run() {
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOV_LOG=1 "$game" --frames=150 "$@" >"$home/out.txt" 2>&1 || {
    echo "exit status $?"; cat "$home/out.txt"; exit 1; }
}
expect() {
  grep -q -- "$1" "$home/out.txt" || { echo "missing: $1"; cat "$home/out.txt"; exit 1; }
}

run --home="$home/embedded"
expect "QirGameServer: embedded server at https://127.0.0.1:"
expect "QirReachabilityObserver: reachable"
[ -s "$home/embedded/Library/Server/ca.pem" ] && [ -s "$home/embedded/Library/Server/server.sqlite" ] || {
  echo "no server state under Library/Server"; ls -R "$home/embedded/Library"; exit 1; }

# An address no transfer could use is reported, and the game's own server runs.
run --home="$home/unusable" "--server=https://zovrun2 nowhere:4443"
expect '--server is an address no transfer can use (Bad hostname): "https://zovrun2 nowhere:4443"'
expect "QirGameServer: embedded server at https://127.0.0.1:"

# So is one with a query, which every request would carry in front of its path.
run --home="$home/query" "--server=https://127.0.0.1:4443?x"
expect '--server has a query ("?x"): "https://127.0.0.1:4443?x"; the game'"'"'s own server is started instead'
expect "QirGameServer: embedded server at https://127.0.0.1:"

run --home="$home/remote" --server=https://zovrun2-nowhere.invalid:4443
expect "QirGameServer: the server at https://zovrun2-nowhere.invalid:4443"
expect "QirReachabilityObserver: not reachable"
grep -q "QirReachabilityObserver: reachable" "$home/out.txt" && { echo "an unresolvable server counted as reachable"; exit 1; }
[ ! -e "$home/remote/Library/Server" ] || { echo "a named server started the embedded one"; exit 1; }
echo "ok"
