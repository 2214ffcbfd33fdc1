/*
 * Implements the folder driver on stdio streams and POSIX calls. Path methods pass their argument
 * through Resolve, which puts the root fixed by the constructor before relative paths, while
 * handle methods turn the opaque pointer back into the FILE* that Open returned. ListRecursive
 * serves both ListFiles and RemoveDirectory, whose emptying of a tree relies on its children-first
 * folder order. Written data goes from the stream buffer through Flush to the kernel and through
 * Sync to the storage device.
 */
#include "NuvLinuxFileSystemDriver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NuvLog.h"

namespace {

FILE* AsFile(void* handle) {
    return static_cast<FILE*>(handle);
}

// Lists a folder recursively: files in platform order, each folder after
// everything inside it. Symbolic links are never followed into.
// Folders are dropped when no list is given for them.
void ListRecursive(const NuvString& folder, const NuvString& prefix, NuvVector<NuvString>& files,
                   NuvVector<NuvString>* folders) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            continue;
        }
        NuvString full = folder + "/" + name;
        struct stat st;
        // lstat looks at the link itself, so a link to a folder counts as a file and
        // RemoveDirectory unlinks the link, not what it points to. An entry that lstat cannot read
        // is listed as a file too.
        bool isFolder = lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!isFolder) {
            files.push_back(prefix + name);
        } else {
            // For sub/b.txt the nested call adds "sub/b.txt" to files, and "sub/" joins folders
            // only after it returns; names stay relative to the first folder.
            ListRecursive(folder + "/" + name + "/", prefix + name + "/", files, folders);
            if (folders) {
                folders->push_back(prefix + name + "/");
            }
        }
    }
    closedir(dir);
}

// Makes a completed rename survive a power loss.
void SyncParentFolder(const char* path) {
    // "/data/a.bin" gives "/data", "a.bin" gives "." and "/a.bin" gives "/", which cutting at the
    // slash would have left empty.
    NuvString folder(path);
    size_t slash = folder.rfind('/');
    if (slash == NuvString::npos) {
        folder = ".";
    } else if (slash == 0) {
        folder = "/";
    } else {
        folder.resize(slash);
    }
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

NuvLinuxFileSystemDriver::NuvLinuxFileSystemDriver(const char* bundleFolder) {
    if (!bundleFolder || bundleFolder[0] == '\0') {
        return;
    }
    // A relative root names a folder below the working directory of now; it
    // is made absolute so that a later change of directory does not move it.
    if (bundleFolder[0] != '/') {
        if (char* cwd = getcwd(nullptr, 0)) {
            m_root = cwd;
            free(cwd);
            if (m_root.back() != '/') {
                m_root += '/';
            }
        }
    }
    m_root += bundleFolder;
    if (m_root.back() != '/') {
        m_root += '/';
    }
    // A missing folder is only logged: the root stays set and relative paths still resolve below
    // it.
    struct stat st;
    if (stat(m_root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
               "NuvLinuxFileSystemDriver - Unable to enter bundle folder %s", bundleFolder);
    }
}

// Callers rule out null first, since path is used unchecked. With root "/app/", "a.bin" becomes
// "/app/a.bin" and "/tmp/a" stays as it is.
NuvString NuvLinuxFileSystemDriver::Resolve(const char* path) const {
    if (m_root.empty() || path[0] == '/') {
        return NuvString(path);
    }
    return m_root + path;
}

NuvLinuxFileSystemDriver::~NuvLinuxFileSystemDriver() = default;

void* NuvLinuxFileSystemDriver::Open(const char* path, const char* mode) {
    if (!path || !mode) {
        return nullptr;
    }
    return fopen(Resolve(path).c_str(), mode);
}

int NuvLinuxFileSystemDriver::Close(void* handle) {
    return handle ? fclose(AsFile(handle)) : EOF;
}

size_t NuvLinuxFileSystemDriver::Read(void* buffer, size_t size, size_t count, void* handle) {
    if (!handle) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "iPhone Read Error, file == NULL");
        return 0;
    }
    // The result counts whole items, not bytes, and is short at the end of the file or on an
    // error; ferror tells the two apart and stays set for later calls until cleared.
    size_t read = fread(buffer, size, count, AsFile(handle));
    if (ferror(AsFile(handle))) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "iPhone Read Error (ferror)");
    }
    return read;
}

size_t NuvLinuxFileSystemDriver::Write(const void* buffer, size_t size, size_t count, void* handle) {
    return handle ? fwrite(buffer, size, count, AsFile(handle)) : 0;
}

int NuvLinuxFileSystemDriver::Flush(void* handle) {
    return handle ? fflush(AsFile(handle)) : EOF;
}

int64_t NuvLinuxFileSystemDriver::Tell(void* handle) {
    return handle ? static_cast<int64_t>(ftello(AsFile(handle))) : -1;
}

int NuvLinuxFileSystemDriver::Seek(void* handle, int64_t offset, int whence) {
    return handle ? fseeko(AsFile(handle), static_cast<off_t>(offset), whence) : -1;
}

// True only after a read has run into the end, not when the position merely reaches it. A null
// handle counts as ended, so that a read loop stops.
int NuvLinuxFileSystemDriver::Eof(void* handle) {
    return handle ? feof(AsFile(handle)) : 1;
}

int64_t NuvLinuxFileSystemDriver::GetSize(void* handle) {
    if (!handle) {
        return -1;
    }
    FILE* file = AsFile(handle);
    // A folder or a device opens like a file but has no size to read by
    // (a folder's end lies at the largest offset there is).
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    // Seeking to the end writes out buffered data first, so the size includes it; the saved
    // position is then restored for the caller's next read or write.
    off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0) {
        return -1;
    }
    off_t end = ftello(file);
    fseeko(file, position, SEEK_SET);
    return static_cast<int64_t>(end);
}

bool NuvLinuxFileSystemDriver::GetFileInfo(const char* path, NuvFileInfo* info) {
    struct stat st;
    if (!path || stat(Resolve(path).c_str(), &st) != 0) {
        return false;
    }
    if (info) {
        info->size = static_cast<uint32_t>(st.st_size);
        info->modifiedHigh = 0;
        info->modifiedLow = static_cast<uint32_t>(st.st_mtime);
        info->changedHigh = 0;
        info->changedLow = static_cast<uint32_t>(st.st_mtime);
    }
    return true;
}

int NuvLinuxFileSystemDriver::Error(void* handle) {
    return handle ? ferror(AsFile(handle)) : 1;
}

bool NuvLinuxFileSystemDriver::ListFiles(const char* path, NuvVector<NuvString>& files) {
    if (!path || path[0] == '\0') {
        return false;
    }
    ListRecursive(Resolve(path), NuvString(), files, nullptr);
    return true;
}

bool NuvLinuxFileSystemDriver::Delete(const char* path) {
    return path && unlink(Resolve(path).c_str()) == 0;
}

// Creates one level only: a missing parent or an existing entry gives false.
bool NuvLinuxFileSystemDriver::MakeDirectory(const char* path) {
    return path && mkdir(Resolve(path).c_str(), 0755) == 0;
}

bool NuvLinuxFileSystemDriver::RemoveDirectory(const char* path) {
    // An empty path would resolve to the root itself and delete everything below it.
    if (!path || path[0] == '\0') {
        return false;
    }
    // Entries are named by appending to the folder, so it must end in '/'.
    NuvString folder = Resolve(path);
    if (folder.back() != '/') {
        folder += '/';
    }
    NuvVector<NuvString> files;
    NuvVector<NuvString> folders;
    ListRecursive(folder, NuvString(), files, &folders);
    // Files go first because rmdir removes only empty folders. Single failures are not checked:
    // whatever is left makes the final rmdir fail and the result false.
    for (const NuvString& file : files) {
        unlink((folder + file).c_str());
    }
    for (const NuvString& sub : folders) {
        rmdir((folder + sub).c_str());
    }
    return rmdir(folder.c_str()) == 0;
}

bool NuvLinuxFileSystemDriver::DirectoryExists(const char* path) {
    if (!path || path[0] == '\0') {
        return false;
    }
    DIR* dir = opendir(Resolve(path).c_str());
    if (!dir) {
        return false;
    }
    closedir(dir);
    return true;
}

void NuvLinuxFileSystemDriver::GetPlatformPath(NuvString& out, const char* path) {
    out = Resolve(path ? path : "");
}

bool NuvLinuxFileSystemDriver::Rename(const char* destination, const char* source) {
    if (!destination || !source) {
        return false;
    }
    // rename takes the source first, the reverse of this method's order; a file already at the
    // destination is replaced.
    const NuvString to = Resolve(destination);
    if (rename(Resolve(source).c_str(), to.c_str()) != 0) {
        return false;
    }
    SyncParentFolder(to.c_str());
    return true;
}

int NuvLinuxFileSystemDriver::Sync(void* handle) {
    if (!handle) {
        return -1;
    }
    FILE* file = AsFile(handle);
    // fsync sees only what has reached the kernel, so the stream buffer has to go first.
    if (fflush(file) != 0) {
        return -1;
    }
    return fsync(fileno(file));
}
