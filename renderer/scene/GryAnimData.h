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
#include <vector>

// Byte layout of animation-data blocks.
namespace GryAnimDataLayout {
constexpr size_t kRootSize = 24;
namespace Clip {
constexpr size_t kStart = 0, kEnd = 4, kEventCount = 8, kEvents = 12, kChannelCount = 16, kName = 18,
                 kNameSize = 32, kChannels = 50;
}
constexpr size_t kEventSize = 24, kEventNameSize = 20;
namespace Channel {
// kConstant (a float) overlays kPreInfinity, kPostInfinity and kCount.
constexpr size_t kId = 0, kComponent = 8, kKindEncoding = 9, kTimeEncoding = 10, kComponentCount = 11,
                 kPreInfinity = 12, kConstant = 12, kPostInfinity = 13, kCount = 14, kCommonSize = 16;
}  // namespace Channel
namespace Keyed {
constexpr size_t kInterpolationCount = 22, kFirstTime = 24, kLastTime = 28, kTimeBase = 32, kValueBase = 40,
                 kInBase = 48, kOutBase = 56, kTimes = 64, kValues = 68, kIns = 72, kOuts = 76,
                 kInterpolations = 80, kSize = 84;
}
namespace Sampled {
constexpr size_t kStart = 16, kEnd = 20, kFirstSample = 24, kInterval = 28, kValueBase = 32, kValues = 40,
                 kSize = 44;
}
enum Kind : uint8_t { kConstantKind = 0, kKeyedKind = 1, kSampledKind = 2 };
constexpr uint8_t kFloatEncoding = 0x20, kU16Encoding = 0x10;
constexpr uint8_t kFloatTimes = 32, kU16Times = 16, kUniformTimes = 0;
}  // namespace GryAnimDataLayout

class GryAnimData {
public:
    // Null when the file does not open, null (logged) when it is empty or malformed.
    static GryAnimData* Load(const char* path);
    // From bytes in memory (copied); the reason on failure.
    static GryAnimData* FromBytes(const uint8_t* bytes, size_t size, std::string& reason);
    static void Free(GryAnimData* data);

    const uint8_t* GetRoot() const { return m_block; }
    uint32_t GetSize() const { return m_size; }
    int32_t GetClipCount() const;
    int32_t GetChannelCount() const;
    // Records by index (null when out of range).
    const uint8_t* GetClip(int32_t index) const;
    const uint8_t* GetChannel(int32_t index) const;

    // The first clip whose name starts with name, compared on at most 32
    // characters; "" matches clip 0. -1 when none does.
    static int32_t FindClip(const GryAnimData* data, const char* name);

    ~GryAnimData();
    GryAnimData(const GryAnimData&) = delete;
    GryAnimData& operator=(const GryAnimData&) = delete;

private:
    std::string ValidateChannel(size_t channel) const;
    GryAnimData(uint8_t* block, uint32_t size) : m_block(block), m_size(size) {}
    std::string Validate() const;

    friend const char* GetAnimClipName(const GryAnimData* data, int32_t index);

    uint8_t* m_block;
    uint32_t m_size;
    std::vector<std::string> m_clipNames;
};

// Bytes of one stored value of a channel (4 float, 2 or 1 quantised).
size_t GryAnimValueSize(const uint8_t* channel);

// The name of clip index (at most 32 characters, always terminated), or null
// when there is no such clip.
const char* GetAnimClipName(const GryAnimData* data, int32_t index);
