#pragma once
// A loaded animation-data block: the file read whole and used in place. The
// root holds two relative arrays, channels (offset 0) and clips (offset 12);
// clip records name their channels by index into the root's channels.
//
//     GryAnimData* data = GryAnimData::Load("anims/runner.anim");
//     GryAnimData::Free(data);
//
// Loading checks that every reference followed later (channel and clip
// records, event lists, channel indices) stays inside the block.

#include <cstddef>
#include <cstdint>
#include <string>

class GryAnimData {
public:
    // Null (logged) when the file does not open or the block is malformed.
    static GryAnimData* Load(const char* path);
    // From bytes in memory (copied); the reason on failure.
    static GryAnimData* FromBytes(const uint8_t* bytes, size_t size, std::string& reason);
    static void Free(GryAnimData* data);

    const uint8_t* GetRoot() const { return m_block; }
    uint32_t GetSize() const { return m_size; }
    int32_t GetClipCount() const;
    int32_t GetChannelCount() const;

    ~GryAnimData();
    GryAnimData(const GryAnimData&) = delete;
    GryAnimData& operator=(const GryAnimData&) = delete;

private:
    GryAnimData(uint8_t* block, uint32_t size) : m_block(block), m_size(size) {}
    std::string Validate() const;

    uint8_t* m_block;
    uint32_t m_size;
};
