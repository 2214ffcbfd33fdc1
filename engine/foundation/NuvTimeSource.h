// Time sources over a frame clock: pauseable real time, plain real time and
// lock-step time with a smoothed scale.
#pragma once

#include <cstdint>

#include "NuvFrameClock.h"
#include "NuvTime.h"
#include "NuvVector.h"

struct NuvTimeStep {
    NuvTime time;   // time at the end of the step
    NuvTime delta;  // length of the step
    int32_t index;  // running step number
};

class INuvTimeSource {
public:
    virtual ~INuvTimeSource() = default;
    virtual void Update() = 0;
    virtual void GetTime(NuvTime& out) const = 0;
    virtual void GetDelta(NuvTime& out) const = 0;
    virtual int32_t GetStepCount() const = 0;
    // The step at the current iteration index.
    virtual void GetStep(NuvTimeStep& out) const = 0;
};

// Consumers call NextStep after each update and GetStep while it is true.
class INuvTimeStepped {
public:
    virtual ~INuvTimeStepped() = default;
    virtual bool NextStep() = 0;
    virtual void GetStep(NuvTimeStep& out) const = 0;
    virtual int32_t GetStepCount() const = 0;
};

class NuvPauseableTimeSource : public INuvTimeSource, public INuvTimeStepped {
public:
    NuvPauseableTimeSource(NuvFrameClock* clock, bool paused);

    // Maximum frame delta and the delta used instead of a longer frame (seconds).
    void SetDeltaLimits(float maxDelta, float fallbackDelta);
    bool IsPaused() const { return m_paused; }
    void SetPaused(bool paused) { m_paused = paused; }

    bool NextStep() override;
    int32_t GetStepCount() const override = 0;
    void GetStep(NuvTimeStep& out) const override = 0;
    int32_t GetUpdateCount() const { return m_updateCount; }

protected:
    // Advances the base time; true when time moved by the clock's delta.
    bool UpdateBase();

    int32_t m_iteration;
    NuvFrameClock* m_clock;
    NuvTime m_time;
    NuvTime m_delta;
    int32_t m_updateCount;
    NuvTime m_maxDelta;
    NuvTime m_fallbackDelta;
    bool m_paused;
    bool m_hold;  // an update while set changes nothing; never set here
};

class NuvPauseableRealTimeSource : public NuvPauseableTimeSource {
public:
    NuvPauseableRealTimeSource(NuvFrameClock* clock, bool paused);

    void Update() override;
    void GetTime(NuvTime& out) const override;
    void GetDelta(NuvTime& out) const override;
    int32_t GetStepCount() const override;
    void GetStep(NuvTimeStep& out) const override;
};

class NuvLockStepTimeSource : public NuvPauseableTimeSource {
public:
    // Step length 3.4028235e38 (the largest float) means 1 / rate.
    static constexpr float kDefaultStep = 3.4028235e38f;

    // mode 0: steps at the boundaries crossed; mode 1: whole steps plus a
    // final partial one; other modes: one step per frame.
    NuvLockStepTimeSource(NuvFrameClock* clock, int32_t mode, bool paused, float rate,
                          float stepLength = kDefaultStep);

    void SetRate(float rate, float stepLength = kDefaultStep);
    float GetScale() const { return m_scale; }
    const NuvTime& GetSteppedTime() const { return m_steppedTime; }
    int32_t GetTotalSteps() const { return m_stepCount; }

    void Update() override;
    void GetTime(NuvTime& out) const override;
    void GetDelta(NuvTime& out) const override;
    int32_t GetStepCount() const override;
    void GetStep(NuvTimeStep& out) const override;

private:
    void TakeSteps(int64_t n);
    void AddStep(const NuvTime& length);

    int32_t m_stepCount;
    NuvTime m_steppedTime;
    NuvTime m_scaledTime;
    NuvVector<NuvTimeStep> m_steps;
    float m_rate;
    NuvTime m_stepLength;
    float m_scale;
    float m_targetScale;
    float m_smoothing;
    int32_t m_mode;
};

class NuvRealTimeSource : public INuvTimeSource, public INuvTimeStepped {
public:
    explicit NuvRealTimeSource(NuvFrameClock* clock);

    void Update() override;
    void GetTime(NuvTime& out) const override;
    void GetDelta(NuvTime& out) const override;
    int32_t GetStepCount() const override;
    void GetStep(NuvTimeStep& out) const override;
    bool NextStep() override;

private:
    int32_t m_iteration;
    NuvFrameClock* m_clock;
    int32_t m_updateCount;
};
