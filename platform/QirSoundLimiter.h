#pragma once
// A look-ahead peak limiter for the mixed output: loud moments (several
// effects over the music) are turned down smoothly instead of being clipped
// at full scale, so they do not crackle.
//
//     QirSoundLimiter limiter;          // 44100 Hz, stereo
//     limiter.Process(frames, count);   // interleaved floats, in place
//
// The output is the input delayed by kLookAheadFrames and multiplied by a gain
// that never lets a sample exceed kCeiling: the gain falls over the look-ahead
// (the attack, about 1.5 ms) before a loud frame leaves the delay and rises
// back towards 1 with a release of about 100 ms once the loud part has
// passed. Below the ceiling the signal passes unchanged (only delayed).
// One thread at a time (the audio device's).

#include <array>
#include <vector>

class QirSoundLimiter {
public:
    static constexpr int kLookAheadFrames = 64;
    static constexpr float kCeiling = 0.89f;  // about -1 dB below full scale
    static constexpr float kReleaseSeconds = 0.1f;

    explicit QirSoundLimiter(int sampleRate = 44100, int channels = 2);

    // Limits `frames` interleaved frames in place.
    void Process(float* samples, int frames);
    // Forgets the delayed signal and the gain (back to 1).
    void Reset();

    // The gain applied to the last frame processed (1 when nothing is limited).
    float GetGain() const { return m_lastGain; }

private:
    int m_channels;
    float m_releaseStep;  // per-frame fraction of the way back to 1
    // Rings of kLookAheadFrames + 1 entries: the delayed frames, the gain each
    // frame needs and the held gain the attack averages.
    std::vector<float> m_delay;
    std::array<float, kLookAheadFrames + 1> m_needed{};
    std::array<float, kLookAheadFrames> m_held{};
    int m_position = 0;
    int m_heldPosition = 0;
    // The lowest need and the attack's mean as last worked out: a frame that
    // leaves a ring as it was (a steady signal, quiet or held down) keeps
    // them without a pass over it.
    float m_lowest = 1.0f;
    float m_attack = 1.0f;
    float m_release = 1.0f;
    float m_lastGain = 1.0f;
};
