// A stream over a growable byte buffer, owned by the stream or lent by the
// caller (a lent buffer is never grown nor freed).
#pragma once

#include "NuvStream.h"

class NuvStreamMemory : public NuvStream {
public:
    explicit NuvStreamMemory(int heap = -1);
    // An owned buffer of size bytes, none valid.
    NuvStreamMemory(size_t size, int heap);
    // The caller's buffer of capacity bytes whose first length bytes are valid.
    NuvStreamMemory(void* data, size_t capacity, size_t length, int heap);
    ~NuvStreamMemory() override;

    // Fails, keeping the position, for a target below 0 or beyond the capacity.
    bool Seek(int64_t offset, int whence) override;
    int64_t Tell() override;
    // The valid length.
    int64_t GetSize() override;
    size_t Read(void* buffer, size_t length) override;
    // Grows an owned buffer to position + length + 16 when needed; 0 when it
    // cannot grow.
    size_t Write(const void* buffer, size_t length) override;
    // The position is before the end of the valid bytes.
    bool IsOpen() override;
    bool IsValid() override;
    void Close() override {}

    virtual bool IsEmpty();

    void Rewind();
    // No valid bytes, position at the start; the capacity stays.
    void Clear();
    bool Reserve(size_t size);
    // Reserve, then make size bytes valid.
    bool Resize(size_t size);
    // Copies behind the valid bytes; the position does not move.
    bool Append(const void* buffer, size_t length);

    uint8_t* GetBuffer() const { return m_data; }
    size_t GetCapacity() const { return m_capacity; }
    size_t GetLength() const { return m_length; }
    size_t GetPosition() const { return m_position; }

    // The position, for a caller who fills the buffer in place...
    uint8_t* GetWritePointer();
    // ...and then reports how many bytes it wrote there; the position stays.
    void CommitWrite(size_t length);

private:
    bool Grow(size_t size);

    uint8_t* m_data;
    size_t m_capacity;
    size_t m_length;
    size_t m_position;
    int m_count;  // 1 owned, -1 lent
    int m_heap;
    bool m_directFill;
};
