#!/usr/bin/env bash
# The game's command line as a person types it. Each case runs zovrun2 from a
# working folder of the test's own, headless, on a fresh home and a bundle of
# links to the build's, and compares its exit status and its whole stderr
# (without the developer log: warnings and errors only). An argument the game
# refuses stops it before it starts anything: nothing is made in the home
# folder. No case writes inside the bundle. --help prints the options of the
# README's table, one a line, in its order.
set -uo pipefail
game="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
built="$(dirname "$game")/data"
[ -d "$built" ] || { echo "no bundle beside $game"; exit 1; }

# A bundle of links to the build's, with a definitions/ folder of its own.
link_bundle() {
  local bundle="$1" entry
  mkdir -p "$bundle/definitions"
  for entry in "$built"/*; do
    [ "$(basename "$entry")" = definitions ] || ln -s "$entry" "$bundle/"
  done
  for entry in "$built"/definitions/*; do ln -s "$entry" "$bundle/definitions/"; done
}
bundle="$work/bundle"
link_bundle "$bundle"
listing() { (cd "$bundle" && find . -maxdepth 2 | sort); }
listing >"$work/bundle-before.txt"
mkdir -p "$work/cwd" "$work/file-parent"
: >"$work/file-parent/file"

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# run NAME=VALUE... -- ARGS...: runs the game in $work/cwd, without a display
# unless one is given; sets status, err, out (124: still running after five
# minutes, as a game that ignores its --frames). (A runtime folder of its own
# keeps the display libraries from complaining of a missing one.)
mkdir -m 700 "$work/runtime"
run() {
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  (cd "$work/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    ZOV_LOG=0 XDG_RUNTIME_DIR="$work/runtime" "${envs[@]}" timeout 300 "$game" "$@") >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  err="$(cat "$work/err.txt")"
  out="$(cat "$work/out.txt")"
}

# expect NAME STATUS STDERR: the last run's status and whole stderr.
expect() {
  [ "$status" = "$2" ] || fail "$1: exit status $status, want $2"
  [ "$err" = "$3" ] || fail "$1: stderr
--- got
$err
--- want
$3"
}

# A refused command line: exit status 2, one line on stderr, nothing on
# stdout, no home folder made. refused NAME STDERR ARGS...
refused() {
  local name="$1" want="$2" home="$work/home-$RANDOM$RANDOM"
  shift 2
  run -- --home="$home" "$@"
  expect "$name" 2 "ERROR  : zovrun2: $want"
  [ -z "$out" ] || fail "$name: output on stdout: $out"
  [ ! -e "$home" ] || fail "$name: the home folder was made: $(cd "$home" && find . | head -5)"
}

refused "an unknown option" \
  'unknown option "--fram=10"; zovrun2 --help lists the options' --bundle="$bundle" --fram=10
refused "a word that is no number" \
  '--frames takes a whole number of frames, 1 or more, not "abc"' --bundle="$bundle" --frames=abc
refused "a negative number" \
  '--frames takes a whole number of frames, 1 or more, not "-5"' --bundle="$bundle" --frames=-5
refused "a hexadecimal number" \
  '--frames takes a whole number of frames, 1 or more, not "0x10"' --bundle="$bundle" --frames=0x10
refused "no frames" \
  '--frames takes a whole number of frames, 1 or more, not "0"' --bundle="$bundle" --frames=0
refused "an empty value" \
  '--frames needs a whole number of frames, 1 or more (--frames=N)' --bundle="$bundle" --frames=
refused "an option where the value goes" \
  '--frames needs a whole number of frames, 1 or more (--frames=N)' --bundle="$bundle" --frames --debug-menu
refused "a value given to a switch" \
  '--debug-menu is a switch and takes no value, not "--debug-menu=yes"' --bundle="$bundle" --debug-menu=yes
refused "a switch before a stray word" \
  'unexpected argument "myhome" (options begin with --; zovrun2 --help lists the options)' \
  --bundle="$bundle" --skip_tutorial myhome
refused "a port that is none" \
  '--script-debugger takes a TCP port (1-65535), not "70000"' --bundle="$bundle" --script-debugger=70000
refused "a bundle that is a file" \
  "the game data folder '$work/file-parent/file' is not a folder; build the game (its data goes beside the executable) or pass --bundle=DIR" \
  --bundle=../file-parent/file
refused "a missing bundle" \
  "the game data folder '$work/cwd/nowhere' is missing; build the game (its data goes beside the executable) or pass --bundle=DIR" \
  --bundle=nowhere
refused "a home inside the bundle" \
  "the home folder \"$bundle/myhome\" lies inside the game data folder \"$bundle\", which the game never writes into; pass another --home=DIR" \
  --bundle="$bundle" --home="$bundle/myhome"
# --home without a value: its own case, as refused() gives a home first.
run -- --bundle="$bundle" --home
expect "a home without a value" 2 "ERROR  : zovrun2: --home needs a folder (--home=DIR)"

# --help and -h: the README's table of options, one a line, exit 0.
readme_options="$(sed -n '/^## Options$/,/^## /p' "$source_dir/README.md" | grep '^| `-' | cut -d'|' -f2 |
  sed -e 's/`//g' -e 's/^ *//' -e 's/ *$//')"
[ "$(echo "$readme_options" | wc -l)" -ge 10 ] || fail "README: no table of options found"
for help in --help -h; do
  run -- --fram=10 "$help"
  expect "$help" 0 ""
  [ "$(echo "$out" | head -1)" = "usage: zovrun2 [OPTION]... [zov2://play]" ] || fail "$help: usage line: $out"
  listed="$(echo "$out" | tail -n +2 | sed -e 's/^  //' -e 's/  .*//')"
  [ "$listed" = "$readme_options" ] || fail "$help: the options differ from the README's table
--- --help
$listed
--- README
$readme_options"
done

# Runs that start the game (a few frames each).
# A relative home is read from the working folder, never from the bundle.
run -- --bundle="$bundle" --home=myhome --frames=3
expect "a relative home" 0 ""
[ -d "$work/cwd/myhome/Documents" ] && [ -s "$work/cwd/myhome/Library/Private Documents/identifier_for_vendor" ] ||
  fail "a relative home: the game's files are not in $work/cwd/myhome"

# An address of another scheme than https, or a trust file that is not there:
# said at start, and the game's own server runs.
run -- --bundle="$bundle" --home="$work/home-http" --frames=3 --server=http://127.0.0.1:9
expect "an http server" 0 \
  "WARNING: --server is neither \"embedded\" nor an https address: \"http://127.0.0.1:9\"; the game's own server is started instead"
[ -s "$work/home-http/Library/Server/ca.pem" ] || fail "an http server: the game's own server did not start"
run -- --bundle="$bundle" --home="$work/home-ca" --frames=3 --server=https://127.0.0.1:9 --server-ca=ca.pem
expect "a missing --server-ca" 0 \
  "WARNING: --server-ca: \"$work/cwd/ca.pem\" is not a readable file; the game's own server is started instead"
[ -s "$work/home-ca/Library/Server/ca.pem" ] || fail "a missing --server-ca: the game's own server did not start"
trusting="$work/bundle-trust"
link_bundle "$trusting"
rm "$trusting/definitions/services.json"
echo '{"server": "https://127.0.0.1:9", "trust_file": "ours.pem"}' >"$trusting/definitions/services.json"
run -- --bundle="$trusting" --home="$work/home-trust" --frames=3
expect "a missing trust_file" 0 \
  "WARNING: $trusting/definitions/services.json: \"trust_file\": \"$trusting/definitions/ours.pem\" is not a readable file; the game's own server is started instead"
[ -s "$work/home-trust/Library/Server/ca.pem" ] || fail "a missing trust_file: the game's own server did not start"
cp "$work/home-trust/Library/Server/ca.pem" "$trusting/definitions/ours.pem"
run -- --bundle="$trusting" --home="$work/home-trusted" --frames=3
[ "$status" = 0 ] || fail "a trust_file beside services.json: exit status $status"
case "$err" in *"readable file"*) fail "a trust_file beside services.json was not found: $err" ;; esac
[ ! -e "$work/home-trusted/Library/Server" ] || fail "a trust_file beside services.json: the own server started"

# A display that does not answer: said, and the game runs headless.
display=":$((4000 + RANDOM % 1000))"
[ ! -e "/tmp/.X11-unix/X${display#:}" ] || display=":5999"
run SDL_VIDEODRIVER= DISPLAY="$display" -- --bundle="$bundle" --home="$work/home-display" --frames=3
expect "a display that does not answer" 0 "WARNING: zovrun2: no display at $display: running headless"
run SDL_VIDEODRIVER= -- --bundle="$bundle" --home="$work/home-display" --frames=3
expect "no display" 0 "WARNING: zovrun2: no display: running headless"

# Links: an unknown one is named; the quick start's in any case is taken.
run -- --bundle="$bundle" --home="$work/home-links" --frames=3 zov2://nowhere
expect "an unknown link" 0 'WARNING: zovrun2: the link "zov2://nowhere" is not one the game knows; left unused'
run ZOV_LOG=1 -- --bundle="$bundle" --home="$work/home-links" --frames=3 ZOV2://PLAY
[ "$status" = 0 ] || fail "ZOV2://PLAY: exit status $status"
grep -q "QirApplication: quick start asked by ZOV2://PLAY" "$work/err.txt" || fail "ZOV2://PLAY: no quick start"

# Under a low open-file limit the game runs offline and says so (the server
# names the limit, the game that it is offline), and requests nothing from the
# empty address it has for a server.
(ulimit -n 120 && run -- --bundle="$bundle" --home="$work/home-files" --frames=30 && echo "$status" >"$work/status-files")
err="$(cat "$work/err.txt")"
status="$(cat "$work/status-files" 2>/dev/null)"
[ "$status" = 0 ] || fail "a low open-file limit: exit status $status"
echo "$err" | grep -q "^ERROR  : QirGameServer: the game's own server did not start (data folder $work/home-files/Library/Server); online features are offline$" ||
  fail "a low open-file limit: not said: $err"
others="$(echo "$err" | grep -v -e "online features are offline" -e "^ERROR  : ZovServer::Start() cannot serve: an open-file limit of 120 ")"
[ -z "$others" ] || fail "a low open-file limit: more than the two lines: $others"

listing >"$work/bundle-after.txt"
diff "$work/bundle-before.txt" "$work/bundle-after.txt" >/dev/null ||
  fail "the bundle changed: $(diff "$work/bundle-before.txt" "$work/bundle-after.txt")"
[ "$failures" = 0 ] || exit 1
echo "ok"
