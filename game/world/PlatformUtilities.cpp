/*
 * Reads the system's wall clock, which can jump when the clock is set.
 */
#include "PlatformUtilities.h"

#include <sys/time.h>

int64_t GetWallClockMicroseconds() {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    // Widened before multiplying, so a 32-bit tv_sec cannot overflow.
    return int64_t(now.tv_sec) * 1000000 + int64_t(now.tv_usec);
}
