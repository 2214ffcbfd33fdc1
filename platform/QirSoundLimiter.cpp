#include "QirSoundLimiter.h"

#include <algorithm>
#include <cmath>

QirSoundLimiter::QirSoundLimiter(int sampleRate, int channels)
    : m_channels(std::max(1, channels)),
      m_releaseStep(1.0f - std::exp(-1.0f / (kReleaseSeconds * float(std::max(1, sampleRate))))) {
    Reset();
}

void QirSoundLimiter::Reset() {
    m_delay.assign(size_t(kLookAheadFrames + 1) * size_t(m_channels), 0.0f);
    m_needed.fill(1.0f);
    m_held.fill(1.0f);
    m_position = 0;
    m_heldPosition = 0;
    m_release = 1.0f;
    m_lastGain = 1.0f;
}

void QirSoundLimiter::Process(float* samples, int frames) {
    if (!samples) return;
    const int ring = kLookAheadFrames + 1;
    for (int f = 0; f < frames; ++f) {
        float* frame = samples + size_t(f) * size_t(m_channels);
        float* slot = m_delay.data() + size_t(m_position) * size_t(m_channels);
        // The gain this incoming frame needs to stay under the ceiling.
        float peak = 0.0f;
        for (int c = 0; c < m_channels; ++c) peak = std::max(peak, std::fabs(frame[c]));
        m_needed[size_t(m_position)] = peak > kCeiling ? kCeiling / peak : 1.0f;
        // Held gain: the lowest need over the look-ahead (the frame about to
        // leave the delay and every frame behind it), rising back with the
        // release but never above that need.
        float lowest = 1.0f;
        for (float need : m_needed) lowest = std::min(lowest, need);
        m_release = std::min(lowest, m_release + (1.0f - m_release) * m_releaseStep);
        m_held[size_t(m_heldPosition)] = m_release;
        m_heldPosition = (m_heldPosition + 1) % kLookAheadFrames;
        // The attack: the mean of the last kLookAheadFrames held gains. Each
        // of them covered the leaving frame, so the mean never lets it through
        // above the ceiling.
        float sum = 0.0f;
        for (float held : m_held) sum += held;
        const float gain = sum / float(kLookAheadFrames);
        // Swap the incoming frame into the delay; the leaving one is the output.
        const int oldest = (m_position + 1) % ring;
        float* leaving = m_delay.data() + size_t(oldest) * size_t(m_channels);
        for (int c = 0; c < m_channels; ++c) {
            slot[c] = frame[c];
            frame[c] = leaving[c] * gain;
        }
        m_position = oldest;
        m_lastGain = gain;
    }
}
