// A stream over one open file of NuvFileSystem.
#pragma once

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvStream.h"

class NuvStreamFile : public NuvStream {
public:
    NuvStreamFile();
    // Adopts an open file; the stream closes it.
    explicit NuvStreamFile(NuvFileHandle* handle);
    NuvStreamFile(const NuvFilePath& path, const char* mode);
    ~NuvStreamFile() override;

    // True when the file system moved the position.
    bool Seek(int64_t offset, int whence) override;
    int64_t Tell() override;
    int64_t GetSize() override;
    size_t Read(void* buffer, size_t length) override;
    size_t Write(const void* buffer, size_t length) override;
    bool IsOpen() override;
    bool IsValid() override;
    // Flushes and closes a held file.
    void Close() override;

    // Closes a held file first; true when the new file opened.
    virtual bool Open(const NuvFilePath& path, const char* mode);
    virtual void Flush();

    // Flushes and pushes the data to the storage device; false when no file
    // is held or the device refused.
    bool Sync();
    // True after a failed read of the held file (a damaged or truncated pack
    // entry among them) and for a closed stream; whole-file readers check it
    // once they have read everything.
    bool HasError() const;
    NuvFileHandle* GetHandle() const { return m_handle; }

private:
    NuvFileHandle* m_handle;
};
