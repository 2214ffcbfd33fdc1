#pragma once
// One touch followed from its start to its end, with which the UI touch
// adapter recognises a swipe.
//
//   record.Begin(touchPoint);           // touch began
//   record.Update(dt);                  // every adapter update, dt in seconds
//   record.End(endPoint);               // touch ended
//   if (record.IsSwipe()) ...           // IsSwipeMotion(end - start, time)
//
// Points are screen pixels; main thread only.

#include "NuvMath.h"

// The swipe test: displacement in logical screen units, time in seconds. A
// displacement shorter than 0.05 × the logical screen's left bound, or a time
// below 1e-6, is not a swipe; otherwise the speed must be at least 0.2 × the
// logical screen's right bound. Both limits are computed once per process
// from the application parameters (while they are still 0, again on every
// call).
bool IsSwipeMotion(const NuvVector2& displacement, float time);
// Forgets both cached limits (the next test computes them again).
void ResetSwipeLimits();

class TouchSwipeRecord {
public:
    TouchSwipeRecord() = default;
    ~TouchSwipeRecord() = default;

    // start = point, time 0, active; the end keeps its value.
    void Begin(const NuvVector2& point);
    // While active the time grows by dt (seconds); otherwise nothing.
    void Update(float dt);
    // end = point, not active; the time keeps its value.
    void End(const NuvVector2& point);
    bool IsSwipe() const;

    const NuvVector2& GetStart() const { return m_start; }
    const NuvVector2& GetEnd() const { return m_end; }
    float GetTime() const { return m_time; }
    bool IsActive() const { return m_active; }

private:
    NuvVector2 m_start;
    NuvVector2 m_end;
    float m_time = 0.0f;
    bool m_active = false;
};
