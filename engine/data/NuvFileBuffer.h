// Owner of one whole file read into one buffer.
#pragma once

#include <cstddef>

class NuvFilePath;

class NuvFileBuffer {
public:
    NuvFileBuffer();
    ~NuvFileBuffer();

    NuvFileBuffer(const NuvFileBuffer&) = delete;
    NuvFileBuffer& operator=(const NuvFileBuffer&) = delete;

    // Frees any held image and reads the file ("rb") whole into a buffer of
    // exactly its size. False, leaving the buffer empty, for a null path or a
    // file that cannot be opened or read whole.
    bool Load(const char* path);
    bool Load(const NuvFilePath& path);

    // Hands the image to the caller (free it with NuvMemFree); the buffer is
    // left empty.
    void* Release();

    void* GetData() const { return m_data; }
    size_t GetSize() const { return m_size; }
    bool IsEmpty() const { return m_data == nullptr; }

private:
    void Free();

    void* m_data;
    size_t m_size;
};
