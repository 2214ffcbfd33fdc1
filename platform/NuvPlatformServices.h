#pragma once
// Small platform queries: other programs' audio and the system time.

#include <cstdint>

// True when no other program's audio is playing. No other audio is ever
// reported on this platform unless a test says otherwise.
bool NuvIsOtherAudioIdle();
// Overrides the answer of NuvIsOtherAudioIdle (for tests).
void NuvSetOtherAudioIdle(bool idle);
// The platform's audio hook: nothing on this platform.
void NuvPlatformAudioHook();
// Calendar time in whole seconds since 1970.
int64_t NuvGetSystemTime();
