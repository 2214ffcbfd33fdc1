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
    m_lowest = 1.0f;
    m_attack = 1.0f;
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
        const float need = peak > kCeiling ? kCeiling / peak : 1.0f;
        // Held gain: the lowest need over the look-ahead (the frame about to
        // leave the delay and every frame behind it), rising back with the
        // release but never above that need.
        if (need != m_needed[size_t(m_position)]) {
            m_needed[size_t(m_position)] = need;
            m_lowest = 1.0f;
            for (float each : m_needed) m_lowest = std::min(m_lowest, each);
        }
        m_release = std::min(m_lowest, m_release + (1.0f - m_release) * m_releaseStep);
        // The attack: the mean of the last kLookAheadFrames held gains. Each
        // of them covered the leaving frame, so the mean never lets it through
        // above the ceiling.
        if (m_release != m_held[size_t(m_heldPosition)]) {
            m_held[size_t(m_heldPosition)] = m_release;
            float sum = 0.0f;
            for (float held : m_held) sum += held;
            m_attack = sum / float(kLookAheadFrames);
        }
        m_heldPosition = (m_heldPosition + 1) % kLookAheadFrames;
        const float gain = m_attack;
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
