// The engine's abstract byte stream.
#pragma once

#include <cstddef>
#include <cstdint>

class NuvStream {
public:
    NuvStream() = default;
    virtual ~NuvStream();

    NuvStream(const NuvStream&) = delete;
    NuvStream& operator=(const NuvStream&) = delete;

    // whence: 0 from the start, 1 from the current position, 2 from the end.
    virtual bool Seek(int64_t offset, int whence) = 0;
    virtual int64_t Tell() = 0;
    virtual int64_t GetSize() = 0;
    // Bytes read.
    virtual size_t Read(void* buffer, size_t length) = 0;
    // Bytes written.
    virtual size_t Write(const void* buffer, size_t length) = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsValid() = 0;
    virtual void Close() = 0;

    // Writes the formatted text (without its terminating NUL); answers what
    // Write answered.
    size_t Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    static constexpr size_t kPrintfBuffer = 2048;
};
