/*
 * Decides whether a touch was a swipe from its straight-line length and average speed. A record
 * adds up frame time between Begin and End, then IsSwipe hands the difference of the two points to
 * IsSwipeMotion. The limits are cached for all records, so a changed logical screen counts only
 * after ResetSwipeLimits.
 */
#include "TouchSwipeRecord.h"

#include <cmath>

#include "NuvApplicationParameters.h"

namespace {
float g_swipeDistanceLimit = 0.0f;
float g_swipeSpeedLimit = 0.0f;

// The logical screen; before the application's parameters exist, a 640 x 480
// one.
NuvRect<int> LogicalScreen() {
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    return parameters ? parameters->m_virtualScreen : NuvRect<int>{0, 480, 0, 640};
}
}  // namespace

bool IsSwipeMotion(const NuvVector2& displacement, float time) {
    const float squared = displacement.x * displacement.x + displacement.y * displacement.y;
    const float length = squared < 3e-38f ? 0.0f : std::sqrt(squared);
    if (g_swipeDistanceLimit == 0.0f) g_swipeDistanceLimit = 0.05f * float(LogicalScreen().left);
    if (length < g_swipeDistanceLimit) return false;
    if (std::fabs(time) < 1e-6f) return false;
    // With a right bound of 640 the limit is 128, so 64 units in 0.5 s just pass.
    if (g_swipeSpeedLimit == 0.0f) g_swipeSpeedLimit = 0.2f * float(LogicalScreen().right);  // per second
    return length / time >= g_swipeSpeedLimit;
}

void ResetSwipeLimits() {
    g_swipeDistanceLimit = 0.0f;
    g_swipeSpeedLimit = 0.0f;
}

void TouchSwipeRecord::Begin(const NuvVector2& point) {
    m_start = point;
    m_time = 0.0f;
    m_active = true;
}

void TouchSwipeRecord::Update(float dt) {
    if (m_active) m_time += dt;
}

void TouchSwipeRecord::End(const NuvVector2& point) {
    m_end = point;
    m_active = false;
}

// Call it after End: until then m_end does not belong to this touch.
bool TouchSwipeRecord::IsSwipe() const {
    NuvVector2 displacement;
    displacement.x = m_end.x - m_start.x;
    displacement.y = m_end.y - m_start.y;
    return IsSwipeMotion(displacement, m_time);
}
