// Per-frame clock: samples engine time once a frame and keeps the delta.
#pragma once

#include "NuvTime.h"

class NuvFrameClock {
public:
    // now and delta start at -1 s, then the clock updates once.
    NuvFrameClock();
    // Starts from a given first sample instead of the engine time.
    explicit NuvFrameClock(const NuvTime& firstSample);

    // Samples NuvTimeNow.
    void Update();
    // The update step for a given sample (the first sample gives delta 0).
    void UpdateAt(const NuvTime& sample);

    const NuvTime* GetDelta() const { return &m_delta; }
    const NuvTime& GetNow() const { return m_now; }

private:
    NuvTime m_now;
    NuvTime m_delta;
};
