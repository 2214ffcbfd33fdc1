/*
 * Turns the bytes of an animation-data file into a checked block that playback can read by raw
 * offsets. Load reads the file and passes it to FromBytes, which copies the bytes, runs Validate
 * over the channel and clip records and then copies out the clip names. The accessors test indices
 * but not whether records fit the block, because an object is handed out only after Validate has
 * accepted it. Record pointers lead into the block and live as long as the object.
 */
#include "GryAnimData.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "GryBlockChecker.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMem.h"

namespace A = GryAnimDataLayout;

namespace {
constexpr size_t kRootSize = A::kRootSize;
constexpr size_t kClipHeader = A::Clip::kChannels;
constexpr size_t kEventSize = A::kEventSize;
constexpr size_t kChannelCommon = A::Channel::kCommonSize;

int16_t ReadI16(const uint8_t* at) {
    int16_t v;
    std::memcpy(&v, at, 2);
    return v;
}
}  // namespace

size_t GryAnimValueSize(const uint8_t* channel) {
    // Sixteen-component values count as floats whatever the encoding bits say, so one such value
    // set takes 16 x 4 = 64 bytes.
    if (int8_t(channel[A::Channel::kComponentCount]) == 16) return 4;
    // The low six bits hold the encoding; the top two hold the channel kind and must be masked off
    // before comparing. An encoding other than the two tested means one byte.
    const uint8_t encoding = channel[A::Channel::kKindEncoding] & 0x3f;
    return encoding == A::kFloatEncoding ? 4 : encoding == A::kU16Encoding ? 2 : 1;
}

GryAnimData::~GryAnimData() {
    NuvMemFree(m_block);
}

void GryAnimData::Free(GryAnimData* data) {
    delete data;
}

int32_t GryAnimData::GetChannelCount() const {
    return GryReadI32(m_block + 4);
}

int32_t GryAnimData::GetClipCount() const {
    return GryReadI32(m_block + 16);
}

// Returns an empty string for an accepted block, otherwise the first problem found. Checks run
// from the outside in (root, the two lists, channels, clips), since each step reads counts and
// references that an earlier one has placed inside the block.
std::string GryAnimData::Validate() const {
    GryBlockChecker c(m_block, m_size);
    if (m_size < kRootSize) return "the block is shorter than its root";
    long long channels, clips;
    int32_t channelCount, clipCount;
    if (!c.Array(0, 4, "channel list", channels, channelCount)) return c.Reason();
    if (!c.Array(12, 4, "clip list", clips, clipCount)) return c.Reason();
    for (int32_t i = 0; i < channelCount; ++i) {
        const long long channel =
            c.Record(size_t(channels) + 4 * size_t(i), kChannelCommon, "channel record");
        if (channel < 0) return c.Reason();
        const std::string reason = ValidateChannel(size_t(channel));
        if (!reason.empty()) return reason;
    }
    for (int32_t i = 0; i < clipCount; ++i) {
        const long long clip = c.Record(size_t(clips) + 4 * size_t(i), kClipHeader, "clip record");
        if (clip < 0) return c.Reason();
        const int32_t events = GryReadI32(m_block + clip + 8);
        if (events < 0) return "a clip has a negative event count";
        if (events > 0 && c.Record(size_t(clip) + 12, size_t(events) * kEventSize, "clip events") < 0)
            return c.Reason();
        int16_t indexCount;
        std::memcpy(&indexCount, m_block + clip + 16, 2);
        if (indexCount < 0) return "a clip has a negative channel count";
        // The 2-byte indices follow the 50-byte header directly, so a clip with 3 channels needs
        // 56 bytes inside the block.
        if (!c.Inside(size_t(clip) + kClipHeader, 2 * size_t(indexCount)))
            return "a clip's channel indices lie outside the block";
        for (int16_t k = 0; k < indexCount; ++k) {
            int16_t index;
            std::memcpy(&index, m_block + clip + kClipHeader + 2 * k, 2);
            // GryAnimStream reads through the result of GetChannel for these indices without a
            // null test, so an index outside the list has to be refused here.
            if (index < 0 || index >= channelCount) return "a clip names a channel that does not exist";
        }
    }
    return {};
}

// What a keyed or sampled channel's evaluation reads must lie in the block.
std::string GryAnimData::ValidateChannel(size_t at) const {
    GryBlockChecker c(m_block, m_size);
    const uint8_t* channel = m_block + at;
    const uint8_t kind = channel[A::Channel::kKindEncoding] >> 6;
    const int16_t count = ReadI16(channel + A::Channel::kCount);
    const int components = int8_t(channel[A::Channel::kComponentCount]);
    const size_t valueSize = GryAnimValueSize(channel);
    if (kind == A::kKeyedKind) {
        if (!c.Inside(at, A::Keyed::kSize)) return "a keyed channel lies outside the block";
        if (count < 1) return {};
        const uint8_t timeEncoding = channel[A::Channel::kTimeEncoding];
        // Uniform times store just two floats, the first two key times, hence 8 bytes for any key
        // count; the other encodings store one entry per key. Ten keys take 8, 40, 20 or 10 bytes.
        const size_t times = timeEncoding == A::kUniformTimes ? 8
                             : timeEncoding == A::kFloatTimes ? 4 * size_t(count)
                             : timeEncoding == A::kU16Times   ? 2 * size_t(count)
                                                              : size_t(count);
        if (c.Record(at + A::Keyed::kTimes, times, "key times") < 0) return c.Reason();
        if (components <= 0) return {};
        const size_t values = size_t(count) * size_t(components) * valueSize;
        if (c.Record(at + A::Keyed::kValues, values, "key values") < 0) return c.Reason();
        // The controls are optional: only a result of -2 fails, and Curve::Control uses a fallback
        // value when there is no array.
        if (c.Target(at + A::Keyed::kIns, values, "in-control values") == -2) return c.Reason();
        if (c.Target(at + A::Keyed::kOuts, values, "out-control values") == -2) return c.Reason();
        const size_t interpolations =
            ReadI16(channel + A::Keyed::kInterpolationCount) > 1 ? size_t(count) : 1;
        if (c.Target(at + A::Keyed::kInterpolations, interpolations, "interpolations") == -2)
            return c.Reason();
    } else if (kind == A::kSampledKind) {
        if (!c.Inside(at, A::Sampled::kSize)) return "a sampled channel lies outside the block";
        if (count < 1 || components <= 0) return {};
        // The count of a sampled channel covers single values, not samples, so it is not
        // multiplied by the components: 12 values of 3 components are 4 samples.
        if (c.Record(at + A::Sampled::kValues, size_t(count) * valueSize, "sample values") < 0)
            return c.Reason();
    }
    return {};
}

const uint8_t* GryAnimData::GetClip(int32_t index) const {
    if (index < 0 || index >= GetClipCount()) return nullptr;
    return GryRelativeArrayView(m_block + 12).PointerAt(index);
}

const uint8_t* GryAnimData::GetChannel(int32_t index) const {
    if (index < 0 || index >= GetChannelCount()) return nullptr;
    return GryRelativeArrayView(m_block).PointerAt(index);
}

int32_t GryAnimData::FindClip(const GryAnimData* data, const char* name) {
    if (!data || !name) return -1;
    // Only the length of the given name is compared, so "run" finds "runner"; the cap keeps the
    // comparison inside the 32-byte field.
    const size_t n = std::min(std::strlen(name), A::Clip::kNameSize);
    for (int32_t i = 0; i < data->GetClipCount(); ++i)
        if (std::strncmp(reinterpret_cast<const char*>(data->GetClip(i) + A::Clip::kName), name, n) == 0)
            return i;
    return -1;
}

const char* GetAnimClipName(const GryAnimData* data, int32_t index) {
    if (!data || index < 0 || size_t(index) >= data->m_clipNames.size()) return nullptr;
    return data->m_clipNames[size_t(index)].c_str();
}

GryAnimData* GryAnimData::FromBytes(const uint8_t* bytes, size_t size, std::string& reason) {
    if (size > 0x7fffffff) {
        reason = "the block is too large";
        return nullptr;
    }
    // Empty input still asks for one byte, so a null result means the allocation failed; Validate
    // then rejects the block as shorter than its root.
    auto* block = static_cast<uint8_t*>(NuvMemAlloc(size ? size : 1, -1));
    if (!block) {
        reason = "out of memory";
        return nullptr;
    }
    if (size) std::memcpy(block, bytes, size);
    // The object owns the block from here on, so the failure path below deletes only the object.
    auto* data = new GryAnimData(block, uint32_t(size));
    reason = data->Validate();
    if (reason.empty()) {
        // Terminated copies of the clip names (a 32-character name fills its field).
        for (int32_t i = 0; i < data->GetClipCount(); ++i) {
            const char* field = reinterpret_cast<const char*>(data->GetClip(i) + A::Clip::kName);
            data->m_clipNames.emplace_back(field, strnlen(field, A::Clip::kNameSize));
        }
        return data;
    }
    delete data;
    return nullptr;
}

GryAnimData* GryAnimData::Load(const char* path) {
    // A file that does not open is not reported here; the resource that
    // asked for it fails to allocate.
    NuvFileHandle* file = path ? NuvFileSystem::Open(path, "rb") : nullptr;
    if (!file) return nullptr;
    const int64_t size = NuvFileSystem::GetSize(file);
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    const size_t read = bytes.empty() ? 0 : NuvFileSystem::Read(bytes.data(), 1, bytes.size(), file);
    NuvFileSystem::Close(file);
    if (bytes.empty()) {
        NuvLogPrintf("load animData: %s failed\n", path);
        return nullptr;
    }
    // A short read is refused before parsing; otherwise FromBytes fills in the reason that gets
    // logged.
    std::string reason = read == bytes.size() ? std::string() : std::string("the file is incomplete");
    GryAnimData* data = reason.empty() ? FromBytes(bytes.data(), bytes.size(), reason) : nullptr;
    if (!data) NuvLogPrintf("load animData: %s failed (%s)\n", path, reason.c_str());
    return data;
}
