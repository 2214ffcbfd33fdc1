#pragma once
// One touch followed from its start to its end, for the UI touch adapter's
// swipe recognition.
//
//   record.Begin(touchPoint);           // touch began
//   record.Update(dt);                  // every adapter update, dt in seconds
//   record.End(endPoint);               // touch ended
//   if (record.IsSwipe()) ...           // IsSwipeMotion(end - start, time)

#include "NuvMath.h"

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
