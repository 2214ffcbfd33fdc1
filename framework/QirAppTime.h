#pragma once
// The application clock: the frame clock and the time sources stepped once
// per frame, in the order pausable, real-time, lock-step (mode 0), lock-step
// (mode 2).

#include "NuvFrameClock.h"
#include "NuvTimeSource.h"
#include "NuvVector.h"

class QirAppTime {
public:
    QirAppTime(float rate, bool startPaused);
    virtual ~QirAppTime();
    QirAppTime(const QirAppTime&) = delete;
    QirAppTime& operator=(const QirAppTime&) = delete;

    // Measures the frame, then steps every source in list order.
    void Tick();

    NuvFrameClock& GetFrameClock() { return m_frameClock; }
    NuvRealTimeSource* GetRealTimeSource() const { return m_realTime; }
    NuvPauseableRealTimeSource* GetPauseableRealTimeSource() const { return m_pauseableRealTime; }
    NuvLockStepTimeSource* GetLockStepSource() const { return m_lockStep; }
    NuvLockStepTimeSource* GetLockStepSource2() const { return m_lockStep2; }
    const NuvVector<INuvTimeSource*>& GetTimeSources() const { return m_timeSources; }

private:
    NuvVector<INuvTimeSource*> m_timeSources;
    NuvRealTimeSource* m_realTime = nullptr;
    NuvPauseableRealTimeSource* m_pauseableRealTime = nullptr;
    NuvLockStepTimeSource* m_lockStep = nullptr;
    NuvLockStepTimeSource* m_lockStep2 = nullptr;
    NuvFrameClock m_frameClock;
};
