/*
 * Forwards stream calls to NuvFileSystem on one owned handle; a null m_handle means closed, and
 * the read, write and position calls then answer 0 or false without reaching the file system.
 */
#include "NuvStreamFile.h"

NuvStreamFile::NuvStreamFile() : m_handle(nullptr) {}

NuvStreamFile::NuvStreamFile(NuvFileHandle* handle) : m_handle(handle) {}

NuvStreamFile::NuvStreamFile(const NuvFilePath& path, const char* mode) : m_handle(nullptr) {
    m_handle = NuvFileSystem::Open(path, mode);
}

NuvStreamFile::~NuvStreamFile() {
    // The qualified name calls this class's Close without virtual dispatch, since any derived part
    // is already gone here.
    NuvStreamFile::Close();
}

bool NuvStreamFile::Open(const NuvFilePath& path, const char* mode) {
    Close();
    m_handle = NuvFileSystem::Open(path, mode);
    return m_handle != nullptr;
}

void NuvStreamFile::Close() {
    if (m_handle) {
        NuvFileSystem::Flush(m_handle);
        NuvFileSystem::Close(m_handle);
        // Clearing the handle makes a second Close, such as the destructor's after an explicit
        // one, do nothing.
        m_handle = nullptr;
    }
}

void NuvStreamFile::Flush() {
    if (m_handle) {
        NuvFileSystem::Flush(m_handle);
    }
}

bool NuvStreamFile::Sync() {
    return m_handle && NuvFileSystem::Sync(m_handle);
}

bool NuvStreamFile::HasError() const {
    return !m_handle || NuvFileSystem::Error(m_handle) != 0;
}

bool NuvStreamFile::Seek(int64_t offset, int whence) {
    // The file system reports success as 0, which becomes true here.
    return m_handle && NuvFileSystem::Seek(m_handle, offset, whence) == 0;
}

int64_t NuvStreamFile::Tell() {
    return m_handle ? NuvFileSystem::Tell(m_handle) : 0;
}

int64_t NuvStreamFile::GetSize() {
    return m_handle ? NuvFileSystem::GetSize(m_handle) : 0;
}

size_t NuvStreamFile::Read(void* buffer, size_t length) {
    // An element size of 1 makes the returned count a byte count.
    return m_handle ? NuvFileSystem::Read(buffer, 1, length, m_handle) : 0;
}

size_t NuvStreamFile::Write(const void* buffer, size_t length) {
    return m_handle ? NuvFileSystem::Write(buffer, 1, length, m_handle) : 0;
}

bool NuvStreamFile::IsOpen() {
    return m_handle != nullptr;
}

bool NuvStreamFile::IsValid() {
    return m_handle != nullptr;
}
