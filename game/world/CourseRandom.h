#pragma once
// The course's own random sequence: two 32-bit words, so that a level seed
// decides every section choice, gap and stage length whatever else uses the
// C generator.
//
//     CourseRandom random;
//     random.Seed(levelSeed);            // s0 = seed ^ kSeedKey, s1 = seed
//     float u = random.NextUnit();       // [0, 1)
//     int n = random.NextInRange(8, 12); // 8..11
//
// One step: n = s0 + rotl(s1, 16); s1 = n; s0 += n; yields n.

#include <cstdint>

class CourseRandom {
public:
    // Mixed into the first word by Seed (the 32-bit golden ratio).
    static constexpr uint32_t kSeedKey = 0x9E3779B9u;

    void Seed(uint32_t value) {
        m_s0 = value ^ kSeedKey;
        m_s1 = value;
    }
    uint32_t Next() {
        const uint32_t n = m_s0 + ((m_s1 << 16) | (m_s1 >> 16));
        m_s1 = n;
        m_s0 += n;
        return n;
    }
    // (n & 0xFFFFFF) x 2^-24.
    float NextUnit() { return float(Next() & 0xFFFFFFu) * (1.0f / 16777216.0f); }
    // min + n mod (max - min), in [min, max). A range whose maximum is not
    // above its minimum still takes its step and gives the minimum.
    int NextInRange(int min, int max) {
        const uint32_t n = Next();
        if (max <= min) return min;
        return min + int(n % uint32_t(max - min));
    }
    // list[n mod count]; count must be above 0.
    int NextIndex(int count) { return int(Next() % uint32_t(count)); }

    uint32_t GetState0() const { return m_s0; }
    uint32_t GetState1() const { return m_s1; }

private:
    uint32_t m_s0 = kSeedKey;
    uint32_t m_s1 = 0;
};
