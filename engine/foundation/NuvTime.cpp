/*
 * Reads the monotonic clock as microseconds and subtracts an epoch shared by the whole process.
 * NuvTimeInit sets that epoch and should run before times are kept, because earlier readings count
 * from the clock's own origin.
 */
#include "NuvTime.h"

#include <cmath>
#include <ctime>

namespace {

bool g_timeInitialised = false;
int64_t g_epoch = 0;

uint64_t MonotonicMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

}  // namespace

void NuvTime::Scale(NuvTime& out, const NuvTime& time, float factor) {
    // The time is rounded to float first, so beyond 2^24 microseconds (about 16.8 s) single
    // microseconds are lost: 16,777,217 x 1 gives 16,777,216.
    const double product = double(float(time.m_value)) * double(factor);
    if (!(product > 0.0)) {
        out.m_value = 0;  // negative products (and NaN) map to 0
    } else if (product >= 9.2233720368547758e18) {
        // Converting 2^63 or more to int64_t would be undefined, so it saturates.
        out.m_value = INT64_MAX;
    } else {
        out.m_value = int64_t(product);
    }
}

void NuvTimeInit() {
    if (g_timeInitialised) {
        return;
    }
    g_timeInitialised = true;
    // With a zero epoch the reading below is the raw clock, which then becomes the epoch.
    g_epoch = 0;
    NuvTime now;
    NuvTimeGetMicroseconds(now);
    g_epoch = now.GetValue();
}

int64_t NuvTimeGetMicroseconds(NuvTime& out) {
    const int64_t us = int64_t(MonotonicMicroseconds()) - g_epoch;
    out.Set(us);
    return us;
}

int64_t NuvClockGetTime(NuvTime& out) {
    return NuvTimeGetMicroseconds(out);
}

NuvTime NuvClockGetTime() {
    NuvTime t;
    NuvTimeGetMicroseconds(t);
    return t;
}

void NuvTimeNow(NuvTime& out) {
    out.Clear();
    NuvTimeGetMicroseconds(out);
}

float NuvTimeGetSeconds() {
    NuvTime t;
    NuvTimeGetMicroseconds(t);
    return t.ToSeconds();
}

int64_t NuvTimeGetWallClock() {
    return int64_t(std::time(nullptr));
}

void NuvTimeSplit(float x, int* hours, int* minutes, float* seconds, float* fraction) {
    // 3725.5 gives 1 h, 2 min, 5.5 s; without hours it gives 62 min, 5.5 s.
    const float h = hours ? std::floor(x / 60.0f / 60.0f) : 0.0f;
    const float m = minutes ? std::floor((x - h * 3600.0f) / 60.0f) : 0.0f;
    if (hours) *hours = int(h);
    if (minutes) *minutes = int(m);
    if (seconds) {
        const float s = x - h * 3600.0f - m * 60.0f;
        *seconds = fraction ? std::floor(s) : s;
    }
    if (fraction) {
        *fraction = x - std::trunc(x);
    }
}
