#pragma once
// One GL vertex or index buffer with zero, one or two CPU copies of its bytes.
// Writers lock a range of the current copy, write, and unlock with commit,
// which uploads the whole copy (the bytes outside the range are what its GL
// buffer already holds); with two copies consecutive commits alternate GL
// buffers, so the copy being written is never the one last drawn from.
//
//     GryBufferOGLES b;
//     b.Create(6, GryBufferOGLES::KIND_VERTEX, bytes, nullptr);   // two copies
//     if (void* p = b.Lock(1, 0, 0)) { write(p); b.Unlock(1); }
//     b.Bind();
//
// Usage modes and their copies: 0 none (data required at creation), 1, 2, 5
// one, 3 two (all GL_STATIC_DRAW), 4 none (static), 6, 7 two (GL_DYNAMIC_DRAW).

#include <cstddef>
#include <cstdint>

#include "GryRelative.h"

// Where a buffer without copies finds its bytes: a mesh-buffer record inside a
// loaded model container, whose vertex data and index data are self-relative
// pointers at bytes 4 and 8. A source pointer is the record's address (no
// object of this type is ever made); the container outlives the buffers made
// from it.
struct GryBufferSource {
    static constexpr size_t kVertexData = 4, kIndexData = 8;

    static const GryBufferSource* FromRecord(const uint8_t* record) {
        return reinterpret_cast<const GryBufferSource*>(record);
    }
    // The record's index data (index) or vertex data, or null.
    static const uint8_t* Data(const GryBufferSource* source, bool index) {
        if (!source) return nullptr;
        return GryResolve(reinterpret_cast<const uint8_t*>(source) + (index ? kIndexData : kVertexData));
    }

    GryBufferSource() = delete;
};

class GryBufferOGLES {
public:
    enum Kind : int32_t { KIND_VERTEX = 0, KIND_INDEX = 1 };

    GryBufferOGLES() = default;
    ~GryBufferOGLES();
    GryBufferOGLES(const GryBufferOGLES&) = delete;
    GryBufferOGLES& operator=(const GryBufferOGLES&) = delete;

    // False (logged) for mode 0 without data; no GL buffer is made then.
    bool Create(int32_t usage, int32_t kind, uint32_t size, const void* data);
    bool CreateWithSource(int32_t usage, int32_t kind, uint32_t size, const void* data,
                          const GryBufferSource* source);
    // Same mode, kind and size; data from other's current copy, else its source.
    bool CreateCopy(const GryBufferOGLES& other);
    // Writable pointer, or null when empty, already locked or not lockable.
    // size 0 covers the whole buffer.
    void* Lock(int32_t lockMode, uint32_t offset, uint32_t size);
    bool Unlock(int commit);
    bool Release();
    // Makes the GL buffers again after the context lost them.
    bool Reload();
    // Binds the GL buffer of the copy committed last.
    void Bind() const;

    uint32_t GetSize() const { return m_size; }
    int32_t GetUsage() const { return m_usage; }
    int32_t GetKind() const { return m_kind; }
    uint8_t GetCopyCount() const { return m_copyCount; }
    uint32_t GetGLName(int index) const { return m_names[index]; }
    uint32_t GetBoundName() const { return m_names[m_lastCommitted]; }
    bool IsLocked() const { return m_locked != 0; }
    const uint8_t* GetCurrentCopy() const { return m_copyCount ? m_copies[m_current] : nullptr; }
    // The bytes of the copy committed last (what draws read), or null.
    const uint8_t* GetCommittedCopy() const { return m_copyCount ? m_copies[m_lastCommitted] : nullptr; }
    const GryBufferSource* GetSource() const { return m_source; }

private:
    uint32_t Target() const;
    const uint8_t* SourceData() const;

    uint8_t m_locked = 0;
    uint32_t m_lastCommitted = 0;
    uint32_t m_current = 0;
    uint8_t m_copyCount = 0;
    uint8_t m_bufferCount = 0;
    int32_t m_usage = 0;
    int32_t m_kind = KIND_VERTEX;
    int32_t m_lockMode = 1;
    uint32_t m_size = 0;
    uint8_t* m_copies[2] = {nullptr, nullptr};
    uint32_t m_names[2] = {0, 0};
    const GryBufferSource* m_source = nullptr;
};
