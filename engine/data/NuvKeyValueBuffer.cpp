/*
 * Implements an owned byte string on malloc and free, together with the byte order that sorts
 * keys, field names and set members. Copies go through Assign, which reuses the block when it is
 * large enough; moves hand over the block and leave the source empty. The capacity can exceed the
 * size, and comparisons look at the first m_size bytes alone.
 */
#include "NuvKeyValueBuffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

int NuvKeyValueCompareBytes(const void* a, uint32_t aSize, const void* b, uint32_t bSize) {
    uint32_t common = aSize < bSize ? aSize : bSize;
    // An empty buffer may have a null pointer, which must not reach memcmp. "ab" against "abc"
    // agrees over 2 bytes, so the lengths decide and the answer is -1.
    if (common > 0) {
        int c = std::memcmp(a, b, common);
        if (c != 0) return c;
    }
    if (aSize == bSize) return 0;
    return aSize < bSize ? -1 : 1;
}

bool NuvKeyValueStringLess::operator()(const NuvString& a, const NuvString& b) const {
    return NuvKeyValueCompareBytes(a.data(), (uint32_t)a.size(), b.data(), (uint32_t)b.size()) < 0;
}

NuvKeyValueBuffer::NuvKeyValueBuffer() : m_data(nullptr), m_size(0), m_capacity(0) {}

NuvKeyValueBuffer::NuvKeyValueBuffer(const NuvString& text) : NuvKeyValueBuffer() {
    Assign(text.data(), (uint32_t)text.size());
}

NuvKeyValueBuffer::NuvKeyValueBuffer(const void* data, uint32_t size) : NuvKeyValueBuffer() {
    Assign(data, size);
}

NuvKeyValueBuffer::NuvKeyValueBuffer(const NuvKeyValueBuffer& other) : NuvKeyValueBuffer() {
    Assign(other.m_data, other.m_size);
}

NuvKeyValueBuffer::NuvKeyValueBuffer(NuvKeyValueBuffer&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity) {
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_capacity = 0;
}

NuvKeyValueBuffer::~NuvKeyValueBuffer() {
    std::free(m_data);
}

NuvKeyValueBuffer& NuvKeyValueBuffer::operator=(const NuvKeyValueBuffer& other) {
    if (this != &other) Assign(other.m_data, other.m_size);
    return *this;
}

NuvKeyValueBuffer& NuvKeyValueBuffer::operator=(NuvKeyValueBuffer&& other) noexcept {
    // Without this test, moving a buffer onto itself would free the block it is about to keep.
    if (this != &other) {
        std::free(m_data);
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    return *this;
}

void NuvKeyValueBuffer::Assign(const void* data, uint32_t size) {
    // Emptying keeps the block and its capacity for the next content.
    if (data == nullptr || size == 0) {
        m_size = 0;
        return;
    }
    if (size > m_capacity) {
        uint8_t* grown = (uint8_t*)std::malloc(size);
        // When memory runs out the buffer becomes empty, without any report to the caller, and
        // keeps its old block.
        if (grown == nullptr) {
            m_size = 0;
            return;
        }
        std::free(m_data);
        m_data = grown;
        m_capacity = size;
    }
    // The source may lie inside this buffer's own block, so the ranges can overlap.
    std::memmove(m_data, data, size);
    m_size = size;
}

bool NuvKeyValueBuffer::Reserve(uint32_t n) {
    if (n > m_capacity) {
        uint8_t* grown = (uint8_t*)std::malloc(n);
        if (grown == nullptr) {
            m_size = 0;
            return false;
        }
        std::free(m_data);
        m_data = grown;
        m_capacity = n;
    }
    // The n bytes are not cleared: after growing they are uninitialized, otherwise they are what
    // the block held before. The caller must fill them.
    m_size = n;
    return true;
}

bool NuvKeyValueBuffer::operator<(const NuvKeyValueBuffer& other) const {
    return NuvKeyValueCompareBytes(m_data, m_size, other.m_data, other.m_size) < 0;
}

bool NuvKeyValueBuffer::operator==(const NuvKeyValueBuffer& other) const {
    return NuvKeyValueCompareBytes(m_data, m_size, other.m_data, other.m_size) == 0;
}

NuvString NuvKeyValueBuffer::ToString() const {
    if (m_size == 0) return NuvString();
    return NuvString((const char*)m_data, m_size);
}

void NuvKeyValueBuffer::AppendTo(NuvString& text) const {
    if (m_size > 0) text.append((const char*)m_data, m_size);
}

const NuvKeyValueBuffer& NuvKeyValueBuffer::Empty() {
    static const NuvKeyValueBuffer s_empty;
    return s_empty;
}
