// Read caches handed out by a driver's CreateCache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NuvSemaphore.h"

class NuvFileSystemDriver;

// Per-file state of a cached reader, owned by the caller of Read.
struct NuvCachedFileState {
    void* handle;       // driver handle
    uint32_t reserved;  // not used by the simple cache
    int64_t position;   // current read position
};

class NuvCachedFileSystemCache {
public:
    struct Block {
        int64_t start;
        size_t length;  // valid bytes
        size_t capacity;
        uint8_t* data;
    };

    NuvCachedFileSystemCache();
    virtual ~NuvCachedFileSystemCache();

    NuvCachedFileSystemCache(const NuvCachedFileSystemCache&) = delete;
    NuvCachedFileSystemCache& operator=(const NuvCachedFileSystemCache&) = delete;

    // Copies up to length bytes from the state's position into destination and
    // advances the position; answers the bytes copied. Calls take turns.
    virtual size_t Read(void* destination, size_t length, NuvCachedFileState* state);
    virtual void Hook() = 0;
    virtual void Forget(NuvCachedFileState* state) = 0;
    virtual Block* FindBlock(NuvCachedFileState* state) = 0;
    virtual Block* LoadBlock(NuvCachedFileState* state) = 0;

protected:
    NuvSemaphore m_lock;
};

// One block of 65,536 bytes over one driver.
class NuvCachedFileSystemCacheSimple : public NuvCachedFileSystemCache {
public:
    static constexpr size_t kBlockSize = 65536;

    NuvCachedFileSystemCacheSimple(NuvFileSystemDriver* driver, int heap);
    ~NuvCachedFileSystemCacheSimple() override;

    void Hook() override {}
    void Forget(NuvCachedFileState* state) override;
    Block* FindBlock(NuvCachedFileState* state) override;
    Block* LoadBlock(NuvCachedFileState* state) override;

    uint32_t GetHits() const { return m_hits; }

private:
    NuvFileSystemDriver* m_driver;
    NuvCachedFileState* m_current;
    Block m_block;
    uint32_t m_hits;
};
