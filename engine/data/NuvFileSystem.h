// The engine's single, process-wide file namespace: named mounts over drivers,
// search paths for bare names with a small cache of recent look-ups, a table
// of open files and an idle asynchronous-read worker.
//
// A path is "mount:rest" ("fs:data/x.xml", "storage:profile.db") or a bare
// name ("resourcesets/x.xml") looked up along the search paths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NuvFileSystemDriver.h"
#include "NuvFilePath.h"
#include "NuvString.h"

// One record of the open-file table. Callers hold a pointer to it until
// NuvFileSystem::Close.
struct NuvFileHandle {
    NuvFileSystemDriver* driver;  // null when the record is free
    void* handle;                 // the driver's handle
};

class NuvFileSystem {
public:
    static constexpr int kMaxMounts = 10;
    static constexpr int kMaxMountNameLength = 15;
    static constexpr int kMaxOpenFiles = 32;
    static constexpr int kCacheEntries = 10;
    static constexpr int kMaxNameLength = 511;  // candidate and cache texts
    static constexpr int kAsyncRequests = 20;

    // Set-up and shutdown ------------------------------------------------
    // Clears the tables and starts the worker "NuvFileSystem async read".
    static bool StartAsyncRead();
    // Joins the worker, deletes the mounted drivers (last to first), clears
    // the search paths and the look-up cache.
    static void Shutdown();
    // Stores the name's first kMaxMountNameLength characters (paths name the
    // mount by those); false when a mount holds that stored name already or
    // all entries are used. The file system owns the driver once mounted.
    static bool Mount(const char* name, NuvFileSystemDriver* driver);
    static void AddSearchPath(const char* prefix);
    static void InsertSearchPath(int index, const char* prefix);

    // Look-up --------------------------------------------------------------
    static bool FindFile(const NuvFilePath& path, NuvFilePath* resolved = nullptr);
    // The resolved path text or null. For a name with a mount prefix it is
    // the name itself; otherwise a per-thread copy that stays valid until the
    // calling thread's next look-up.
    static const char* FindFile(const char* name);
    // Splits "mount:rest"; rest points behind the colon. The mount is the first
    // whose stored name begins with the text before the colon (":" names the
    // first mount). Null (rest null) when there is no ':' or no mount matches.
    static NuvFileSystemDriver* GetDriver(const char* text, const char** rest);
    static void GetPlatformPath(NuvString& out, const char* path);

    // Open files -------------------------------------------------------------
    static NuvFileHandle* Open(const NuvFilePath& path, const char* mode);
    static NuvFileHandle* Open(const char* path, const char* mode);
    // True when the driver closed the file; the record is freed in any case.
    static bool Close(NuvFileHandle* handle);
    static size_t Read(void* buffer, size_t size, size_t count, NuvFileHandle* handle);
    static size_t Write(const void* buffer, size_t size, size_t count, NuvFileHandle* handle);
    static size_t WriteString(const char* text, NuvFileHandle* handle);
    static int Flush(NuvFileHandle* handle);
    // Flushes and pushes the file's data to the storage device; true on success.
    static bool Sync(NuvFileHandle* handle);
    static int64_t Tell(NuvFileHandle* handle);
    // whence: NUVFILE_SEEK_*; 0 on success.
    static int Seek(NuvFileHandle* handle, int64_t offset, int whence);
    static int64_t GetSize(NuvFileHandle* handle);
    // Non-zero after an error on the file (a failed read, a damaged or
    // truncated pack entry); whole-file readers check it after reading.
    static int Error(NuvFileHandle* handle);

    // Named files --------------------------------------------------------------
    static bool GetFileInfo(const char* path, NuvFileInfo* info);
    // These need a mount prefix; bare names are refused.
    static bool Delete(const char* path);
    static bool MakeDirectory(const char* path, bool recursive);
    static bool RemoveDirectory(const char* path);
    static bool DirectoryExists(const char* path);
    // Driver listing of a folder ("mount:folder"); names relative to it.
    static bool ListFiles(const char* path, NuvVector<NuvString>& files);
    // True when the whole source reached the destination. A destination that
    // was opened but not completed is removed again.
    static bool Copy(const char* destination, const char* source);
    // Moves within one driver with its own rename; otherwise copies and then
    // deletes the source. The source survives every failure.
    static bool Rename(const char* destination, const char* source);
    // Writes data to "path.tmp", syncs it and renames it over path, so that
    // path holds either its old or its new content. Needs a mount prefix.
    static bool WriteFileAtomic(const char* path, const void* data, size_t size);

    // Names that must resolve through the first search path only.
    static void SetPatchList(const char* const* names, int count);

    // Introspection for tests and tools.
    static int GetOpenFileCount();
    static bool IsAsyncReadRunning();
};
