// The interface every mounted file-system driver implements, and the file
// information record the drivers fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NuvString.h"
#include "NuvVector.h"

class NuvCachedFileSystemCache;

// Size and times of a file. Times are (high word, low word) pairs, compared
// high word first. The folder driver writes (0, seconds of last modification)
// into both pairs.
struct NuvFileInfo {
    uint32_t size;
    uint32_t modifiedHigh;
    uint32_t modifiedLow;
    uint32_t changedHigh;
    uint32_t changedLow;
};

// Whence values of Seek.
enum {
    NUVFILE_SEEK_SET = 0,
    NUVFILE_SEEK_CUR = 1,
    NUVFILE_SEEK_END = 2,
};

// A driver does the real work behind one mount name. Paths handed to a driver
// are the part of a file-system path behind the mount's colon. A driver handle
// is whatever the driver's Open returned.
class NuvFileSystemDriver {
public:
    NuvFileSystemDriver() = default;
    virtual ~NuvFileSystemDriver();

    NuvFileSystemDriver(const NuvFileSystemDriver&) = delete;
    NuvFileSystemDriver& operator=(const NuvFileSystemDriver&) = delete;

    // Opens the path "rb" and closes it again; true when the open succeeded.
    virtual bool Exists(const char* path);
    virtual void* Open(const char* path, const char* mode) = 0;
    // 0 on success.
    virtual int Close(void* handle) = 0;
    // Elements read.
    virtual size_t Read(void* buffer, size_t size, size_t count, void* handle) = 0;
    // Answers 1 in every driver.
    virtual int ReservedQuery() { return 1; }
    // Elements written.
    virtual size_t Write(const void* buffer, size_t size, size_t count, void* handle) = 0;
    virtual int Flush(void* handle) = 0;
    virtual int64_t Tell(void* handle) = 0;
    // whence: NUVFILE_SEEK_*; 0 on success.
    virtual int Seek(void* handle, int64_t offset, int whence) = 0;
    // Non-zero at the end of the file.
    virtual int Eof(void* handle) = 0;
    // Size in bytes; the position is left where it was. -1 for what is not a
    // regular file (a folder, a device) or on an error.
    virtual int64_t GetSize(void* handle) = 0;
    virtual bool GetFileInfo(const char* path, NuvFileInfo* info) = 0;
    // Non-zero after an error on the handle.
    virtual int Error(void* handle) = 0;
    // Names of every file below the folder, relative to it, '/'-separated.
    virtual bool ListFiles(const char* path, NuvVector<NuvString>& files) = 0;
    virtual bool Delete(const char* path) = 0;
    virtual bool MakeDirectory(const char* path) = 0;
    // Removes the whole tree; the path ends in '/'.
    virtual bool RemoveDirectory(const char* path) = 0;
    virtual bool DirectoryExists(const char* path) = 0;
    // A read cache over this driver, owned by the caller.
    virtual NuvCachedFileSystemCache* CreateCache(int heap);
    virtual void GetPlatformPath(NuvString& out, const char* path) = 0;
    // No effect in any driver.
    virtual void ReservedHook() {}

    // Moves a file within this driver, replacing the destination. Drivers that
    // cannot do it answer false and the file system falls back to copying.
    virtual bool Rename(const char* destination, const char* source);
    // Pushes written data of the handle to the storage device; 0 on success.
    // The base only flushes.
    virtual int Sync(void* handle);
};
