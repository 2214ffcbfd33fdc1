/*
 * Turns successive time samples into per-frame deltas.
 */
#include "NuvFrameClock.h"

NuvFrameClock::NuvFrameClock() : m_now(-1000000), m_delta(-1000000) {
    Update();
}

NuvFrameClock::NuvFrameClock(const NuvTime& firstSample) : m_now(-1000000), m_delta(-1000000) {
    UpdateAt(firstSample);
}

void NuvFrameClock::Update() {
    NuvTime t;
    NuvTimeNow(t);
    UpdateAt(t);
}

void NuvFrameClock::UpdateAt(const NuvTime& sample) {
    // Negative means no sample yet; the first one then sets delta 0 instead of the gap from the
    // -1000000 start value.
    if (m_now.GetValue() < 0) {
        m_now = sample;
        m_delta.Clear();
    } else {
        m_delta = sample - m_now;
        m_now = sample;
    }
}
