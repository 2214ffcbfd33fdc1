// Engine time: signed 64-bit microseconds from the monotonic clock, counted
// from NuvTimeInit.
#pragma once

#include <cstdint>

class NuvTime {
public:
    NuvTime() : m_value(0) {}
    explicit NuvTime(int64_t microseconds) : m_value(microseconds) {}

    static NuvTime Microseconds(int64_t us) { return NuvTime(us); }
    static NuvTime Seconds(float s) {
        NuvTime t;
        t.FromSeconds(s);
        return t;
    }

    void Clear() { m_value = 0; }
    // Seconds x 1,000,000, truncated toward zero.
    void FromSeconds(float seconds) { m_value = int64_t(seconds * 1000000.0f); }
    void Copy(const NuvTime& other) { m_value = other.m_value; }
    void Set(int64_t microseconds) { m_value = microseconds; }
    int64_t GetValue() const { return m_value; }
    float ToSeconds() const { return float(m_value) * 1e-6f; }

    void Add(const NuvTime& other) { m_value += other.m_value; }
    void Subtract(const NuvTime& other) { m_value -= other.m_value; }
    NuvTime& operator+=(const NuvTime& other) {
        m_value += other.m_value;
        return *this;
    }
    NuvTime& operator-=(const NuvTime& other) {
        m_value -= other.m_value;
        return *this;
    }

    // out = time x factor; a negative product gives 0.
    static void Scale(NuvTime& out, const NuvTime& time, float factor);

    bool IsBefore(const NuvTime& other) const { return m_value < other.m_value; }
    bool IsAfter(const NuvTime& other) const { return m_value > other.m_value; }
    bool IsNotBefore(const NuvTime& other) const { return m_value >= other.m_value; }
    static bool IsBefore(const NuvTime& a, const NuvTime& b) { return a.m_value < b.m_value; }
    static bool IsAfter(const NuvTime& a, const NuvTime& b) { return a.m_value > b.m_value; }
    static bool IsNotBefore(const NuvTime& a, const NuvTime& b) { return a.m_value >= b.m_value; }

    friend bool operator==(const NuvTime& a, const NuvTime& b) { return a.m_value == b.m_value; }
    friend bool operator<(const NuvTime& a, const NuvTime& b) { return a.m_value < b.m_value; }
    friend bool operator>(const NuvTime& a, const NuvTime& b) { return a.m_value > b.m_value; }
    friend bool operator<=(const NuvTime& a, const NuvTime& b) { return a.m_value <= b.m_value; }
    friend bool operator>=(const NuvTime& a, const NuvTime& b) { return a.m_value >= b.m_value; }
    friend NuvTime operator+(const NuvTime& a, const NuvTime& b) { return NuvTime(a.m_value + b.m_value); }
    friend NuvTime operator-(const NuvTime& a, const NuvTime& b) { return NuvTime(a.m_value - b.m_value); }

private:
    int64_t m_value;
};

inline void NuvTimeAdd(NuvTime& out, const NuvTime& a, const NuvTime& b) {
    out = a + b;
}
// out = a - b
inline void NuvTimeSubtract(NuvTime& out, const NuvTime& a, const NuvTime& b) {
    out = a - b;
}
inline float NuvTimeToSeconds(const NuvTime& t) {
    return t.ToSeconds();
}
// True when a is later than b.
inline bool NuvTimeGreater(const NuvTime& a, const NuvTime& b) {
    return a.GetValue() > b.GetValue();
}

// Time base. NuvTimeInit takes the epoch on its first call only.
void NuvTimeInit();
// Microseconds since the epoch (CLOCK_MONOTONIC), stored in out and returned.
int64_t NuvTimeGetMicroseconds(NuvTime& out);
int64_t NuvClockGetTime(NuvTime& out);
NuvTime NuvClockGetTime();
// Clears out, then reads the time.
void NuvTimeNow(NuvTime& out);
float NuvTimeGetSeconds();
// Calendar time in whole seconds since 1970.
int64_t NuvTimeGetWallClock();
// Splits x seconds into the asked parts; null pointers are skipped (without
// hours the minutes count the whole time). Seconds are floored only when the
// fraction is asked too.
void NuvTimeSplit(float x, int* hours, int* minutes, float* seconds, float* fraction);
