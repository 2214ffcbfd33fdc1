#include "NuvFileBuffer.h"

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMem.h"

NuvFileBuffer::NuvFileBuffer() : m_data(nullptr), m_size(0) {}

NuvFileBuffer::~NuvFileBuffer() {
    Free();
}

void NuvFileBuffer::Free() {
    NuvMemFree(m_data);
    m_data = nullptr;
    m_size = 0;
}

bool NuvFileBuffer::Load(const NuvFilePath& path) {
    return Load(path.GetFullPath().c_str());
}

bool NuvFileBuffer::Load(const char* path) {
    Free();
    if (!path) {
        return false;
    }
    NuvFileHandle* file = NuvFileSystem::Open(path, "rb");
    if (!file) {
        return false;
    }
    int64_t size = NuvFileSystem::GetSize(file);
    void* data = nullptr;
    bool ok = size >= 0;
    if (ok) {
        // An empty file still gives a (one-byte) block, so that it counts as loaded.
        data = NuvMemAlloc(size > 0 ? static_cast<size_t>(size) : 1, NuvMemGetHeapOfPointerOrCurrent(this));
        ok = data != nullptr;
    }
    // A short read would hand out a partly filled image, and a file that
    // reports an error (a damaged pack entry) a wrong one.
    if (ok && size > 0) {
        ok = NuvFileSystem::Read(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    }
    if (ok && NuvFileSystem::Error(file) != 0) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "NuvFileBuffer::Load - '%s' could not be read intact", path);
        ok = false;
    }
    NuvFileSystem::Close(file);
    if (!ok) {
        NuvMemFree(data);
        return false;
    }
    m_data = data;
    m_size = static_cast<size_t>(size);
    return true;
}

void* NuvFileBuffer::Release() {
    void* data = m_data;
    m_data = nullptr;
    m_size = 0;
    return data;
}
