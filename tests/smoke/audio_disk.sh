#!/usr/bin/env bash
# The game plays a sound event from the bank the build packed, mixed into
# SDL's disk audio device. A copy of the bundle adds to the init phase's set
# a common menu script (in place of the bundle's own) that starts
# "ZOV2Audio/master/new/intro_animation" (the bank's 0.8 s, 440 Hz tone at
# half scale); the event's group takes the place of the music's, so the
# splash's menu music (and the menu's, the same request) stays silent over the
# tone. The capture (16-bit stereo at 44100 Hz) must hold that tone soon after
# start, for its length, and silence after it.
set -euo pipefail
game="$1"
build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

[ -s "$build/data/audio/zov2audio.fsb" ] || { echo "the bundle has no packed bank"; exit 1; }
cp -r "$build/data" "$work/bundle"
mkdir -p "$work/bundle/scripts" "$work/home"
cat >"$work/bundle/scripts/luacommon.lua" <<'LUA'
local event = FMODPlaySoundEvent("ZOV2Audio/master/new/intro_animation")
assert(event ~= nil, "intro_animation did not start")
LUA
set_file="$work/bundle/resourcesets/qirglobal.xml"
# The bundle's own common script steps aside for the test's (its functions
# serve windows this short run does not open).
sed -i 's#<name>LuaCommon</name>#<name>LuaCommonShipped</name>#' "$set_file"
sed -i 's#^    </resources>#        <NuvLuaResource>\
            <name>LuaCommon</name>\
            <path>scripts/luacommon.lua</path>\
        </NuvLuaResource>\
    </resources>#' "$set_file"
grep -q LuaCommon "$set_file" || { echo "could not extend $set_file"; exit 1; }
sed -i 's#<value>ZOV2Audio/master/music</value>#<value>ZOV2Audio/master/new</value>#' "$set_file"
grep -A1 '<name>zov2audio_music</name>' "$set_file" | grep -q '<value>ZOV2Audio/master/new</value>' || {
  echo "could not take the music's events out of $set_file"; exit 1; }

# The disk device writes in real time (its default delay), so the capture
# covers the run: 360 frames, some 6 s, which leaves a slow start (a sanitizer
# build on a busy machine) room to reach the tone and play it out.
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" ZOV_LOG=1 \
  "$game" --frames=360 --home="$work/home" --bundle="$work/bundle" >"$work/log.txt" 2>&1 || {
  echo "exit status $?"; cat "$work/log.txt"; exit 1; }
grep -q "Running the common menu script LuaCommon" "$work/log.txt" || {
  echo "the common menu script did not run"; cat "$work/log.txt"; exit 1; }

# One line per frame: left right. The tone is measured from its first loud
# frame over the next 1.2 s (its 0.8 s and the silence after it).
head -c $((10 * 44100 * 4)) "$work/out.raw" | od -An -v -td2 -w4 | awk '
  function abs(v) { return v < 0 ? -v : v }
  { l[NR - 1] = $1; r[NR - 1] = $2 }
  END {
    frames = NR; rate = 44100; first = -1
    for (n = 0; n < frames && first < 0; n++) if (abs(l[n]) > 1000 || abs(r[n]) > 1000) first = n
    if (first < 0) { print "the capture is silent (" frames " frames)"; exit 1 }
    end = first + int(1.2 * rate); if (end > frames) end = frames
    last = first; peak = 0; crossings = 0; tone_crossings = 0; unbalanced = 0; prev = l[first]
    for (n = first; n < end; n++) {
      if ((l[n] < 0) != (prev < 0)) crossings++
      if (abs(l[n]) > 1000 || abs(r[n]) > 1000) { last = n; tone_crossings = crossings }
      if (abs(l[n]) > peak) peak = abs(l[n])
      if (l[n] != r[n]) unbalanced++
      prev = l[n]
    }
    start = first / rate; length_s = (last - first + 1) / rate
    hertz = tone_crossings / 2 / length_s
    printf "frames %d, tone from %.3f s for %.3f s, %.1f Hz, peak %d\n", frames, start, length_s, hertz, peak
    bad = 0
    # The device writes from its opening, before the bundle loads: a
    # sanitizer build on a busy machine takes a few seconds to get there.
    if (start > 5.0) { print "the tone started late"; bad = 1 }
    if (length_s < 0.78 || length_s > 0.82) { print "the tone did not last the sample length"; bad = 1 }
    if (hertz < 430 || hertz > 450) { print "not the bank sample tone"; bad = 1 }
    if (peak < 12000 || peak > 20000) { print "unexpected level"; bad = 1 }
    if (unbalanced > 0) { print "left and right differ in " unbalanced " frames"; bad = 1 }
    if ((end - 1 - last) / rate < 0.2) { print "the capture ends before the tone is over"; bad = 1 }
    exit bad
  }' || { tail -20 "$work/log.txt"; exit 1; }
echo "ok"
