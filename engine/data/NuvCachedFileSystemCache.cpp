/*
 * Serves file reads from a block held in memory, so that small reads do not each reach the driver.
 * Read holds the lock and loops: FindBlock asks whether the block in memory covers the state's
 * position, LoadBlock otherwise fills it from the driver, and the copy moves the position on. The
 * simple cache keeps one block, tied to the state that filled it, so turns between two files
 * reload it.
 */
#include "NuvCachedFileSystemCache.h"

#include <algorithm>
#include <cstring>

#include "NuvFileSystemDriver.h"
#include "NuvMem.h"

NuvCachedFileSystemCache::NuvCachedFileSystemCache() {
    NuvSemaphore::Create(m_lock, 1);
}

NuvCachedFileSystemCache::~NuvCachedFileSystemCache() {
    NuvSemaphore::Destroy(m_lock);
}

size_t NuvCachedFileSystemCache::Read(void* destination, size_t length, NuvCachedFileState* state) {
    NuvSemaphore::Wait(m_lock);
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t copied = 0;
    while (copied < length) {
        Block* block = FindBlock(state);
        if (!block) {
            block = LoadBlock(state);
        }
        if (!block) {
            break;
        }
        size_t offset = static_cast<size_t>(state->position - block->start);
        // A short block marks the end of the data: of 70,000 bytes the second block holds 4,464,
        // and a read at 70,000 still finds it, gets offset 4,464 and stops here.
        if (offset >= block->length) {
            break;
        }
        size_t n = std::min(length - copied, block->length - offset);
        memcpy(out + copied, block->data + offset, n);
        copied += n;
        state->position += static_cast<int64_t>(n);
    }
    NuvSemaphore::Signal(m_lock);
    return copied;
}

NuvCachedFileSystemCacheSimple::NuvCachedFileSystemCacheSimple(NuvFileSystemDriver* driver, int heap)
    : m_driver(driver), m_current(nullptr), m_block{0, 0, 0, nullptr}, m_hits(0) {
    m_block.data = static_cast<uint8_t*>(NuvMemAlloc(kBlockSize, heap));
    m_block.capacity = m_block.data ? kBlockSize : 0;
}

NuvCachedFileSystemCacheSimple::~NuvCachedFileSystemCacheSimple() {
    NuvMemFree(m_block.data);
}

void NuvCachedFileSystemCacheSimple::Forget(NuvCachedFileState* state) {
    if (state == m_current) {
        m_block.length = 0;
        m_current = nullptr;
    }
}

NuvCachedFileSystemCache::Block* NuvCachedFileSystemCacheSimple::FindBlock(NuvCachedFileState* state) {
    if (m_block.length != 0 && state == m_current && m_block.start <= state->position &&
        state->position < m_block.start + static_cast<int64_t>(m_block.capacity)) {
        ++m_hits;
        return &m_block;
    }
    return nullptr;
}

NuvCachedFileSystemCache::Block* NuvCachedFileSystemCacheSimple::LoadBlock(NuvCachedFileState* state) {
    if (!m_driver || !m_block.data) {
        return nullptr;
    }
    if (m_driver->Tell(state->handle) != state->position) {
        m_driver->Seek(state->handle, state->position, NUVFILE_SEEK_SET);
        // The position becomes where the driver really landed, so the block's start matches the
        // bytes read next.
        state->position = m_driver->Tell(state->handle);
    }
    size_t read = m_driver->Read(m_block.data, 1, m_block.capacity, state->handle);
    m_block.start = state->position;
    m_block.length = read;
    m_current = state;
    return read ? &m_block : nullptr;
}
