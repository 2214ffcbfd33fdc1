#include "NuvFramePacer.h"

#include <chrono>

namespace {
int64_t SteadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
NuvFramePacer::Clock g_defaultClock = nullptr;
}  // namespace

void NuvFramePacer::SetDefaultClock(Clock clock) {
    g_defaultClock = clock;
}

NuvFramePacer::NuvFramePacer(Clock clock, double refreshRate)
    : m_clock(clock ? clock : (g_defaultClock ? g_defaultClock : &SteadyMicroseconds)),
      m_refreshRate(refreshRate > 0.0 ? refreshRate : 60.0) {
    m_next = Now();
}

int64_t NuvFramePacer::Now() const {
    return m_clock();
}

int64_t NuvFramePacer::GetPeriod() const {
    return int64_t(1000000.0 * double(m_interval) / m_refreshRate);
}

void NuvFramePacer::SetFrameInterval(int interval) {
    if (interval < 1) interval = 1;
    if (interval == m_interval) return;
    // The next frame keeps its start point and takes the new length.
    const int64_t last = m_next - GetPeriod();
    m_interval = interval;
    m_next = last + GetPeriod();
}

void NuvFramePacer::SetPaused(bool paused) {
    if (m_paused && !paused) m_next = Now();  // the first frame after a pause runs at once
    m_paused = paused;
}

bool NuvFramePacer::IsFrameDue() const {
    return !m_paused && Now() >= m_next;
}

void NuvFramePacer::FrameDone() {
    const int64_t now = Now();
    m_next += GetPeriod();
    // Fallen behind by more than a frame: start afresh from now instead of
    // running frames back to back to catch up.
    if (m_next <= now) m_next = now + GetPeriod();
}

int NuvFramePacer::GetWaitMilliseconds() const {
    if (m_paused) return -1;
    const int64_t wait = m_next - Now();
    if (wait <= 0) return 0;
    return int((wait + 999) / 1000);
}
