/*
 * Turns a frame clock's time and delta into steps for consumers. After the clock has moved on, a
 * source's Update works out the frame's steps and rewinds the iteration index; NextStep then
 * advances the index and GetStep reads the step. The pauseable sources keep their own base time,
 * which stands still while paused, and the lock-step source cuts its progress into scaled steps.
 * The plain source reads the clock directly. Sources borrow the clock pointer and never free it,
 * so the clock must outlive them.
 */
#include "NuvTimeSource.h"

#include <cmath>

namespace {

// A negative time marks a source that has not been updated yet; UpdateBase tests for it.
const NuvTime kMinusOneSecond(-1000000);

// time x factor in microseconds, without going through float.
NuvTime ScaleExact(const NuvTime& t, float factor) {
    // Truncates toward zero: 33,333 x 0.5 gives 16,666.
    return NuvTime(int64_t(double(t.GetValue()) * double(factor)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Pauseable base
// ---------------------------------------------------------------------------

NuvPauseableTimeSource::NuvPauseableTimeSource(NuvFrameClock* clock, bool paused)
    : m_iteration(-1),
      m_clock(clock),
      m_time(kMinusOneSecond),
      m_delta(kMinusOneSecond),
      m_updateCount(0),
      m_maxDelta(2000000),
      m_fallbackDelta(0),
      m_paused(paused),
      m_hold(false) {}

void NuvPauseableTimeSource::SetDeltaLimits(float maxDelta, float fallbackDelta) {
    m_maxDelta.FromSeconds(maxDelta);
    m_fallbackDelta.FromSeconds(fallbackDelta);
}

bool NuvPauseableTimeSource::NextStep() {
    // Update leaves the index at -1, so the first call selects step 0. With two steps the calls
    // return true, true, false.
    ++m_iteration;
    return m_iteration < GetStepCount();
}

bool NuvPauseableTimeSource::UpdateBase() {
    bool advanced = false;
    if (m_time.GetValue() < 0) {
        // The first update only adopts the clock's time, even when paused; it has no delta and
        // reports no advance.
        m_time = m_clock->GetNow();
        m_delta.Clear();
    } else if (m_hold) {
        // nothing changes
    } else if (m_paused) {
        m_delta.Clear();
    } else {
        const NuvTime& clockDelta = *m_clock->GetDelta();
        // A delta equal to the limit still counts. A longer one leaves m_time alone and reports
        // only the fallback delta, so a stall does not become one huge frame.
        if (!clockDelta.IsAfter(m_maxDelta)) {
            m_time += clockDelta;
            m_delta = clockDelta;
            ++m_updateCount;
            advanced = true;
        } else {
            m_delta = m_fallbackDelta;
        }
    }
    m_hold = false;
    return advanced;
}

// ---------------------------------------------------------------------------
// Pauseable real time
// ---------------------------------------------------------------------------

NuvPauseableRealTimeSource::NuvPauseableRealTimeSource(NuvFrameClock* clock, bool paused)
    : NuvPauseableTimeSource(clock, paused) {}

void NuvPauseableRealTimeSource::Update() {
    UpdateBase();
    m_iteration = -1;
}

void NuvPauseableRealTimeSource::GetTime(NuvTime& out) const {
    out = m_time;
}
void NuvPauseableRealTimeSource::GetDelta(NuvTime& out) const {
    out = m_delta;
}
int32_t NuvPauseableRealTimeSource::GetStepCount() const {
    // A zero delta, as when paused, yields no step.
    return m_delta.GetValue() != 0 ? 1 : 0;
}

void NuvPauseableRealTimeSource::GetStep(NuvTimeStep& out) const {
    out = NuvTimeStep{m_time, m_delta, m_updateCount};
}

// ---------------------------------------------------------------------------
// Lock-step time
// ---------------------------------------------------------------------------

NuvLockStepTimeSource::NuvLockStepTimeSource(NuvFrameClock* clock, int32_t mode, bool paused, float rate,
                                             float stepLength)
    : NuvPauseableTimeSource(clock, paused),
      m_stepCount(0),
      m_rate(rate),
      m_scale(1.0f),
      m_targetScale(1.0f),
      m_smoothing(1.0f),
      m_mode(mode) {
    m_steps.reserve(200);
    SetRate(rate, stepLength);
}

void NuvLockStepTimeSource::SetRate(float rate, float stepLength) {
    m_rate = rate;
    if (stepLength == kDefaultStep) {
        // Rate 60 gives 16,666 microseconds after truncation; rate 0 gives length 0 instead of a
        // division by zero.
        stepLength = rate != 0.0f ? 1.0f / rate : 0.0f;
    }
    m_stepLength.FromSeconds(stepLength);
}

void NuvLockStepTimeSource::AddStep(const NuvTime& length) {
    // Time moves first, so the recorded step carries its end time; the index starts at 1 and runs
    // on across updates.
    m_steppedTime += length;
    ++m_stepCount;
    m_steps.push_back(NuvTimeStep{m_steppedTime, length, m_stepCount});
}

void NuvLockStepTimeSource::TakeSteps(int64_t n) {
    // Cleared even when n is 0, or the last update's steps would be handed out again.
    m_steps.clear();
    for (int64_t i = 0; i < n; ++i) {
        // Moves the scale toward its target by the square of the smoothing: from 1 to 2 with
        // smoothing 0.5 the next scale is 1.25. With the constructor's values it stays 1.
        m_scale += m_smoothing * m_smoothing * (m_targetScale - m_scale);
        AddStep(ScaleExact(m_stepLength, m_scale));
    }
}

void NuvLockStepTimeSource::Update() {
    // Must be read before UpdateBase changes m_time.
    const NuvTime oldTime = m_time;
    const bool advanced = UpdateBase();
    const NuvTime newTime = m_time;

    if (advanced && oldTime.GetValue() >= 0) {
        if (m_mode == 0) {
            // Boundaries crossed, counted from integer microseconds in double
            // precision so long sessions do not drift.
            const double rate = double(m_rate);
            // At rate 60, going from 16,000 to 40,000 microseconds moves the floor from 0 to 2, so
            // two steps. The part of a step left over stays in m_time and counts next frame.
            const double before = std::floor(double(oldTime.GetValue()) * rate / 1e6);
            const double after = std::floor(double(newTime.GetValue()) * rate / 1e6);
            TakeSteps(int64_t(after - before));
        } else if (m_mode == 1) {
            m_steps.clear();
            NuvTime rest = newTime - oldTime;
            // A zero length would never reduce rest and the loop would not end; the whole frame
            // then becomes one step below.
            if (m_stepLength.GetValue() > 0) {
                // Strictly longer, so the last piece is left for the final step: 50,000 with
                // length 20,000 gives 20,000, 20,000 and 10,000, while 40,000 gives two of 20,000.
                while (rest.IsAfter(m_stepLength)) {
                    m_scale += m_smoothing * m_smoothing * (m_targetScale - m_scale);
                    AddStep(ScaleExact(m_stepLength, m_scale));
                    rest -= m_stepLength;
                }
            }
            if (rest.GetValue() > 0) {
                AddStep(ScaleExact(rest, m_scale));
            }
        } else {
            m_steps.clear();
            // The step uses the scale from before the smoothing, so a change shows from the next
            // frame.
            AddStep(ScaleExact(newTime - oldTime, m_scale));
            m_scale += m_smoothing * m_smoothing * (m_targetScale - m_scale);
        }
    } else {
        const int64_t length = m_stepLength.GetValue();
        // Reached on the first update, when paused and after an overlong frame. The first two have
        // a zero delta and give no steps; a fallback of 50,000 with length 16,666 gives 3.
        TakeSteps(length > 0 ? m_delta.GetValue() / length : 0);
    }
    m_iteration = -1;
    // Uses the scale left by the steps above, the same one GetDelta applies, so time and delta
    // agree until the next update.
    m_scaledTime += ScaleExact(m_delta, m_scale);
}

void NuvLockStepTimeSource::GetTime(NuvTime& out) const {
    out = m_scaledTime;
}
void NuvLockStepTimeSource::GetDelta(NuvTime& out) const {
    out = ScaleExact(m_delta, m_scale);
}
int32_t NuvLockStepTimeSource::GetStepCount() const {
    return int32_t(m_steps.size());
}

void NuvLockStepTimeSource::GetStep(NuvTimeStep& out) const {
    // Outside the iteration, before NextStep or after it returned false, an all-zero step is
    // returned.
    if (m_iteration >= 0 && size_t(m_iteration) < m_steps.size()) {
        out = m_steps[size_t(m_iteration)];
    } else {
        out = NuvTimeStep{NuvTime(), NuvTime(), 0};
    }
}

// ---------------------------------------------------------------------------
// Real time
// ---------------------------------------------------------------------------

NuvRealTimeSource::NuvRealTimeSource(NuvFrameClock* clock)
    : m_iteration(-1), m_clock(clock), m_updateCount(0) {}

void NuvRealTimeSource::Update() {
    ++m_updateCount;
    m_iteration = -1;
}

void NuvRealTimeSource::GetTime(NuvTime& out) const {
    // Read live from the clock, so it can change without an Update here.
    out = m_clock->GetNow();
}
void NuvRealTimeSource::GetDelta(NuvTime& out) const {
    out = *m_clock->GetDelta();
}
int32_t NuvRealTimeSource::GetStepCount() const {
    return m_clock->GetDelta()->GetValue() != 0 ? 1 : 0;
}

void NuvRealTimeSource::GetStep(NuvTimeStep& out) const {
    out = NuvTimeStep{m_clock->GetNow(), *m_clock->GetDelta(), m_updateCount};
}

bool NuvRealTimeSource::NextStep() {
    ++m_iteration;
    return m_iteration < GetStepCount();
}
