// A driver that forwards every operation to another driver.
#pragma once

#include "NuvFileSystemDriver.h"

// Stands in for another driver, so that a derived class can change single operations and inherit
// plain forwarding for the others. It holds no state but the pointer to the wrapped driver, which
// it owns from construction until its destructor deletes it.
class NuvFileSystemDriverProxy : public NuvFileSystemDriver {
public:
    // Takes ownership of the wrapped driver (may be null).
    explicit NuvFileSystemDriverProxy(NuvFileSystemDriver* wrapped);
    ~NuvFileSystemDriverProxy() override;

    bool Exists(const char* path) override;
    void* Open(const char* path, const char* mode) override;
    int Close(void* handle) override;
    size_t Read(void* buffer, size_t size, size_t count, void* handle) override;
    int ReservedQuery() override;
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
    NuvCachedFileSystemCache* CreateCache(int heap) override;
    void GetPlatformPath(NuvString& out, const char* path) override;
    bool Rename(const char* destination, const char* source) override;
    int Sync(void* handle) override;

    // Lends the pointer, which may be null; the proxy still owns it, so the caller must not delete
    // it.
    NuvFileSystemDriver* GetWrapped() const { return m_wrapped; }

protected:
    // Protected so that derived drivers can call it directly; they must test for null first, as
    // the base methods do.
    NuvFileSystemDriver* m_wrapped;
};
