/*
 * Prefixes paths with a fixed root and passes each file operation on to the proxy base, which
 * works on the wrapped driver. The root is completed once in the constructor, so Rooted can simply
 * join the two strings, and results come back from the base unchanged.
 */
#include "NuvRelativeFileSystemDriver.h"

NuvRelativeFileSystemDriver::NuvRelativeFileSystemDriver(NuvFileSystemDriver* wrapped, const char* root)
    : NuvFileSystemDriverProxy(wrapped), m_root(root) {
    // Testing for empty first keeps back() off an empty string. "data" becomes "data/", and an
    // empty root becomes "/".
    if (m_root.empty() || m_root.back() != '/') {
        m_root += '/';
    }
}

NuvRelativeFileSystemDriver::~NuvRelativeFileSystemDriver() {
    // The wrapped driver is shared with other mounts; the file system deletes it.
    m_wrapped = nullptr;
}

NuvString NuvRelativeFileSystemDriver::Rooted(const char* path) const {
    // A null path yields the root folder itself.
    NuvString full(m_root);
    if (path) {
        full += path;
    }
    return full;
}

bool NuvRelativeFileSystemDriver::Exists(const char* path) {
    return NuvFileSystemDriverProxy::Exists(Rooted(path).c_str());
}

void* NuvRelativeFileSystemDriver::Open(const char* path, const char* mode) {
    // Refused before joining, as the root's own slash would otherwise turn "/a" into a path below
    // the root.
    if (!path || path[0] == '/') {
        return nullptr;
    }
    // The temporary string lives until the call returns, so the pointer must not be kept beyond
    // it.
    return NuvFileSystemDriverProxy::Open(Rooted(path).c_str(), mode);
}

bool NuvRelativeFileSystemDriver::GetFileInfo(const char* path, NuvFileInfo* info) {
    return NuvFileSystemDriverProxy::GetFileInfo(Rooted(path).c_str(), info);
}

bool NuvRelativeFileSystemDriver::ListFiles(const char* path, NuvVector<NuvString>& files) {
    return NuvFileSystemDriverProxy::ListFiles(Rooted(path).c_str(), files);
}

bool NuvRelativeFileSystemDriver::Delete(const char* path) {
    return NuvFileSystemDriverProxy::Delete(Rooted(path).c_str());
}

bool NuvRelativeFileSystemDriver::MakeDirectory(const char* path) {
    return NuvFileSystemDriverProxy::MakeDirectory(Rooted(path).c_str());
}

bool NuvRelativeFileSystemDriver::RemoveDirectory(const char* path) {
    return NuvFileSystemDriverProxy::RemoveDirectory(Rooted(path).c_str());
}

bool NuvRelativeFileSystemDriver::DirectoryExists(const char* path) {
    return NuvFileSystemDriverProxy::DirectoryExists(Rooted(path).c_str());
}

void NuvRelativeFileSystemDriver::GetPlatformPath(NuvString& out, const char* path) {
    NuvFileSystemDriverProxy::GetPlatformPath(out, Rooted(path).c_str());
}

bool NuvRelativeFileSystemDriver::Rename(const char* destination, const char* source) {
    // The destination comes first, and both paths are taken relative to the root.
    return NuvFileSystemDriverProxy::Rename(Rooted(destination).c_str(), Rooted(source).c_str());
}
