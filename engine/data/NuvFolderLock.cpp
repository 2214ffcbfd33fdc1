/*
 * Holds a folder for one process by keeping a locked file open in it. Take makes the missing
 * folders and remembers them, locks the file without waiting, and writes the process id into it;
 * the open descriptor is the hold, so closing it in Release is all that unlocking needs. When the
 * lock is refused, the id in the file serves only to name the holder in the message; it never
 * decides who holds the folder.
 */
#include "NuvFolderLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// The process id a lock file names, or 0.
long ReadHolder(int fd) {
    char text[32] = {};
    // Reading one byte less than the zeroed array leaves a terminator for strtol.
    const ssize_t count = pread(fd, text, sizeof(text) - 1, 0);
    if (count <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    // The number must end at a newline or the end of the text, so "42x" gives 0.
    return end != text && (*end == '\n' || *end == '\0') && pid > 0 ? pid : 0;
}

bool Runs(long pid) {
    // Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but
    // belongs to another user.
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

bool NuvFolderLock::MakeFolderPath(const std::string& path, unsigned mode, std::vector<std::string>* made) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        if (path[at - 1] == '/') continue;  // "//" or a trailing '/'
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), mode_t(mode)) == 0) {
            if (made) made->push_back(part);
            continue;
        }
        if (errno != EEXIST) return false;
        struct stat st;
        // EEXIST is also what a plain file gives. stat follows links, so a link to a folder counts
        // as a folder.
        if (stat(part.c_str(), &st) != 0) return false;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

NuvFolderLock::Result NuvFolderLock::Take(const std::string& folder, unsigned mode) {
    // An object holds one folder at most, so an earlier hold ends even if this call then fails.
    Release();
    m_holder = 0;
    m_problem.clear();
    m_made.clear();
    if (!MakeFolderPath(folder, mode, &m_made)) {
        m_problem = std::string("cannot be made (") + std::strerror(errno) + ")";
        return kFailed;
    }
    const std::string file = folder + "/" + kFileName;
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        m_problem = std::string("cannot hold its lock file ") + kFileName + " (" + std::strerror(errno) + ")";
        return kFailed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since close may overwrite errno before the message is built.
        const int error = errno;
        if (error != EWOULDBLOCK) {
            close(fd);
            m_problem = std::string("cannot be locked (") + std::strerror(error) + ")";
            return kFailed;
        }
        // The holder writes its id just after it takes the lock, over the id
        // of the one before it: a moment's wait for a running one.
        m_holder = ReadHolder(fd);
        // At most 50 waits of 2 ms, about 100 ms in all, before the last id read is used as it is.
        for (int tries = 0; tries < 50 && !Runs(m_holder); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            m_holder = ReadHolder(fd);
        }
        close(fd);
        m_problem = m_holder > 0 ? "is in use by process " + std::to_string(m_holder)
                                 : "is in use by another process";
        return kHeld;
    }
    // The holder's id, for whoever finds the folder held.
    const std::string pid = std::to_string(long(getpid())) + "\n";
    // Between these two calls the file is empty; a process reading it then gets 0 and tries again.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        // Held all the same; a second process then names no holder.
    }
    m_fd = fd;
    return kTaken;
}

void NuvFolderLock::Release() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
}

bool NuvFolderLock::RemoveMadeFolders() {
    if (m_fd < 0) return false;
    if (m_made.empty()) return true;
    std::error_code error;
    // The folder itself is the last one made.
    std::filesystem::remove_all(m_made.back(), error);
    bool removed = !error;
    // Released only after the contents are gone, so the folder stays locked while it is being
    // emptied.
    Release();
    // Skips the last entry, already removed: with a, a/b and a/b/c made, it removes a/b and then
    // a. rmdir refuses a folder that is not empty, which ends the loop.
    for (size_t i = m_made.size() - 1; removed && i-- > 0;) removed = rmdir(m_made[i].c_str()) == 0;
    m_made.clear();
    return removed;
}
