/*
 * Passes calls on to the wrapped driver with their arguments unchanged, so a handle the caller
 * holds is the wrapped driver's own and needs no translation. The wrapped pointer may be null, and
 * the forwarding methods test it on each call; without a driver they touch nothing and mostly
 * answer with a failure value such as false, null, -1 or zero elements. The destructor ends the
 * wrapped driver's life together with the proxy's.
 */
#include "NuvFileSystemDriverProxy.h"

NuvFileSystemDriverProxy::NuvFileSystemDriverProxy(NuvFileSystemDriver* wrapped) : m_wrapped(wrapped) {}

NuvFileSystemDriverProxy::~NuvFileSystemDriverProxy() {
    // Deleting null does nothing, so a proxy without a driver needs no test here.
    delete m_wrapped;
}

bool NuvFileSystemDriverProxy::Exists(const char* path) {
    return m_wrapped && m_wrapped->Exists(path);
}

void* NuvFileSystemDriverProxy::Open(const char* path, const char* mode) {
    return m_wrapped ? m_wrapped->Open(path, mode) : nullptr;
}

int NuvFileSystemDriverProxy::Close(void* handle) {
    return m_wrapped ? m_wrapped->Close(handle) : -1;
}

size_t NuvFileSystemDriverProxy::Read(void* buffer, size_t size, size_t count, void* handle) {
    return m_wrapped ? m_wrapped->Read(buffer, size, count, handle) : 0;
}

int NuvFileSystemDriverProxy::ReservedQuery() {
    return m_wrapped ? m_wrapped->ReservedQuery() : 1;
}

size_t NuvFileSystemDriverProxy::Write(const void* buffer, size_t size, size_t count, void* handle) {
    return m_wrapped ? m_wrapped->Write(buffer, size, count, handle) : 0;
}

int NuvFileSystemDriverProxy::Flush(void* handle) {
    return m_wrapped ? m_wrapped->Flush(handle) : -1;
}

int64_t NuvFileSystemDriverProxy::Tell(void* handle) {
    return m_wrapped ? m_wrapped->Tell(handle) : -1;
}

int NuvFileSystemDriverProxy::Seek(void* handle, int64_t offset, int whence) {
    return m_wrapped ? m_wrapped->Seek(handle, offset, whence) : -1;
}

int NuvFileSystemDriverProxy::Eof(void* handle) {
    // Without a driver this reports the end of the file, so a loop that reads until Eof stops.
    return m_wrapped ? m_wrapped->Eof(handle) : 1;
}

int64_t NuvFileSystemDriverProxy::GetSize(void* handle) {
    return m_wrapped ? m_wrapped->GetSize(handle) : -1;
}

bool NuvFileSystemDriverProxy::GetFileInfo(const char* path, NuvFileInfo* info) {
    return m_wrapped && m_wrapped->GetFileInfo(path, info);
}

int NuvFileSystemDriverProxy::Error(void* handle) {
    return m_wrapped ? m_wrapped->Error(handle) : 1;
}

bool NuvFileSystemDriverProxy::ListFiles(const char* path, NuvVector<NuvString>& files) {
    return m_wrapped && m_wrapped->ListFiles(path, files);
}

bool NuvFileSystemDriverProxy::Delete(const char* path) {
    return m_wrapped && m_wrapped->Delete(path);
}

bool NuvFileSystemDriverProxy::MakeDirectory(const char* path) {
    return m_wrapped && m_wrapped->MakeDirectory(path);
}

bool NuvFileSystemDriverProxy::RemoveDirectory(const char* path) {
    return m_wrapped && m_wrapped->RemoveDirectory(path);
}

bool NuvFileSystemDriverProxy::DirectoryExists(const char* path) {
    return m_wrapped && m_wrapped->DirectoryExists(path);
}

NuvCachedFileSystemCache* NuvFileSystemDriverProxy::CreateCache(int heap) {
    // The wrapped driver picks the cache type; the base version would put a simple cache over this
    // proxy instead.
    return m_wrapped ? m_wrapped->CreateCache(heap) : nullptr;
}

void NuvFileSystemDriverProxy::GetPlatformPath(NuvString& out, const char* path) {
    if (m_wrapped) {
        m_wrapped->GetPlatformPath(out, path);
    } else {
        // Drops text left from an earlier use, so that an old path is not taken for the answer.
        out.clear();
    }
}

bool NuvFileSystemDriverProxy::Rename(const char* destination, const char* source) {
    // Forwarded because the base version answers false, which would turn each move into a copy.
    return m_wrapped && m_wrapped->Rename(destination, source);
}

int NuvFileSystemDriverProxy::Sync(void* handle) {
    // The base version would only flush, even where the wrapped driver can push data to the
    // device.
    return m_wrapped ? m_wrapped->Sync(handle) : -1;
}
