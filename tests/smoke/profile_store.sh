#!/usr/bin/env bash
# The player's profile across runs: a first run resets it to the defaults and
# writes it under the home root; a second run with the same --home reads it
# back. A second home over the same --cloud-dir adopts the profile from there.
set -euo pipefail
game="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {  # home, log file, extra options
  local home="$1" log="$2"; shift 2
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZOV_LOG=1 "$game" --frames=5 --home="$home" "$@" >"$log" 2>&1 || {
    echo "exit status $?"; cat "$log"; exit 1; }
}
expect() {  # log file, text
  grep -q "$2" "$1" || { echo "missing '$2' in $1:"; cat "$1"; exit 1; }
}

run "$work/a" "$work/1.txt" --cloud-dir "$work/cloud"
expect "$work/1.txt" "QirProfileStore: stored version 0, profile reset to defaults"
prefs="$work/a/Library/Preferences/zovrun2.prefs"
[ -f "$prefs" ] || { echo "no profile file"; exit 1; }
grep -q "^i 'MOBILE_PROFILE_VERSION 21$" "$prefs" || { echo "no version 21:"; cat "$prefs"; exit 1; }
grep -q "^s 'last_shutdown_day '[0-9]" "$prefs" || { echo "no day recorded:"; cat "$prefs"; exit 1; }

run "$work/a" "$work/2.txt" --cloud-dir "$work/cloud"
expect "$work/2.txt" "QirProfileStore: profile loaded (version 21"

# A fresh home finds version 21 only in the cloud: loaded, not reset.
run "$work/b" "$work/3.txt" --cloud-dir "$work/cloud"
expect "$work/3.txt" "QirProfileStore: profile loaded (version 21"
grep -q "^i 'MOBILE_PROFILE_VERSION 21$" "$work/b/Library/Preferences/zovrun2.prefs" || {
  echo "the second home did not adopt the profile"; exit 1; }
echo "ok"
