/*
 * Keeps an in-process flag for other audio, true until overridden, and reads the time from
 * std::time.
 */
#include "NuvPlatformServices.h"

#include <ctime>

namespace {
bool g_otherAudioIdle = true;
}

bool NuvIsOtherAudioIdle() {
    return g_otherAudioIdle;
}

void NuvSetOtherAudioIdle(bool idle) {
    g_otherAudioIdle = idle;
}

void NuvPlatformAudioHook() {}

int64_t NuvGetSystemTime() {
    return (int64_t)std::time(nullptr);
}
