/*
 * Keeps a byte buffer with three measures: m_capacity bytes allocated, m_length bytes valid, and
 * m_position, where the next Read or Write starts. Write, Append, Reserve and Resize obtain room
 * through Grow, which reallocates an owned buffer and refuses a lent one. Filling the buffer
 * through GetWritePointer bypasses Grow, so the caller must reserve room first and call
 * CommitWrite afterwards to make the bytes count.
 */
#include "NuvStreamMemory.h"

#include <algorithm>
#include <cstring>

#include "NuvMem.h"

namespace {
// Extra room requested by a growing Write or Append, so that short writes after it need no
// reallocation.
constexpr size_t kGrowSpare = 16;
constexpr int kOwned = 1;
constexpr int kLent = -1;
}  // namespace

NuvStreamMemory::NuvStreamMemory(int heap)
    : m_data(nullptr),
      m_capacity(0),
      m_length(0),
      m_position(0),
      m_count(kOwned),
      m_heap(heap),
      m_directFill(false) {}

NuvStreamMemory::NuvStreamMemory(size_t size, int heap) : NuvStreamMemory(heap) {
    if (size > 0) {
        m_data = static_cast<uint8_t*>(NuvMemAlloc(size, heap));
        // A failed allocation leaves a capacity of 0, so a later write asks Grow for memory again.
        m_capacity = m_data ? size : 0;
    }
}

NuvStreamMemory::NuvStreamMemory(void* data, size_t capacity, size_t length, int heap)
    : m_data(static_cast<uint8_t*>(data)),
      m_capacity(data ? capacity : 0),
      m_length(std::min(length, data ? capacity : 0)),
      m_position(0),
      m_count(kLent),
      m_heap(heap),
      m_directFill(false) {}

NuvStreamMemory::~NuvStreamMemory() {
    if (m_count == kOwned) {
        NuvMemFree(m_data);
    }
    m_data = nullptr;
    m_count = 0;
}

// Ensures room for size bytes. A 10-byte Write into an empty stream without a buffer asks for 10 +
// 16 = 26 bytes and ends with a capacity of 27.
bool NuvStreamMemory::Grow(size_t size) {
    if (size <= m_capacity) {
        return true;
    }
    if (m_count != kOwned) {
        return false;
    }
    size_t capacity = size + 1;
    // Only valid bytes need to be carried over; with none, the old block is freed before the new
    // one is allocated, so the two never exist at once.
    if (m_length > 0) {
        uint8_t* grown = static_cast<uint8_t*>(NuvMemRealloc(m_data, capacity, m_heap));
        if (!grown) {
            return false;  // the old block and its content stay
        }
        m_data = grown;
    } else {
        NuvMemFree(m_data);
        m_data = static_cast<uint8_t*>(NuvMemAlloc(capacity, m_heap));
        if (!m_data) {
            m_capacity = 0;
            m_position = 0;
            return false;
        }
    }
    m_capacity = capacity;
    return true;
}

bool NuvStreamMemory::Seek(int64_t offset, int whence) {
    int64_t base = 0;
    if (whence == 1) {
        base = static_cast<int64_t>(m_position);
    } else if (whence == 2) {
        base = static_cast<int64_t>(m_length);
    } else if (whence != 0) {
        return false;
    }
    int64_t target = base + offset;
    // The limit is the capacity, not the valid length: with 100 bytes allocated and 40 valid,
    // Seek(60, 0) succeeds, but a Read there returns 0.
    if (target < 0 || target > static_cast<int64_t>(m_capacity)) {
        return false;
    }
    m_position = static_cast<size_t>(target);
    return true;
}

int64_t NuvStreamMemory::Tell() {
    return static_cast<int64_t>(m_position);
}

int64_t NuvStreamMemory::GetSize() {
    return static_cast<int64_t>(m_length);
}

size_t NuvStreamMemory::Read(void* buffer, size_t length) {
    if (m_position >= m_length || length == 0) {
        return 0;
    }
    size_t n = std::min(length, m_length - m_position);
    memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return n;
}

size_t NuvStreamMemory::Write(const void* buffer, size_t length) {
    if (length == 0) {
        return 0;
    }
    if (m_position + length > m_capacity && !Grow(m_position + length + kGrowSpare)) {
        return 0;
    }
    memcpy(m_data + m_position, buffer, length);
    m_position += length;
    // Overwriting inside the valid bytes leaves the length alone; only a write past their end
    // extends it.
    m_length = std::max(m_length, m_position);
    return length;
}

bool NuvStreamMemory::IsOpen() {
    return m_position < m_length;
}

bool NuvStreamMemory::IsValid() {
    return m_count != 0;
}

bool NuvStreamMemory::IsEmpty() {
    return m_length == 0;
}

void NuvStreamMemory::Rewind() {
    m_position = 0;
}

void NuvStreamMemory::Clear() {
    m_length = 0;
    m_position = 0;
}

bool NuvStreamMemory::Reserve(size_t size) {
    return Grow(size);
}

bool NuvStreamMemory::Resize(size_t size) {
    if (!Grow(size)) {
        return false;
    }
    // Shrinking keeps the buffer and the position, which may then lie past the valid end, where
    // Read returns 0.
    m_length = size;
    return true;
}

bool NuvStreamMemory::Append(const void* buffer, size_t length) {
    if (length == 0) {
        return true;
    }
    if (m_length + length > m_capacity && !Grow(m_length + length + kGrowSpare)) {
        return false;
    }
    memcpy(m_data + m_length, buffer, length);
    m_length += length;
    return true;
}

uint8_t* NuvStreamMemory::GetWritePointer() {
    m_directFill = true;
    return m_data ? m_data + m_position : nullptr;
}

void NuvStreamMemory::CommitWrite(size_t length) {
    m_directFill = false;
    // Never count bytes past the end of the buffer as valid.
    size_t end = std::min(m_position + length, m_capacity);
    m_length = std::max(m_length, end);
}
