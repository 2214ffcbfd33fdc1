// The folder driver over the C library's stream files and POSIX calls. A
// driver handle is a FILE*. Relative paths resolve against the driver's root
// (the working directory when it has none); absolute paths are used as given.
// The process's working directory is never changed.
#pragma once

#include "NuvFileSystemDriver.h"

class NuvLinuxFileSystemDriver : public NuvFileSystemDriver {
public:
    // bundleFolder, when given and not empty, becomes the root relative paths
    // name files in (a relative bundleFolder is taken from the working
    // directory of the moment).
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

private:
    // The path the C library is handed for a driver path.
    NuvString Resolve(const char* path) const;

    NuvString m_root;  // empty, or absolute and ending in '/'
};
