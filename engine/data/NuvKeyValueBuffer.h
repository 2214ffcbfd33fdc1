#pragma once

#include <cstdint>

#include "NuvString.h"

// An owned byte string: every stored value, list element, hash value and set
// member of a key-value database. The bytes live in the C allocator.
class NuvKeyValueBuffer {
public:
    NuvKeyValueBuffer();
    NuvKeyValueBuffer(const NuvString& text);
    NuvKeyValueBuffer(const void* data, uint32_t size);
    NuvKeyValueBuffer(const NuvKeyValueBuffer& other);
    NuvKeyValueBuffer(NuvKeyValueBuffer&& other) noexcept;
    ~NuvKeyValueBuffer();

    NuvKeyValueBuffer& operator=(const NuvKeyValueBuffer& other);
    NuvKeyValueBuffer& operator=(NuvKeyValueBuffer&& other) noexcept;

    // Replaces the content with a copy of the bytes (an empty source empties it).
    void Assign(const void* data, uint32_t size);

    // Byte order: compare the bytes of the shorter length, then the shorter first.
    bool operator<(const NuvKeyValueBuffer& other) const;
    bool operator==(const NuvKeyValueBuffer& other) const;
    bool operator!=(const NuvKeyValueBuffer& other) const { return !(*this == other); }

    NuvString ToString() const;
    void AppendTo(NuvString& text) const;

    const uint8_t* GetData() const { return m_data; }
    uint8_t* GetData() { return m_data; }
    uint32_t GetSize() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }

    // Makes room for n bytes and sets the size to n; the content is discarded
    // when the buffer has to grow. False when the memory is not available.
    bool Reserve(uint32_t n);

    // The process-wide empty buffer (answer of look-ups of missing hash fields).
    static const NuvKeyValueBuffer& Empty();

private:
    uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_capacity;
};

// Byte order over any two byte ranges (used for keys, field names and buffers).
int NuvKeyValueCompareBytes(const void* a, uint32_t aSize, const void* b, uint32_t bSize);

// Ordering of NuvString keys and field names by their bytes.
struct NuvKeyValueStringLess {
    bool operator()(const NuvString& a, const NuvString& b) const;
};
