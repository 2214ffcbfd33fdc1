/*
 * Loads the rest of a stream into one heap block that the object owns and frees. Fill sizes the
 * block from what the stream reports, but reads until a read returns nothing, so a wrong or
 * missing size costs only a reallocation.
 */
#include "NuvInputBuffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NuvMem.h"
#include "NuvStream.h"

namespace {
const size_t kReadBlock = 8192;

[[noreturn]] void OutOfMemory() {
    std::fputs("NuvInputBuffer: out of memory\n", stderr);
    std::exit(2);
}
}  // namespace

NuvInputBuffer::~NuvInputBuffer() {
    NuvMemFree(m_data);
}

void NuvInputBuffer::Fill(NuvStream* stream, bool findZero) {
    m_capacity = 16384;
    int64_t remaining = stream ? stream->GetSize() - stream->Tell() : 0;
    // The extra block and byte let the final, empty read pass without growing: 100000 bytes left
    // give a capacity of 108193, and 8193 are still free at the end.
    if (remaining > 0 && (uint64_t)remaining + kReadBlock + 1 > m_capacity)
        m_capacity = (size_t)remaining + kReadBlock + 1;
    m_data = static_cast<char*>(NuvMemAlloc(m_capacity, m_heap));
    if (!m_data) OutOfMemory();
    m_size = 0;
    const size_t kNone = ~size_t(0);
    size_t zeroAt = kNone;
    while (stream) {
        // A read of a whole block always leaves a byte after the input.
        if (m_capacity - m_size <= kReadBlock) {
            size_t grown = m_capacity * 2;
            char* data = static_cast<char*>(NuvMemRealloc(m_data, grown, m_heap));
            if (!data) OutOfMemory();
            m_data = data;
            m_capacity = grown;
        }
        long got = (long)stream->Read(m_data + m_size, kReadBlock);
        // A negative result ends the input just as its end does; the bytes read so far are kept.
        if (got <= 0) break;
        if (findZero && zeroAt == kNone) {
            const void* zero = std::memchr(m_data + m_size, 0, (size_t)got);
            // Kept as an offset because a later realloc may move the block.
            if (zero) zeroAt = (size_t)(static_cast<const char*>(zero) - m_data);
        }
        m_size += (size_t)got;
    }
    m_firstZero = zeroAt == kNone ? m_size : zeroAt;
}
