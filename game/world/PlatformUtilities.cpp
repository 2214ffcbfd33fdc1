#include "PlatformUtilities.h"

#include <sys/time.h>

#include <cmath>

#include "NuvApplicationParameters.h"

namespace {
float g_swipeDistanceLimit = 0.0f;
float g_swipeSpeedLimit = 0.0f;

}  // namespace

int64_t GetWallClockMicroseconds() {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000000 + int64_t(now.tv_usec);
}

bool IsSwipeMotion(const NuvVector2& displacement, float time) {
    const float squared = displacement.x * displacement.x + displacement.y * displacement.y;
    const float length = squared < 3e-38f ? 0.0f : std::sqrt(squared);
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    if (g_swipeDistanceLimit == 0.0f && parameters)
        g_swipeDistanceLimit = 0.05f * float(parameters->m_virtualScreen.left);
    if (length < g_swipeDistanceLimit) return false;
    if (std::fabs(time) < 1e-6f) return false;
    if (g_swipeSpeedLimit == 0.0f && parameters)
        g_swipeSpeedLimit = 0.2f * float(parameters->m_virtualScreen.right);
    return length / time >= g_swipeSpeedLimit;
}

void ResetSwipeLimits() {
    g_swipeDistanceLimit = 0.0f;
    g_swipeSpeedLimit = 0.0f;
}
