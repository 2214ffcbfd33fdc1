/*
 * Keeps a path as two texts, a directory shared through one process-wide string pool and a file
 * name stored in the object or on the heap. SetPath splits the text and passes the parts to
 * SetDirectoryPooled and SetFileName, and GetFullPath joins them again. Access to the pool goes
 * through Intern, Release and InitialisePool, which hold PoolLock while they use it.
 */
#include "NuvFilePath.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "NuvMem.h"
#include "NuvMutex.h"
#include "NuvStringPool.h"

namespace {

constexpr int kDefaultPoolCapacity = 256;

NuvStringPool* g_pool = nullptr;

// Paths are built on any thread that opens files; the pool itself takes no lock.
NuvMutex& PoolLock() {
    static NuvMutex lock;
    return lock;
}

// The caller must hold PoolLock, since both the creation and the use of the pool depend on it.
NuvStringPool* PoolLocked() {
    if (!g_pool) {
        g_pool = new NuvStringPool(kDefaultPoolCapacity, 0, "NuvFilePath");
    }
    return g_pool;
}

const char* Intern(const char* text) {
    NuvMutexLock guard(PoolLock());
    return PoolLocked()->AddString(text);
}

void Release(const char* text) {
    if (!text) {
        return;
    }
    NuvMutexLock guard(PoolLock());
    PoolLocked()->ReleaseString(text);
}

void ToForwardSlashes(NuvString& text) {
    for (size_t i = 0; i < text.length(); ++i) {
        if (text[i] == '\\') {
            text[i] = '/';
        }
    }
}

// Index of the '.' that starts the extension, or npos (a leading '.' does not count).
size_t ExtensionDot(const char* name) {
    const char* dot = strrchr(name, '.');
    if (!dot || dot == name) {
        return NuvString::npos;
    }
    return static_cast<size_t>(dot - name);
}

}  // namespace

void NuvFilePath::InitialisePool(int capacity, int heap) {
    NuvMutexLock guard(PoolLock());
    // Has no effect once a path with a directory has created the pool on first use.
    if (!g_pool) {
        g_pool = new NuvStringPool(capacity > 0 ? capacity : kDefaultPoolCapacity, heap, "NuvFilePath");
    }
}

NuvFilePath::NuvFilePath() : m_fileName(m_inline), m_directory(nullptr) {
    m_inline[0] = '\0';
}

NuvFilePath::NuvFilePath(const NuvString& path) : NuvFilePath() {
    SetPath(path.c_str());
}

NuvFilePath::NuvFilePath(const char* path) : NuvFilePath() {
    SetPath(path);
}

// Goes through SetPath because a member-by-member copy would leave m_fileName pointing into the
// other object and would release one pool reference twice.
NuvFilePath::NuvFilePath(const NuvFilePath& other) : NuvFilePath() {
    SetPath(other.GetFullPath().c_str());
}

NuvFilePath& NuvFilePath::operator=(const NuvFilePath& other) {
    if (this != &other) {
        SetPath(other.GetFullPath().c_str());
    }
    return *this;
}

NuvFilePath::~NuvFilePath() {
    FreeFileName();
    Release(m_directory);
}

void NuvFilePath::FreeFileName() {
    if (m_fileName != m_inline) {
        NuvMemFree(m_fileName);
        m_fileName = m_inline;
    }
    m_inline[0] = '\0';
}

void NuvFilePath::SetDirectoryPooled(const char* directory, size_t length) {
    const char* previous = m_directory;
    // The new text is interned before the old one is released, so setting the same directory again
    // keeps its pool entry in use throughout.
    m_directory = length ? Intern(NuvString(directory, length).c_str()) : nullptr;
    Release(previous);
}

void NuvFilePath::SetPath(const char* path) {
    // Works on a copy, because path may point into this object's own name or directory, which are
    // replaced below.
    NuvString text(path ? path : "");
    size_t split = NuvString::npos;
    // Starts at 1, so "/a" has no directory and keeps "/a" as its file name.
    for (size_t i = 1; i < text.length(); ++i) {
        if (text[i] == '/' || text[i] == '\\') {
            split = i;
        }
    }
    ToForwardSlashes(text);
    if (split == NuvString::npos) {
        SetDirectoryPooled("", 0);
        SetFileName(text.c_str());
    } else {
        // The slash stays with the directory: "a/b/c.txt" splits at 3 into "a/b/" and "c.txt", and
        // joining them needs no separator.
        SetDirectoryPooled(text.c_str(), split + 1);
        SetFileName(text.c_str() + split + 1);
    }
}

void NuvFilePath::SetFileName(const char* name) {
    NuvString text(name ? name : "");
    ToForwardSlashes(text);
    FreeFileName();
    if (text.length() < static_cast<size_t>(kInlineName)) {
        memcpy(m_inline, text.c_str(), text.length() + 1);
    } else {
        // If the copy cannot be made, the name stays empty, as FreeFileName left it.
        char* copy = NuvStringDuplicate(text.c_str());
        if (copy) {
            m_fileName = copy;
        }
    }
}

void NuvFilePath::SetDirectory(const char* directory) {
    NuvString text(directory ? directory : "");
    ToForwardSlashes(text);
    if (!text.empty() && text.back() != '/') {
        text += '/';
    }
    SetDirectoryPooled(text.c_str(), text.length());
}

NuvString NuvFilePath::GetFullPath() const {
    NuvString full(GetDirectory());
    full += m_fileName;
    return full;
}

NuvString NuvFilePath::GetExtension() const {
    size_t dot = ExtensionDot(m_fileName);
    return dot == NuvString::npos ? NuvString() : NuvString(m_fileName + dot + 1);
}

void NuvFilePath::SetExtension(const char* extension) {
    NuvString name(m_fileName);
    size_t dot = ExtensionDot(m_fileName);
    if (dot == NuvString::npos) {
        name += '.';
    } else {
        // Keeps the dot, so "a.tar.gz" with "zip" becomes "a.tar.zip".
        name.resize(dot + 1);
    }
    name += extension ? extension : "";
    SetFileName(name.c_str());
}

bool NuvFilePath::MakeAbsolute(const std::string& path, std::string& out) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) {
        errno = error.value();
        return false;
    }
    // Works on the text alone, so ".." removes the folder before it without following symbolic
    // links.
    out = full.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return true;
}
