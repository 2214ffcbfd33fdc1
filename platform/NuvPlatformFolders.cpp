/*
 * Works out the home and bundle folders anew on each call, from two overrides and, where those are
 * empty, from the environment or the executable's location. Configure fills the overrides from the
 * command line, so it has to run before the first lookup that should honour them. The documents
 * and library folders derive from the home root, and CheckBundle examines whichever bundle folder
 * the search settles on. The overrides are plain globals without a lock.
 */
#include "NuvPlatformFolders.h"

#include "NuvFolderLock.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
std::string g_homeRoot;      // empty: from the environment
std::string g_bundleFolder;  // empty: searched

// Stops at one character, so "/" survives while "/a//" becomes "/a".
std::string TrimSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExecutableFolder() {
    char buffer[4096];
    // readlink adds no terminator, so one byte of the buffer is held back for the zero written
    // below.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return std::string();
    buffer[n] = '\0';
    std::string path(buffer);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "--name=value" or "--name value".
bool ReadOption(int argc, char** argv, int& i, const char* name, std::string& out) {
    const size_t n = std::strlen(name);
    const char* arg = argv[i];
    // This only matches a prefix: "--homework" gets past it for "--home", but its next character
    // is neither '=' nor the end, so it is refused further down.
    if (!arg || std::strncmp(arg, name, n) != 0) return false;
    if (arg[n] == '=' && arg[n + 1] != '\0') {
        out = arg + n + 1;
        return true;
    }
    // A following argument that starts with '-' is taken as another option, not as the value. In
    // "--home --bundle=x" the first is ignored and the second is still read.
    if (arg[n] == '\0' && i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '\0' && argv[i + 1][0] != '-') {
        // Advancing the caller's index keeps its loop from reading the value as an option.
        out = argv[++i];
        return true;
    }
    return false;
}
}  // namespace

namespace NuvPlatformFolders {

void Configure(int argc, char** argv) {
    // Starts past the program name; when an option is repeated, the last one wins.
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (ReadOption(argc, argv, i, "--home", value))
            SetHomeRoot(value);
        else if (ReadOption(argc, argv, i, "--bundle", value))
            SetBundleFolder(value);
    }
}

void SetHomeRoot(const std::string& folder) {
    g_homeRoot = TrimSlash(folder);
}

void SetBundleFolder(const std::string& folder) {
    g_bundleFolder = TrimSlash(folder);
}

void Reset() {
    g_homeRoot.clear();
    g_bundleFolder.clear();
}

std::string GetHomeRoot() {
    if (!g_homeRoot.empty()) return g_homeRoot;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME is tried instead.
    if (xdg && xdg[0] == '/') return TrimSlash(std::string(xdg)) + "/zovrun2";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return TrimSlash(std::string(home)) + "/.local/share/zovrun2";
    return std::string();
}

std::string GetDocumentsFolder() {
    std::string root = GetHomeRoot();
    // An empty root is passed on as empty; appending to it would give "/Documents" at the top of
    // the file system.
    return root.empty() ? root : root + "/Documents";
}

std::string GetLibraryFolder() {
    std::string root = GetHomeRoot();
    return root.empty() ? root : root + "/Library";
}

std::string GetBundleFolder() {
    if (!g_bundleFolder.empty()) return g_bundleFolder;
    std::string beside = ExecutableFolder();
    if (!beside.empty() && IsFolder(beside + "/data")) return beside + "/data";
    // Installed (cmake --install): PREFIX/bin/zovrun2 and PREFIX/share/zovrun2/data.
    const size_t slash = beside.rfind('/');
    if (slash != std::string::npos) {
        // With the executable in "/opt/g/bin", this gives "/opt/g/share/zovrun2/data".
        const std::string installed = beside.substr(0, slash) + "/share/zovrun2/data";
        if (IsFolder(installed)) return installed;
    }
#ifdef ZOV_SOURCE_DIR
    if (IsFolder(std::string(ZOV_SOURCE_DIR) + "/data")) return std::string(ZOV_SOURCE_DIR) + "/data";
#endif
    // Neither exists: the place the bundle belongs, which CheckBundle reports.
    return beside.empty() ? std::string("data") : beside + "/data";
}

bool CheckBundle(std::string& problem) {
    const std::string folder = GetBundleFolder();
    struct stat st;
    // Calls stat directly, as IsFolder would not tell a missing path from one that is a file.
    if (stat(folder.c_str(), &st) != 0) {
        problem = "the game data folder '" + folder + "' is missing";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = "the game data folder '" + folder + "' is not a folder";
        return false;
    }
    DIR* dir = opendir(folder.c_str());
    bool empty = true;
    if (dir) {
        while (const dirent* entry = readdir(dir)) {
            // An empty folder lists these two names as well, so only another name counts as
            // content.
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                empty = false;
                break;
            }
        }
        closedir(dir);
    }
    if (empty) {
        problem = "the game data folder '" + folder + "' is empty";
        return false;
    }
    problem.clear();
    return true;
}

bool CreateFolderPath(const std::string& path, unsigned mode) {
    return NuvFolderLock::MakeFolderPath(path, mode);
}

}  // namespace NuvPlatformFolders
