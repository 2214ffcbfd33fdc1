/*
 * Hashes a byte stream four bytes at a time: Add gathers bytes in m_carry and mixes each full word
 * into m_hash, and Finish folds in what remains.
 */
#include "GryMurmurHash.h"

#include <cstring>

namespace {
constexpr uint32_t kC1 = 0xcc9e2d51;
constexpr uint32_t kC2 = 0x1b873593;

inline uint32_t Rotl(uint32_t x, int r) {
    return (x << r) | (x >> (32 - r));
}
inline uint32_t MixBlock(uint32_t k) {
    k *= kC1;
    k = Rotl(k, 15);
    return k * kC2;
}
}  // namespace

void GryMurmurHash::Reset(uint32_t seed) {
    m_result = 0;
    m_hash = seed;
    m_carry = 0;
    m_carryCount = 0;
    m_length = 0;
    m_finished = false;
}

void GryMurmurHash::Add(const void* bytes, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    m_length += uint32_t(length);
    for (size_t i = 0; i < length; ++i) {
        // Bytes fill the carry from its low end: "abc" leaves 0x00636261 with a count of 3.
        m_carry |= uint32_t(p[i]) << (8 * m_carryCount);
        if (++m_carryCount == 4) {
            m_hash ^= MixBlock(m_carry);
            m_hash = Rotl(m_hash, 13);
            m_hash = m_hash * 5 + 0xe6546b64;
            m_carry = 0;
            m_carryCount = 0;
        }
    }
}

void GryMurmurHash::AddU32(uint32_t value) {
    // Splitting by shifts gives the same byte order, and so the same hash, on every CPU.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    Add(bytes, 4);
}

uint32_t GryMurmurHash::Finish() {
    // The stored result is returned until Reset, so start a new hash with Reset.
    if (m_finished) return m_result;
    uint32_t h = m_hash;
    if (m_carryCount) h ^= MixBlock(m_carry);
    // The length separates inputs whose tails pack alike, such as "a" and "a" followed by a zero
    // byte.
    h ^= m_length;
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    m_result = h;
    m_finished = true;
    return h;
}

uint32_t GryMurmurHash::Of(const char* text) {
    if (!text) return 0;
    return Of(text, std::strlen(text));
}

uint32_t GryMurmurHash::Of(const void* bytes, size_t length, uint32_t seed) {
    GryMurmurHash h(seed);
    h.Add(bytes, length);
    return h.Finish();
}
