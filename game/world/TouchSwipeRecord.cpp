/*
 * Times a touch between Begin and End, then has IsSwipeMotion judge its displacement and duration.
 */
#include "TouchSwipeRecord.h"

#include "PlatformUtilities.h"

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

// Meaningful after End; before that, m_end is not this touch's point.
bool TouchSwipeRecord::IsSwipe() const {
    NuvVector2 displacement;
    displacement.x = m_end.x - m_start.x;
    displacement.y = m_end.y - m_start.y;
    return IsSwipeMotion(displacement, m_time);
}
