#pragma once

#include <string>
#include <vector>

// A folder that one process at a time works in, for as long as it runs: one
// game on a home folder, one server on a data folder. The hold is an advisory
// lock (flock) on the folder's ".lock" file, which the system lets go of
// however the process ends, so a crash or a kill never leaves the folder
// held. The holder writes its process id in the file, for the message of a
// second process that finds the folder held.
//
//     NuvFolderLock lock;
//     switch (lock.Take(folder, 0700)) {
//         case NuvFolderLock::kTaken:
//             break;
//         case NuvFolderLock::kHeld:    // "is in use by process 4242"
//         case NuvFolderLock::kFailed:  // "cannot be made (Permission denied)"
//             fprintf(stderr, "the data folder '%s' %s\n", folder.c_str(), lock.GetProblem().c_str());
//     }
//     ...
//     if (!started) lock.RemoveMadeFolders();  // a start that failed leaves no new folder
//
// The lock is the open file's own: a second NuvFolderLock on the same folder
// finds it held, in this process too. The file is opened close-on-exec, so a
// program the holder starts never inherits the hold.
class NuvFolderLock {
public:
    enum Result {
        kTaken,   // held by this object until Release or its end
        kHeld,    // another process (or another NuvFolderLock) holds it
        kFailed,  // the folder or its lock file cannot be made, or the lock not taken
    };

    NuvFolderLock() = default;
    ~NuvFolderLock() { Release(); }
    NuvFolderLock(const NuvFolderLock&) = delete;
    NuvFolderLock& operator=(const NuvFolderLock&) = delete;

    // Makes the folder and the missing folders above it (with mode, before
    // the umask), then takes its lock. kHeld or kFailed leave nothing held;
    // GetProblem then says why as a phrase that follows the folder's name.
    Result Take(const std::string& folder, unsigned mode);
    // Lets the folder go (the lock file stays).
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // After kHeld: the holder's process id as its file gives it; 0 when the
    // file names none.
    long GetHolder() const { return m_holder; }
    const std::string& GetProblem() const { return m_problem; }
    // The folders Take made, outermost first; empty when the folder was there.
    const std::vector<std::string>& GetMadeFolders() const { return m_made; }

    // While held, and only when Take made the folder: removes it with all it
    // holds now, then the folders above it that Take made, innermost first,
    // as long as they are empty (another process may have put a folder of
    // its own there). The lock goes with the folder. A folder that was there
    // stays, held. False when not held or something could not be removed.
    bool RemoveMadeFolders();

    // Makes every missing folder along path with mode (before the umask); the
    // ones made, outermost first, are added to made when it is given. False
    // when one cannot be made (the rest are not tried) or path ends on a file.
    static bool MakeFolderPath(const std::string& path, unsigned mode,
                               std::vector<std::string>* made = nullptr);

    static constexpr const char* kFileName = ".lock";

private:
    int m_fd = -1;
    long m_holder = 0;
    std::string m_problem;
    std::vector<std::string> m_made;
};
