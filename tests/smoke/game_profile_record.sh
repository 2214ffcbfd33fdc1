#!/usr/bin/env bash
# The player's record in the game's own profile file: the first run writes
# the record's keys with their first-start values, and the next run reads the
# file back and writes it out unchanged.
set -euo pipefail
game="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {  # log file
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --frames=5 --home="$work/home" >"$1" 2>&1 || {
    echo "exit status $?"; cat "$1"; exit 1; }
}
prefs="$work/home/Library/Preferences/zovrun2.prefs"

run "$work/1.txt"
for line in "i 'currency 0" "i 'premium_currency 5" "i 'team 2" "i 'rate_popup_counter 10" \
            "b 'premium_currency_initially_awarded 1" "s 'bg_music 'music_sky_02" "s 'body_asset 'body_camp" \
            "s 'wings_asset 'wings_basic" "b 'unlock_boost_extra_jump 1" "b 'unlock_iceworld 0" "i 'boost_2 -1"; do
  grep -qxF "$line" "$prefs" || { echo "missing '$line':"; cat "$prefs"; exit 1; }
done
if grep -q "required table" "$work/1.txt"; then cat "$work/1.txt"; exit 1; fi
cp "$prefs" "$work/first.prefs"

run "$work/2.txt"
# (The day counters may move if midnight falls between the runs; every save
# stamps a new generation and the micro-goal slots' clock time, each start
# counts a session, and the closing line sums the file.)
keep() { grep -v -e "day" -e "profile_save_generation" -e "_expiry_time" -e "sessions_count" -e "^end " "$1" | sort; }
diff <(keep "$work/first.prefs") <(keep "$prefs") || { echo "the second run changed the profile"; exit 1; }
echo "ok"
