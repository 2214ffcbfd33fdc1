// The folder driver over the C library's stream files and POSIX calls. A
// driver handle is a FILE*. Relative paths resolve against the working
// directory, which the constructor may set to the application's bundle folder.
#pragma once

#include "NuvFileSystemDriver.h"

class NuvLinuxFileSystemDriver : public NuvFileSystemDriver {
public:
    // Changes the working directory to bundleFolder when it is given and not
    // empty, so that relative paths name files of the bundle.
    explicit NuvLinuxFileSystemDriver(const char* bundleFolder = nullptr);
    ~NuvLinuxFileSystemDriver() override;

    void* Open(const char* path, const char* mode) override;
    int Close(void* handle) override;
    size_t Read(void* buffer, size_t size, size_t count, void* handle) override;
    size_t Write(const void* buffer, size_t size, size_t count, void* handle) override;
    int Flush(void* handle) override;
    int64_t Tell(void* handle) override;
    int Seek(void* handle, int64_t offset, int whence) override;
    int Eof(void* handle) override;
    int64_t GetSize(void* handle) override;
    bool GetFileInfo(const char* path, NuvFileInfo* info) override;
    int Error(void* handle) override;
    bool ListFiles(const char* path, NuvVector<NuvString>& files) override;
    bool Delete(const char* path) override;
    bool MakeDirectory(const char* path) override;
    bool RemoveDirectory(const char* path) override;
    bool DirectoryExists(const char* path) override;
    void GetPlatformPath(NuvString& out, const char* path) override;
    // rename(2): atomic within one file system.
    bool Rename(const char* destination, const char* source) override;
    // fflush then fsync.
    int Sync(void* handle) override;
};
