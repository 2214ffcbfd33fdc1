#pragma once

#include <cstddef>

class NuvStream;

// The whole rest of a stream in one block, for the scanners that read their
// input in place. Read in blocks of at most 8192 bytes into a buffer sized
// for the whole input when the stream knows its size (doubling from 16 KiB
// otherwise), so that the bytes are copied once. At least one writable byte
// always follows the input (room for a terminating zero). An allocation that
// fails ends the process.
class NuvInputBuffer {
public:
    explicit NuvInputBuffer(int heap) : m_heap(heap) {}
    ~NuvInputBuffer();
    NuvInputBuffer(const NuvInputBuffer&) = delete;
    NuvInputBuffer& operator=(const NuvInputBuffer&) = delete;

    // Reads the stream to its end (nothing for a null stream). With
    // findZero, notes where the first zero byte is, each block searched as it
    // arrives (while it is in the cache).
    void Fill(NuvStream* stream, bool findZero = false);

    char* Data() { return m_data; }
    size_t Size() const { return m_size; }
    // Keeps the first size bytes only (size at most Size()).
    void Truncate(size_t size) { m_size = size; }
    // Offset of the first zero byte Fill found, or Size() when none (or when
    // it was not asked to look).
    size_t GetFirstZero() const { return m_firstZero; }

private:
    int m_heap;
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    size_t m_firstZero = 0;
};
