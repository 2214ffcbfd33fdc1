#include "GryAnimData.h"

#include <vector>

#include "GryBlockChecker.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMem.h"

namespace {
constexpr size_t kRootSize = 24;
constexpr size_t kClipHeader = 50;
constexpr size_t kEventSize = 24;
constexpr size_t kChannelCommon = 16;
}  // namespace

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

std::string GryAnimData::Validate() const {
    GryBlockChecker c(m_block, m_size);
    if (m_size < kRootSize) return "the block is shorter than its root";
    long long channels, clips;
    int32_t channelCount, clipCount;
    if (!c.Array(0, 4, "channel list", channels, channelCount)) return c.Reason();
    if (!c.Array(12, 4, "clip list", clips, clipCount)) return c.Reason();
    for (int32_t i = 0; i < channelCount; ++i)
        if (c.Record(size_t(channels) + 4 * size_t(i), kChannelCommon, "channel record") < 0)
            return c.Reason();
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
        if (!c.Inside(size_t(clip) + kClipHeader, 2 * size_t(indexCount)))
            return "a clip's channel indices lie outside the block";
        for (int16_t k = 0; k < indexCount; ++k) {
            int16_t index;
            std::memcpy(&index, m_block + clip + kClipHeader + 2 * k, 2);
            if (index < 0 || index >= channelCount) return "a clip names a channel that does not exist";
        }
    }
    return {};
}

GryAnimData* GryAnimData::FromBytes(const uint8_t* bytes, size_t size, std::string& reason) {
    if (size > 0x7fffffff) {
        reason = "the block is too large";
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(NuvMemAlloc(size ? size : 1, -1));
    if (!block) {
        reason = "out of memory";
        return nullptr;
    }
    if (size) std::memcpy(block, bytes, size);
    auto* data = new GryAnimData(block, uint32_t(size));
    reason = data->Validate();
    if (reason.empty()) return data;
    delete data;
    return nullptr;
}

GryAnimData* GryAnimData::Load(const char* path) {
    NuvFileHandle* file = NuvFileSystem::Open(path, "rb");
    if (!file) {
        NuvLogPrintf("Load GryAnimData [%s] failed. The file does not open.\n", path ? path : "");
        return nullptr;
    }
    const int64_t size = NuvFileSystem::GetSize(file);
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    const size_t read = bytes.empty() ? 0 : NuvFileSystem::Read(bytes.data(), 1, bytes.size(), file);
    NuvFileSystem::Close(file);
    std::string reason = read == bytes.size() ? std::string() : std::string("the file is incomplete");
    GryAnimData* data = reason.empty() ? FromBytes(bytes.data(), bytes.size(), reason) : nullptr;
    if (!data) NuvLogPrintf("Load GryAnimData [%s] failed. %s.\n", path ? path : "", reason.c_str());
    return data;
}
