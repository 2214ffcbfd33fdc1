/*
 * Keeps a finger's recent positions and settles which consumer gets the touch. A copied record
 * takes the claim value of that moment and then has its own claim word, so consumers compete only
 * when they claim the same object.
 */
#include "NuvTouchController.h"

#include <atomic>

namespace {
const NuvTouchSample kNoSample{};
}

NuvTouchEvent::NuvTouchEvent(uintptr_t id, const NuvTouchSample& first) : m_id(id) {
    m_samples.push_front(first);
}

NuvTouchEvent::NuvTouchEvent(const NuvTouchEvent& other)
    : m_claim(other.GetClaim()), m_id(other.m_id), m_samples(other.m_samples) {}

NuvTouchEvent& NuvTouchEvent::operator=(const NuvTouchEvent& other) {
    if (this != &other) {
        m_claim = other.GetClaim();
        m_id = other.m_id;
        m_samples = other.m_samples;
    }
    return *this;
}

uint32_t NuvTouchEvent::GetClaim() const {
    return std::atomic_ref<uint32_t>(m_claim).load(std::memory_order_seq_cst);
}

// The swap from 0 to 1 succeeds for one caller only, and the copy is made after it, so the
// winner's record carries claim 1.
NuvTouchEvent NuvTouchEvent::CopyLocked(const NuvTouchEvent& source) {
    std::atomic_ref<uint32_t> word(source.m_claim);
    uint32_t expected = 0;
    while (word.load(std::memory_order_seq_cst) == 0) {
        expected = 0;
        if (word.compare_exchange_strong(expected, 1u, std::memory_order_seq_cst, std::memory_order_seq_cst))
            return NuvTouchEvent(source);
    }
    return NuvTouchEvent();
}

const NuvTouchSample& NuvTouchEvent::Front() const {
    return m_samples.empty() ? kNoSample : m_samples.front();
}

NuvVector3 NuvTouchEvent::GetSwipeDelta() const {
    NuvVector3 delta;
    if (m_samples.size() >= 2) {
        delta.x = m_samples[0].x - m_samples[1].x;
        delta.y = m_samples[0].y - m_samples[1].y;
    }
    return delta;
}

// Trimming comes before the insert: a tenth sample first removes the oldest of nine, and the count
// returns to nine.
void NuvTouchEvent::AddSample(const NuvTouchSample& sample) {
    while (m_samples.size() >= kMaxSamples) m_samples.pop_back();
    m_samples.push_front(sample);
}
