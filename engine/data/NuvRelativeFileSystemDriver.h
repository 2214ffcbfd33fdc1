// A proxy that roots every path at a fixed folder of the wrapped driver
// ("storage" and "cache" over the "fs" driver).
#pragma once

#include "NuvFileSystemDriverProxy.h"

class NuvRelativeFileSystemDriver : public NuvFileSystemDriverProxy {
public:
    // Does not own the wrapped driver. A '/' is appended to the root when missing.
    NuvRelativeFileSystemDriver(NuvFileSystemDriver* wrapped, const char* root);
    ~NuvRelativeFileSystemDriver() override;

    bool Exists(const char* path) override;
    // Null for a path beginning with '/'.
    void* Open(const char* path, const char* mode) override;
    bool GetFileInfo(const char* path, NuvFileInfo* info) override;
    bool ListFiles(const char* path, NuvVector<NuvString>& files) override;
    bool Delete(const char* path) override;
    bool MakeDirectory(const char* path) override;
    bool RemoveDirectory(const char* path) override;
    bool DirectoryExists(const char* path) override;
    void GetPlatformPath(NuvString& out, const char* path) override;
    bool Rename(const char* destination, const char* source) override;

    const NuvString& GetRoot() const { return m_root; }

private:
    NuvString Rooted(const char* path) const;

    NuvString m_root;
};
