/*
 * Routes file calls to drivers mounted under short names, as in "mount:rest". Lookup turns a plain
 * name into such a path by trying recent results and then the search paths, while names with a
 * colon go straight to FindMount. Open files are records in a fixed table that pair a driver with
 * its own handle, and Read, Write and the like pass through them. One lock guards the tables, and
 * a worker thread serves queued reads. StartAsyncRead has to run before Mount, because it empties
 * the mount table.
 */
#include "NuvFileSystem.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvMutex.h"
#include "NuvSemaphore.h"
#include "NuvThread.h"

namespace {

constexpr int kTextSize = NuvFileSystem::kMaxNameLength + 1;

// A null driver marks a free slot; the name left in it then has no meaning.
struct MountEntry {
    char name[NuvFileSystem::kMaxMountNameLength + 1];
    NuvFileSystemDriver* driver;
};

struct CacheEntry {
    char asked[kTextSize];
    char resolved[kTextSize];  // empty: the entry is free
};

struct AsyncRequest {
    NuvFileHandle* file;
    void* buffer;
    size_t size;
    size_t count;  // replaced by the number of elements read
    // Turns 1 once the read is finished and count holds its result.
    std::atomic<int> done;
    uint32_t reserved;
    AsyncRequest* next;
};

// Marks an open-file record as taken while its look-up runs.
NuvFileSystemDriver* const kOpening = reinterpret_cast<NuvFileSystemDriver*>(uintptr_t(1));

void AsyncReadWorker(void*);

constexpr const char* kAsyncThreadName = "NuvFileSystem async read";

struct FileSystemState {
    // Taken again by the thread that already holds it, for instance when Lookup calls FindMount,
    // so the mutex has to be recursive.
    NuvMutex lock;
    MountEntry mounts[NuvFileSystem::kMaxMounts] = {};
    NuvVector<NuvString> searchPaths;
    CacheEntry cache[NuvFileSystem::kCacheEntries] = {};
    NuvFileHandle files[NuvFileSystem::kMaxOpenFiles] = {};
    const char* const* patchNames = nullptr;
    int patchCount = 0;

    AsyncRequest* requests = nullptr;
    AsyncRequest* head = nullptr;
    AsyncRequest* tail = nullptr;
    NuvSemaphore queueSemaphore;
    NuvSemaphore wakeSemaphore;
    std::atomic<bool> running{false};
    NuvThread worker;

    FileSystemState() {
        // Starts at 1 and so works as a lock around the request list, while wakeSemaphore starts
        // at 0 and makes the worker sleep until it is signalled.
        NuvSemaphore::Create(queueSemaphore, 1);
        NuvSemaphore::Create(wakeSemaphore, 0);
        NuvThread::Create(worker);
        NuvThread::SetName(worker, kAsyncThreadName);
    }

    ~FileSystemState() {
        // A process that never shut the file system down must not hang at exit.
        if (running.exchange(false)) {
            NuvSemaphore::Signal(wakeSemaphore);
            NuvThread::Join(worker);
        }
        NuvThread::Destroy(worker);
    }

    void ClearCache() {
        for (CacheEntry& entry : cache) {
            entry.asked[0] = '\0';
            entry.resolved[0] = '\0';
        }
    }
};

FileSystemState& State() {
    static FileSystemState state;
    return state;
}

// The resolved text handed out by FindFile(const char*), one per thread.
thread_local char t_foundPath[kTextSize];

void AsyncReadWorker(void*) {
    FileSystemState& s = State();
    while (s.running.load()) {
        NuvSemaphore::Wait(s.wakeSemaphore);
        AsyncRequest* request = s.head;
        // An empty list after a wake-up is normal at shutdown, which signals without queuing
        // anything; the loop condition then ends the thread.
        if (!request) {
            continue;
        }
        NuvFileHandle* file = request->file;
        size_t read = 0;
        // A request without an open file still completes, with a count of 0.
        if (file && file->driver) {
            read = file->driver->Read(request->buffer, request->size, request->count, file->handle);
        }
        request->count = read;
        // The request stays at the head during the read and is unlinked under the semaphore,
        // because next and tail may change while others append.
        NuvSemaphore::Wait(s.queueSemaphore);
        s.head = request->next;
        if (!s.head) {
            s.tail = nullptr;
        }
        NuvSemaphore::Signal(s.queueSemaphore);
        // Comes last: whoever sees done set can rely on count and may reuse the request, so the
        // worker must not touch it afterwards.
        request->done.store(1);
    }
}

// The driver of the first mount whose stored name agrees with the text before
// the first ':' in that text's n characters: the comparison stops after n, so
// "stor:" finds "storage" and ":" finds the first mount. rest points behind
// the colon.
NuvFileSystemDriver* FindMount(const char* text, const char** rest) {
    if (rest) {
        *rest = nullptr;
    }
    if (!text) {
        return nullptr;
    }
    const char* colon = strchr(text, ':');
    if (!colon) {
        return nullptr;
    }
    size_t n = static_cast<size_t>(colon - text);
    FileSystemState& s = State();
    // The slots are tried in table order, so when a short prefix fits several mounts the earliest
    // slot wins.
    NuvMutexLock guard(s.lock);
    for (const MountEntry& entry : s.mounts) {
        if (entry.driver && strncmp(entry.name, text, n) == 0) {
            if (rest) {
                *rest = colon + 1;
            }
            return entry.driver;
        }
    }
    return nullptr;
}

// Finds the driver of a mount-prefixed path only (no search paths, no cache).
NuvFileSystemDriver* RequireMount(const char* path, const char** rest) {
    return FindMount(path, rest);
}

// Look-up of a name. The test decides whether a (driver, rest) pair holds the
// file. On success out receives the resolved text.
template <typename Test>
bool Lookup(const char* name, Test&& test, char* out) {
    if (!name) {
        return false;
    }
    auto testPrefixed = [&](const char* path) {
        const char* rest = nullptr;
        NuvFileSystemDriver* driver = FindMount(path, &rest);
        return driver && test(driver, rest);
    };
    auto result = [&](const char* text) {
        if (out) {
            NuvStrNCopy(out, kTextSize, text);
        }
        return true;
    };

    if (strchr(name, ':')) {
        return testPrefixed(name) && result(name);
    }

    FileSystemState& s = State();
    NuvMutexLock guard(s.lock);
    for (int i = 0; i < NuvFileSystem::kCacheEntries; ++i) {
        const CacheEntry& entry = s.cache[i];
        // A remembered result is tested again before it is used, so a file that has since gone
        // falls through to the search paths.
        if (entry.resolved[0] != '\0' && strcmp(entry.asked, name) == 0 && testPrefixed(entry.resolved)) {
            return result(entry.resolved);
        }
    }

    size_t searchCount = s.searchPaths.size();
    for (int i = 0; i < s.patchCount; ++i) {
        if (s.patchNames[i] && strcmp(s.patchNames[i], name) == 0) {
            NuvLog(LOGCHANNEL_DEBUG, LOGTYPE_INFO,
                   "NuvFileSystem::FindFile :: PATCH FILE. LOOK AT FIRST SEARCH PATH ONLY!");
            searchCount = searchCount ? 1 : 0;
            break;
        }
    }

    char candidate[kTextSize];
    for (size_t i = 0; i < searchCount; ++i) {
        // Prefix and name are joined as they are, so a search path needs its mount, its colon and
        // any closing slash: "data:levels/" and "a.bin" give "data:levels/a.bin".
        int length = snprintf(candidate, sizeof(candidate), "%s%s", s.searchPaths[i].c_str(), name);
        // A cut candidate would name some other file.
        if (length < 0 || length >= kTextSize) {
            continue;
        }
        if (!testPrefixed(candidate)) {
            continue;
        }
        // Newest first: the entries move down by one and the last drops out. The name fits in
        // asked because it is the end of a candidate that was not cut.
        memmove(&s.cache[1], &s.cache[0], sizeof(CacheEntry) * (NuvFileSystem::kCacheEntries - 1));
        NuvStrNCopy(s.cache[0].asked, kTextSize, name);
        NuvStrNCopy(s.cache[0].resolved, kTextSize, candidate);
        return result(s.cache[0].resolved);
    }
    return false;
}

}  // namespace

// Set-up and shutdown --------------------------------------------------------

bool NuvFileSystem::StartAsyncRead() {
    FileSystemState& s = State();
    NuvMutexLock guard(s.lock);
    if (s.running.load()) {
        return true;
    }
    s.ClearCache();
    for (NuvFileHandle& file : s.files) {
        file.driver = nullptr;
        file.handle = nullptr;
    }
    // Mounts made before this call are forgotten without their drivers being deleted. Search paths
    // and the patch list stay as they are.
    for (MountEntry& entry : s.mounts) {
        entry.name[0] = '\0';
        entry.driver = nullptr;
    }
    s.requests = static_cast<AsyncRequest*>(NuvMemAlloc(sizeof(AsyncRequest) * kAsyncRequests, 0));
    for (int i = 0; s.requests && i < kAsyncRequests; ++i) {
        // The block is raw memory, so each request has to be constructed before its atomic member
        // may be used.
        new (&s.requests[i]) AsyncRequest{};
    }
    s.head = nullptr;
    s.tail = nullptr;
    // Set before the thread starts, since the worker tests the flag first and would otherwise
    // leave at once.
    s.running.store(true);
    NuvThread::Start(s.worker, &AsyncReadWorker, nullptr);
    return true;
}

void NuvFileSystem::Shutdown() {
    FileSystemState& s = State();
    // The worker reads through the drivers, so it has to be joined before they are deleted. The
    // lock is taken after the join, so a read that needs it can still finish.
    if (s.running.exchange(false)) {
        NuvSemaphore::Signal(s.wakeSemaphore);
        NuvThread::Join(s.worker);
    }
    NuvMutexLock guard(s.lock);
    // Runs backwards, so drivers mounted later are deleted before the ones they may build on.
    for (int i = kMaxMounts - 1; i >= 0; --i) {
        NuvFileSystemDriver* driver = s.mounts[i].driver;
        if (!driver) {
            continue;
        }
        // A driver mounted under several names is deleted once.
        bool mountedEarlier = false;
        // Looks for the same driver in lower slots. One mounted in slots 0 and 2 is just cleared
        // from slot 2 and deleted at slot 0.
        for (int j = 0; j < i; ++j) {
            mountedEarlier = mountedEarlier || s.mounts[j].driver == driver;
        }
        s.mounts[i].driver = nullptr;
        if (!mountedEarlier) {
            delete driver;
        }
    }
    NuvMemFree(s.requests);
    s.requests = nullptr;
    s.head = nullptr;
    s.tail = nullptr;
    s.searchPaths.clear();
    s.ClearCache();
}

// On success the driver belongs to the file system, and Shutdown deletes it; on false it stays
// with the caller. The same driver may be mounted under several names, but a name can be used
// once.
bool NuvFileSystem::Mount(const char* name, NuvFileSystemDriver* driver) {
    if (!name || !driver) {
        return false;
    }
    // A longer name is stored as its first kMaxMountNameLength characters,
    // and paths name the mount by what is stored.
    char stored[kMaxMountNameLength + 1];
    NuvStrNCopy(stored, sizeof(stored), name);
    FileSystemState& s = State();
    NuvMutexLock guard(s.lock);
    MountEntry* free = nullptr;
    for (MountEntry& entry : s.mounts) {
        // Compares the shortened name, so two long names that agree in their stored part count as
        // the same mount.
        if (entry.driver && strcmp(entry.name, stored) == 0) {
            return false;
        }
        if (!entry.driver && !free) {
            free = &entry;
        }
    }
    if (!free) {
        return false;
    }
    NuvStrNCopy(free->name, sizeof(free->name), stored);
    free->driver = driver;
    // A new mount can change where a name leads, so remembered results are dropped.
    s.ClearCache();
    return true;
}

void NuvFileSystem::AddSearchPath(const char* prefix) {
    FileSystemState& s = State();
    // Held across both steps, so that no other thread can add a path between taking the size and
    // inserting at the end.
    NuvMutexLock guard(s.lock);
    InsertSearchPath(static_cast<int>(s.searchPaths.size()), prefix);
}

void NuvFileSystem::InsertSearchPath(int index, const char* prefix) {
    if (!prefix) {
        return;
    }
    FileSystemState& s = State();
    NuvMutexLock guard(s.lock);
    bool present = false;
    for (const NuvString& path : s.searchPaths) {
        // A prefix that is already listed keeps its old place, whatever index is asked for.
        present = present || path == prefix;
    }
    if (!present) {
        int count = static_cast<int>(s.searchPaths.size());
        // With three paths, 7 becomes 3 and -2 becomes 0, so an index out of range means the end
        // or the front.
        index = index < 0 ? 0 : (index > count ? count : index);
        s.searchPaths.insert(s.searchPaths.begin() + index, NuvString(prefix));
    }
    s.ClearCache();
}

void NuvFileSystem::SetPatchList(const char* const* names, int count) {
    FileSystemState& s = State();
    NuvMutexLock guard(s.lock);
    // Only the pointer is kept, so the array and its strings must stay valid for as long as the
    // list is set.
    s.patchNames = names;
    s.patchCount = names ? count : 0;
}

// Look-up ------------------------------------------------------------------------

bool NuvFileSystem::FindFile(const NuvFilePath& path, NuvFilePath* resolved) {
    NuvString full = path.GetFullPath();
    const char* found = FindFile(full.c_str());
    if (!found) {
        return false;
    }
    // The found text may point into full or the thread's buffer; SetPath makes its own copy while
    // both are valid.
    if (resolved) {
        resolved->SetPath(found);
    }
    return true;
}

const char* NuvFileSystem::FindFile(const char* name) {
    auto exists = [](NuvFileSystemDriver* driver, const char* rest) { return driver->Exists(rest); };
    if (!Lookup(name, exists, t_foundPath)) {
        return nullptr;
    }
    // A name with a mount is returned as the caller's own pointer and lives as long as the
    // caller's text.
    return strchr(name, ':') ? name : t_foundPath;
}

NuvFileSystemDriver* NuvFileSystem::GetDriver(const char* text, const char** rest) {
    return FindMount(text, rest);
}

void NuvFileSystem::GetPlatformPath(NuvString& out, const char* path) {
    // Cleared first, so an empty result tells the caller that the file was not found.
    out.clear();
    char resolved[kTextSize];
    auto exists = [](NuvFileSystemDriver* driver, const char* rest) { return driver->Exists(rest); };
    if (!Lookup(path, exists, resolved)) {
        return;
    }
    const char* rest = nullptr;
    NuvFileSystemDriver* driver = FindMount(resolved, &rest);
    if (driver) {
        driver->GetPlatformPath(out, rest);
    }
}

// Open files -----------------------------------------------------------------------

NuvFileHandle* NuvFileSystem::Open(const NuvFilePath& path, const char* mode) {
    NuvString full = path.GetFullPath();
    return Open(full.c_str(), mode);
}

namespace {
// Open, also handing back the mount-prefixed path that was opened.
NuvFileHandle* OpenResolved(const char* path, const char* mode, char* resolved) {
    FileSystemState& s = State();
    NuvMutexLock guard(s.lock);
    NuvFileHandle* record = nullptr;
    for (NuvFileHandle& file : s.files) {
        if (!file.driver) {
            record = &file;
            break;
        }
    }
    if (!record) {
        return nullptr;
    }
    // The lock is held through the whole look-up, so the mark matters when a driver opens another
    // file on the same thread: the nested call would otherwise pick this record too.
    record->driver = kOpening;
    record->handle = nullptr;

    NuvFileSystemDriver* opener = nullptr;
    void* handle = nullptr;
    auto open = [&](NuvFileSystemDriver* driver, const char* rest) {
        handle = driver->Open(rest, mode);
        opener = driver;
        return handle != nullptr;
    };
    if (!Lookup(path, open, resolved)) {
        // Gives the record back; without this, each failed open would use up a slot for good.
        record->driver = nullptr;
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Unable to open file '%s'", path ? path : "");
        return nullptr;
    }
    record->handle = handle;
    record->driver = opener;
    return record;
}
}  // namespace

NuvFileHandle* NuvFileSystem::Open(const char* path, const char* mode) {
    return OpenResolved(path, mode, nullptr);
}

bool NuvFileSystem::Close(NuvFileHandle* handle) {
    if (!handle || !handle->driver || handle->driver == kOpening) {
        return false;
    }
    // The driver closes its handle while the record still counts as taken, so another Open cannot
    // get the record too early. Once it is cleared it may be given out again, so the caller must
    // drop the pointer.
    bool closed = handle->driver->Close(handle->handle) == 0;
    FileSystemState& s = State();
    NuvMutexLock guard(s.lock);
    handle->driver = nullptr;
    handle->handle = nullptr;
    return closed;
}

namespace {
// Guards the calls below, which answer for an unusable handle with their failure value: 0 elements
// for Read and Write, -1 for Flush, Tell, Seek and GetSize, and an error for Error.
bool Usable(const NuvFileHandle* handle) {
    return handle && handle->driver && handle->driver != kOpening;
}
}  // namespace

size_t NuvFileSystem::Read(void* buffer, size_t size, size_t count, NuvFileHandle* handle) {
    return Usable(handle) ? handle->driver->Read(buffer, size, count, handle->handle) : 0;
}

size_t NuvFileSystem::Write(const void* buffer, size_t size, size_t count, NuvFileHandle* handle) {
    return Usable(handle) ? handle->driver->Write(buffer, size, count, handle->handle) : 0;
}

size_t NuvFileSystem::WriteString(const char* text, NuvFileHandle* handle) {
    // Writes the characters without the closing zero; a null text writes nothing.
    return text ? Write(text, 1, strlen(text), handle) : 0;
}

int NuvFileSystem::Flush(NuvFileHandle* handle) {
    return Usable(handle) ? handle->driver->Flush(handle->handle) : -1;
}

bool NuvFileSystem::Sync(NuvFileHandle* handle) {
    return Usable(handle) && handle->driver->Sync(handle->handle) == 0;
}

int64_t NuvFileSystem::Tell(NuvFileHandle* handle) {
    return Usable(handle) ? handle->driver->Tell(handle->handle) : -1;
}

int NuvFileSystem::Seek(NuvFileHandle* handle, int64_t offset, int whence) {
    return Usable(handle) ? handle->driver->Seek(handle->handle, offset, whence) : -1;
}

int64_t NuvFileSystem::GetSize(NuvFileHandle* handle) {
    return Usable(handle) ? handle->driver->GetSize(handle->handle) : -1;
}

int NuvFileSystem::Error(NuvFileHandle* handle) {
    return Usable(handle) ? handle->driver->Error(handle->handle) : 1;
}

// Named files ---------------------------------------------------------------------------

bool NuvFileSystem::GetFileInfo(const char* path, NuvFileInfo* info) {
    char resolved[kTextSize];
    auto exists = [](NuvFileSystemDriver* driver, const char* rest) { return driver->Exists(rest); };
    if (!Lookup(path, exists, resolved)) {
        return false;
    }
    // Lookup yields the whole path, so it is split again to get the driver and the part behind the
    // colon.
    const char* rest = nullptr;
    NuvFileSystemDriver* driver = FindMount(resolved, &rest);
    return driver && driver->GetFileInfo(rest, info);
}

bool NuvFileSystem::Delete(const char* path) {
    const char* rest = nullptr;
    // Needs a mount in the path, so a plain name fails here instead of removing whichever file the
    // search paths would find.
    NuvFileSystemDriver* driver = RequireMount(path, &rest);
    return driver && driver->Delete(rest);
}

bool NuvFileSystem::RemoveDirectory(const char* path) {
    const char* rest = nullptr;
    NuvFileSystemDriver* driver = RequireMount(path, &rest);
    return driver && driver->RemoveDirectory(rest);
}

bool NuvFileSystem::DirectoryExists(const char* path) {
    const char* rest = nullptr;
    NuvFileSystemDriver* driver = RequireMount(path, &rest);
    return driver && driver->DirectoryExists(rest);
}

bool NuvFileSystem::ListFiles(const char* path, NuvVector<NuvString>& files) {
    const char* rest = nullptr;
    NuvFileSystemDriver* driver = RequireMount(path, &rest);
    return driver && driver->ListFiles(rest, files);
}

// The recursive form returns true when it created at least one directory, so false can also mean
// that the whole path was already there. Directories made before a failure are kept.
bool NuvFileSystem::MakeDirectory(const char* path, bool recursive) {
    const char* rest = nullptr;
    NuvFileSystemDriver* driver = RequireMount(path, &rest);
    if (!driver) {
        return false;
    }
    if (!recursive) {
        return driver->MakeDirectory(rest);
    }
    // For "a/b/c" this grows through "a/", "a/b/" and "a/b/c/". A leading slash is kept, and the
    // empty parts between doubled slashes are skipped.
    NuvString accumulated(rest[0] == '/' ? "/" : "");
    bool created = false;
    const char* part = rest;
    while (*part) {
        const char* slash = strchr(part, '/');
        size_t length = slash ? static_cast<size_t>(slash - part) : strlen(part);
        if (length > 0) {
            accumulated.append(part, length);
            accumulated += '/';
            if (!driver->DirectoryExists(accumulated.c_str())) {
                if (!driver->MakeDirectory(accumulated.c_str())) {
                    NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR,
                           "NuvFileSystem::MakeDirectory - Could not create directory. %s",
                           accumulated.c_str());
                    return false;
                }
                created = true;
            }
        }
        part += length;
        if (*part == '/') {
            ++part;
        }
    }
    return created;
}

bool NuvFileSystem::Copy(const char* destination, const char* source) {
    // The source is opened first, so a missing one does not create or empty the destination.
    NuvFileHandle* in = Open(source, "rb");
    if (!in) {
        return false;
    }
    char written[kTextSize];
    NuvFileHandle* out = OpenResolved(destination, "wb", written);
    if (!out) {
        Close(in);
        return false;
    }
    bool ok = true;
    unsigned char block[256];
    for (;;) {
        size_t read = Read(block, 1, sizeof(block), in);
        if (read > 0 && Write(block, 1, read, out) != read) {
            ok = false;
            break;
        }
        // A short block means the end or an error, and Error tells them apart below. A file of 600
        // bytes is read as 256, 256 and 88; one of 512 bytes ends with a read of 0.
        if (read < sizeof(block)) {
            break;
        }
    }
    if (ok && Error(in) != 0) {
        ok = false;
    }
    Close(in);
    // The result counts, because data still held back by the driver may fail to reach the file as
    // late as the close.
    if (!Close(out)) {
        ok = false;
    }
    if (!ok) {
        // A partial copy must not pass for the file.
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvFileSystem::Copy - could not copy '%s' to '%s'", source,
               written);
        // Uses the path that was really opened, since Delete does not search and destination may
        // be a plain name.
        Delete(written);
    }
    return ok;
}

bool NuvFileSystem::Rename(const char* destination, const char* source) {
    const char* sourceRest = nullptr;
    const char* destinationRest = nullptr;
    NuvFileSystemDriver* sourceDriver = FindMount(source, &sourceRest);
    NuvFileSystemDriver* destinationDriver = FindMount(destination, &destinationRest);
    // A driver can rename only within itself; across two drivers, or when its rename fails, the
    // file is copied and the source deleted.
    if (sourceDriver && sourceDriver == destinationDriver &&
        sourceDriver->Rename(destinationRest, sourceRest)) {
        return true;
    }
    if (!Copy(destination, source)) {
        return false;
    }
    // The source goes only after a complete copy, so a failed copy leaves it in place.
    return Delete(source);
}

bool NuvFileSystem::WriteFileAtomic(const char* path, const void* data, size_t size) {
    // A mount is required because the Rename and Delete below do not search for plain names in the
    // same way Open does. Null data is accepted with size 0 and gives an empty file.
    if (!path || !FindMount(path, nullptr) || (size > 0 && !data)) {
        return false;
    }
    // The data goes to a second file beside the target, so a failed write leaves the old contents
    // of path untouched.
    NuvString temporary = NuvString(path) + ".tmp";
    NuvFileHandle* file = Open(temporary.c_str(), "wb");
    if (!file) {
        return false;
    }
    bool ok = size == 0 || Write(data, 1, size, file) == size;
    // Sync and Close stand on the left of the test so that they run even after a failed write; the
    // other way round, the handle would stay open. Syncing before the rename has the data stored
    // before the new name points to it.
    ok = Sync(file) && ok;
    ok = Close(file) && ok;
    ok = ok && Rename(path, temporary.c_str());
    if (!ok) {
        Delete(temporary.c_str());
    }
    return ok;
}

// Introspection -----------------------------------------------------------------------

int NuvFileSystem::GetOpenFileCount() {
    FileSystemState& s = State();
    NuvMutexLock guard(s.lock);
    int count = 0;
    for (const NuvFileHandle& file : s.files) {
        // A record that is still being opened has a non-null mark as its driver and is counted
        // too.
        count += file.driver ? 1 : 0;
    }
    return count;
}

bool NuvFileSystem::IsAsyncReadRunning() {
    // The flag alone says that the worker was asked to run; the thread state confirms that it
    // does.
    return State().running.load() && NuvThread::GetState(State().worker) == NUVTHREAD_RUNNING;
}
