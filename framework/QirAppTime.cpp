/*
 * Drives four time sources from one frame clock. The list owns the sources and sets their update
 * order, while the typed members are further pointers to the same objects.
 */
#include "QirAppTime.h"

QirAppTime::QirAppTime(float rate, bool startPaused) {
    m_pauseableRealTime = new NuvPauseableRealTimeSource(&m_frameClock, startPaused);
    m_timeSources.push_back(m_pauseableRealTime);
    m_realTime = new NuvRealTimeSource(&m_frameClock);
    m_timeSources.push_back(m_realTime);
    m_lockStep =
        new NuvLockStepTimeSource(&m_frameClock, 0, startPaused, rate, NuvLockStepTimeSource::kDefaultStep);
    m_timeSources.push_back(m_lockStep);
    m_lockStep2 =
        new NuvLockStepTimeSource(&m_frameClock, 2, startPaused, rate, NuvLockStepTimeSource::kDefaultStep);
    m_timeSources.push_back(m_lockStep2);
}

QirAppTime::~QirAppTime() {
    // The clock is a member and outlives this body, so the sources are deleted while it still
    // exists.
    for (INuvTimeSource* source : m_timeSources) delete source;
    m_timeSources.clear();
}

void QirAppTime::Tick() {
    m_frameClock.Update();
    for (INuvTimeSource* source : m_timeSources) source->Update();
}
