// The online client's time: the wall clock (whole seconds since 1970) that
// retry times and the storage's timed writes are measured on, and the sleep
// that paces the worker. Both go through replaceable functions so that tests
// can run minutes of client time in milliseconds.
//
//     int64_t now = VantryClock::Now();
//     VantryClock::Sleep(200);
//
//     VantryClock::SetSource(&FakeNow, &FakeSleep);  // tests only
//     VantryClock::SetSource(nullptr, nullptr);      // back to the system
#pragma once

#include <cstdint>

class VantryClock {
public:
    typedef int64_t (*NowFunction)();
    typedef void (*SleepFunction)(unsigned int milliseconds);

    // Seconds since 1970 (NuvTimeGetWallClock unless replaced).
    static int64_t Now();
    // Suspends the calling thread (NuvSleepMilliseconds unless replaced).
    static void Sleep(unsigned int milliseconds);
    // Null restores the system function. Set before any client thread runs.
    static void SetSource(NowFunction now, SleepFunction sleep);
};
