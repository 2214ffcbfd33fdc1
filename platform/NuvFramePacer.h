#pragma once
// Frame pacing of the display loop: a 60 Hz refresh, a game frame every N
// refreshes, paused when the application is in the background.

#include <cstdint>

class NuvFramePacer {
public:
    typedef int64_t (*Clock)();  // microseconds

    explicit NuvFramePacer(Clock clock = nullptr, double refreshRate = 60.0);
    // The clock of pacers made without one from now on (null: the steady
    // clock); a measuring tool that runs frames back to back gives its own.
    static void SetDefaultClock(Clock clock);

    void SetFrameInterval(int interval);
    int GetFrameInterval() const { return m_interval; }
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }

    // True when a frame is due now.
    bool IsFrameDue() const;
    // Records that a frame ran now and schedules the next one.
    void FrameDone();
    // Milliseconds until the next frame (0 when due); -1 while paused, meaning
    // wait for events only.
    int GetWaitMilliseconds() const;

    int64_t Now() const;
    int64_t GetPeriod() const;

private:
    Clock m_clock;
    double m_refreshRate;
    int m_interval = 1;
    bool m_paused = false;
    int64_t m_next = 0;
};
