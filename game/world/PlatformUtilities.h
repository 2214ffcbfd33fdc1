#pragma once
// Small services the game shares with the framework: web addresses (the
// platform's URL opener) and the wall clock in microseconds.
//
//   int64_t now = GetWallClockMicroseconds();
//
// Main thread only.

#include <cstdint>

#include "NuvString.h"
#include "NuvURLOpener.h"

// Seconds since the Unix epoch × 1000000 plus the microseconds of the current
// second (gettimeofday, no time zone).
int64_t GetWallClockMicroseconds();
