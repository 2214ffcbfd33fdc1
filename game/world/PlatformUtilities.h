#pragma once
// Small services the game shares with the framework: web addresses (the
// platform's URL opener), the wall clock in microseconds and the swipe test of
// the UI touch adapter.
//
//   int64_t now = GetWallClockMicroseconds();
//
// Main thread only.

#include <cstdint>

#include "NuvMath.h"
#include "NuvString.h"
#include "NuvURLOpener.h"

// Seconds since the Unix epoch × 1000000 plus the microseconds of the current
// second (gettimeofday, no time zone).
int64_t GetWallClockMicroseconds();

// The swipe test: displacement in logical screen units, time in seconds. A
// displacement shorter than 0.05 × the logical screen's left bound, or a time
// below 1e-6, is not a swipe; otherwise the speed must be at least 0.2 × the
// logical screen's right bound. Both limits are computed once per process
// from the application parameters (while they are still 0, again on every
// call).
bool IsSwipeMotion(const NuvVector2& displacement, float time);
// Forgets both cached limits (the next test computes them again).
void ResetSwipeLimits();
