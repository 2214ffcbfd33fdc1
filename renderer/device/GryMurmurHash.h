#pragma once
// Incremental MurmurHash3 x86-32, the hash behind every renderer name and the
// identity of compiled render states.
//
//     GryMurmurHash h;                 // seed 0xBADFACE
//     h.Add("ab", 2); h.Add("c", 1);
//     uint32_t v = h.Finish();         // == GryMurmurHash::Of("abc") == 0xA7E4ABEB
//
// Feeding the bytes in pieces gives the same value as hashing them at once.

#include <cstddef>
#include <cstdint>

class GryMurmurHash {
public:
    static constexpr uint32_t kSeed = 0xBADFACE;

    explicit GryMurmurHash(uint32_t seed = kSeed) { Reset(seed); }

    void Reset(uint32_t seed = kSeed);
    void Add(const void* bytes, size_t length);
    // 32-bit values go in as four little-endian bytes.
    void AddU32(uint32_t value);
    void AddU8(uint8_t value) { Add(&value, 1); }
    // Folds the tail, mixes in the length and avalanches; later calls return
    // the same value.
    uint32_t Finish();
    bool IsFinished() const { return m_finished; }

    // Hash of a zero-terminated text without the terminator; 0 for null.
    static uint32_t Of(const char* text);
    static uint32_t Of(const void* bytes, size_t length, uint32_t seed = kSeed);

private:
    uint32_t m_result = 0;
    uint32_t m_hash = kSeed;
    uint32_t m_carry = 0;
    uint32_t m_carryCount = 0;
    uint32_t m_length = 0;
    bool m_finished = false;
};
