/*
 * Tells the time and sleeps through two replaceable function pointers, where null means the system
 * function.
 */
#include "VantryClock.h"

#include <atomic>

#include "NuvThread.h"
#include "NuvTime.h"

namespace {
std::atomic<VantryClock::NowFunction> g_now{nullptr};
std::atomic<VantryClock::SleepFunction> g_sleep{nullptr};
}  // namespace

int64_t VantryClock::Now() {
    // Tested and called through one loaded copy, so a change in between cannot lead to a null
    // call.
    NowFunction now = g_now.load();
    return now ? now() : NuvTimeGetWallClock();
}

void VantryClock::Sleep(unsigned int milliseconds) {
    SleepFunction sleep = g_sleep.load();
    if (sleep) {
        sleep(milliseconds);
    } else {
        NuvSleepMilliseconds(milliseconds);
    }
}

void VantryClock::SetSource(NowFunction now, SleepFunction sleep) {
    g_now.store(now);
    g_sleep.store(sleep);
}
