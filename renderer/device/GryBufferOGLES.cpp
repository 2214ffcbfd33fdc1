#include "GryBufferOGLES.h"

#include <cstring>

#include "GryGL.h"
#include "NuvLog.h"
#include "NuvMem.h"

namespace {
uint8_t CopiesOf(int32_t usage) {
    switch (usage) {
        case 1:
        case 2:
        case 5:
            return 1;
        case 3:
        case 6:
        case 7:
            return 2;
        default:
            return 0;
    }
}

GLenum GLUsageOf(int32_t usage) {
    return usage == 6 || usage == 7 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
}
}  // namespace

GryBufferOGLES::~GryBufferOGLES() {
    Release();
    m_source = nullptr;
}

uint32_t GryBufferOGLES::Target() const {
    return m_kind == KIND_INDEX ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

const uint8_t* GryBufferOGLES::SourceData() const {
    return GryBufferSource::Data(m_source, m_kind == KIND_INDEX);
}

bool GryBufferOGLES::Create(int32_t usage, int32_t kind, uint32_t size, const void* data) {
    // A buffer without a copy can only ever hold what it is created with.
    if (usage == 0 && !data) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
               "Static buffers require data to be uploaded as there is no local copy kept");
        return false;
    }
    m_copyCount = CopiesOf(usage);
    m_bufferCount = m_copyCount ? m_copyCount : 1;
    GryGL::GenBuffers(m_bufferCount, m_names);
    m_size = size;
    m_usage = usage;
    m_kind = kind;
    for (uint8_t i = 0; i < m_copyCount; ++i) {
        m_copies[i] = static_cast<uint8_t*>(NuvMemAllocAligned(NuvMemGetCurrentHeap(), size ? size : 1, 4));
        // A copy is uploaded whole at every commit: bytes never written are zero.
        if (m_copies[i]) {
            if (data)
                std::memcpy(m_copies[i], data, size);
            else
                std::memset(m_copies[i], 0, size ? size : 1);
        }
    }
    for (uint8_t i = 0; i < m_bufferCount; ++i) {
        GryGL::BindBuffer(Target(), m_names[i]);
        GryGL::BufferData(Target(), size, data, GLUsageOf(usage));
    }
    return true;
}

bool GryBufferOGLES::CreateWithSource(int32_t usage, int32_t kind, uint32_t size, const void* data,
                                      const GryBufferSource* source) {
    m_source = source;
    return Create(usage, kind, size, data);
}

bool GryBufferOGLES::CreateCopy(const GryBufferOGLES& other) {
    const void* data = nullptr;
    if (other.m_copyCount) {
        data = other.m_copies[other.m_current];
    } else if (other.m_source) {
        m_source = other.m_source;
        m_kind = other.m_kind;
        data = SourceData();
    }
    return Create(other.m_usage, other.m_kind, other.m_size, data);
}

void* GryBufferOGLES::Lock(int32_t lockMode, uint32_t offset, uint32_t size) {
    const bool lockable = m_copyCount || (lockMode == 1 && m_source);
    if (m_size == 0 || m_locked || !lockable) return nullptr;
    if (offset >= m_size || (size && size > m_size - offset)) return nullptr;
    m_lockMode = lockMode;
    m_locked = 1;
    if (m_copyCount) return m_copies[m_current] + offset;
    return const_cast<uint8_t*>(SourceData());
}

bool GryBufferOGLES::Unlock(int commit) {
    // A source-backed lock is for reading: there is no copy to upload from.
    // Each copy mirrors its GL buffer whole, so the commit uploads the whole
    // copy, not only the locked range: a partial rewrite of a buffer that a
    // queued draw still reads is staged by a threaded driver (Mesa's no-op
    // driver corrupts its heap on that path), while a whole one lets any
    // driver give the buffer fresh storage.
    // The buffer stays bound after the upload: every draw binds the buffers it
    // reads, and whatever draws from client memory binds 0 itself.
    if (commit == 1 && m_locked && m_copyCount) {
        GryGL::BindBuffer(Target(), m_names[m_current]);
        GryGL::BufferSubData(Target(), 0, m_size, m_copies[m_current]);
        m_lastCommitted = m_current;
        m_current = (m_current + 1) % m_copyCount;
    }
    m_locked = 0;
    return true;
}

bool GryBufferOGLES::Release() {
    // An empty buffer has its GL names and copies too.
    if (m_bufferCount) GryGL::DeleteBuffers(m_bufferCount, m_names);
    for (uint8_t*& copy : m_copies) {
        NuvMemFree(copy);
        copy = nullptr;
    }
    m_lastCommitted = m_current = 0;
    m_copyCount = m_bufferCount = 0;
    m_size = 0;
    m_names[0] = m_names[1] = 0;
    m_source = nullptr;
    m_locked = 0;
    return true;
}

bool GryBufferOGLES::Reload() {
    if (!m_bufferCount) return true;
    GryGL::GenBuffers(m_bufferCount, m_names);
    const void* data = m_copyCount ? m_copies[m_lastCommitted] : SourceData();
    for (uint8_t i = 0; i < m_bufferCount; ++i) {
        GryGL::BindBuffer(Target(), m_names[i]);
        GryGL::BufferData(Target(), m_size, data, GLUsageOf(m_usage));
    }
    return true;
}

void GryBufferOGLES::Bind() const {
    GryGL::BindBuffer(Target(), m_names[m_lastCommitted]);
}
