/*
 * Builds meshes from container records, from other meshes or from raw vertex and index data. A
 * mesh owns its stream descriptions, while the buffers behind them are shared pointers, so
 * interleaved streams can refer to one buffer through different offsets. New buffers are obtained
 * through the resource manager; without one, streams are still described but get no new buffer.
 * The semantic number 5 stands for the index stream, which is kept apart from the vertex streams
 * and out of the stream mask.
 */
#include "GryMesh.h"

#include <cstdint>
#include <cstring>
#include <map>

#include "GryBufferResourceLoader.h"
#include "GryContainerLayout.h"
#include "GryContext.h"
#include "GryRelative.h"
#include "GryResourceManager.h"
#include "NuvLog.h"

namespace L = GryContainerLayout;

// BufferDescFromRecord hands the record itself over as a GryBufferSource, so both must keep their
// data fields at the same offsets.
static_assert(GryBufferSource::kVertexData == L::MeshBuffer::kVertexData &&
                  GryBufferSource::kIndexData == L::MeshBuffer::kIndexData,
              "a buffer source is a mesh-buffer record");

namespace {
GryResourceManager* Manager() {
    GryContext* root = GryContext::GetInstance();
    return root ? root->GetResourceManager() : nullptr;
}

std::shared_ptr<GryBufferOGLES> NewBuffer(const GryBufferDesc& desc) {
    GryResourceManager* manager = Manager();
    if (!manager) return {};
    // A generated name gives each call a buffer of its own instead of one already loaded.
    return manager->Load<GryBufferOGLES>(manager->UniqueName<GryBufferOGLES>(GryHashedString("Buffer", 0)),
                                         desc);
}

// Leaves the buffer empty for the caller to fill in. Fields are copied out singly, so the record
// needs no particular alignment.
std::unique_ptr<GryVertexStream> StreamFromRecord(const uint8_t* s) {
    auto stream = std::make_unique<GryVertexStream>();
    stream->semantic = int32_t(GryReadU32(s + L::Stream::kSemantic));
    stream->typeId = GryReadU32(s + L::Stream::kTypeId);
    stream->type = GryDataType::Get(int32_t(stream->typeId));
    stream->count = GryReadU32(s + L::Stream::kCount);
    stream->stride = GryReadU32(s + L::Stream::kStride);
    stream->semanticIndex = GryReadU32(s + L::Stream::kSemanticIndex);
    std::memcpy(&stream->offset, s + L::Stream::kOffset, 2);
    std::memcpy(stream->scale, s + L::Stream::kScale, 12);
    std::memcpy(stream->bias, s + L::Stream::kBias, 12);
    return stream;
}

uint32_t Round4(uint32_t v) {
    // 6 becomes 8, while 0 and 8 stay as they are.
    return (v + 3u) & ~3u;
}

// count x stride in bytes; false (logged) when a buffer's 32-bit size cannot hold it.
bool BufferBytes(uint32_t count, uint32_t stride, uint32_t& bytes) {
    // Multiplied in 64 bits, since 70000 elements of 70000 bytes would wrap to 605032704 in 32
    // bits and pass for a valid size.
    const uint64_t total = uint64_t(count) * stride;
    if (total > UINT32_MAX) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR,
               "Mesh stream of %u elements of %u bytes is too large for a buffer", unsigned(count),
               unsigned(stride));
        return false;
    }
    bytes = uint32_t(total);
    return true;
}
}  // namespace

// The mesh starts without streams; AddStream or AddInterleavedStreams supplies them.
std::shared_ptr<GryMesh> GryMesh::Create(const char* name, int heap) {
    auto mesh = std::make_shared<GryMesh>();
    mesh->m_name = GryHashedString(name, 0);
    mesh->m_heap = heap;
    mesh->m_flags = FLAG_CREATED;
    return mesh;
}

// The data pointers lead into the container's memory, so that memory must outlive any use of the
// description. It describes vertex and index data together, and the caller sets index to choose
// the index part.
GryBufferDesc GryMesh::BufferDescFromRecord(const uint8_t* meshBuffer) {
    GryBufferDesc desc;
    desc.vertexData = GryResolve(meshBuffer + L::MeshBuffer::kVertexData);
    desc.indexData = GryResolve(meshBuffer + L::MeshBuffer::kIndexData);
    desc.vertexSize = GryReadU32(meshBuffer + L::MeshBuffer::kVertexSize);
    desc.indexSize = GryReadU32(meshBuffer + L::MeshBuffer::kIndexSize);
    desc.usage = int32_t(GryReadU32(meshBuffer + L::MeshBuffer::kUsage));
    // Buffers without copies (usage 0 and 4) read their bytes back from here.
    desc.source = GryBufferSource::FromRecord(meshBuffer);
    return desc;
}

std::shared_ptr<GryMesh> GryMesh::CreateFromRecord(const uint8_t* record, int heap,
                                                   const uint8_t* meshBuffer) {
    auto mesh = std::make_shared<GryMesh>();
    const auto* name = reinterpret_cast<const GryHashedStringRecord*>(record + L::Mesh::kName);
    mesh->m_name = GryHashedString(name->GetText(), 0);
    // A record without name text still carries a hash, which is kept so the mesh can be matched by
    // it.
    if (!name->GetText()) mesh->m_name.SetHashOnly(name->hash);
    std::memcpy(mesh->m_sphere, record + L::Mesh::kSphere, 16);
    std::memcpy(mesh->m_boxMin, record + L::Mesh::kBoxMin, 12);
    std::memcpy(mesh->m_boxMax, record + L::Mesh::kBoxMax, 12);
    mesh->m_primitiveType = GryReadU32(record + L::Mesh::kPrimitiveType);
    mesh->m_primitiveCount = GryReadU32(record + L::Mesh::kPrimitiveCount);
    mesh->m_streamMask = GryReadU32(record + L::Mesh::kStreamMask);
    mesh->m_flags = GryReadU32(record + L::Mesh::kFlags) | FLAG_OWNS_INDEX | FLAG_OWNS_VERTEX;
    mesh->m_heap = heap;
    const GryRelativeArrayView streams(record + L::Mesh::kStreams);
    for (int32_t i = 0; i < streams.count; ++i)
        mesh->m_streams.push_back(StreamFromRecord(streams.PointerAt(i)));
    // A mesh that is not indexed resolves to null here and keeps no index stream.
    if (const uint8_t* index = GryResolve(record + L::Mesh::kIndexStream))
        mesh->m_indexStream = StreamFromRecord(index);

    // Without a mesh buffer the streams stay without buffers. Otherwise all vertex streams share
    // one buffer, and each finds its part by offset and stride.
    if (meshBuffer) {
        GryBufferDesc desc = BufferDescFromRecord(meshBuffer);
        if (desc.vertexData && desc.vertexSize) {
            std::shared_ptr<GryBufferOGLES> vertices = NewBuffer(desc);
            for (auto& stream : mesh->m_streams) stream->buffer = vertices;
        }
        if (mesh->m_indexStream && desc.indexData && desc.indexSize) {
            // Set only after the vertex buffer is made, because the same description serves for
            // both buffers.
            desc.index = 1;
            mesh->m_indexStream->buffer = NewBuffer(desc);
        }
    }
    return mesh;
}

// Gives the copy its own buffers, so that writing to them does not alter the source.
std::shared_ptr<GryMesh> GryMesh::Clone(const GryMesh& source, int heap) {
    auto mesh = std::make_shared<GryMesh>();
    GryHashedString::Assign(mesh->m_name, source.m_name);
    std::memcpy(mesh->m_sphere, source.m_sphere, sizeof mesh->m_sphere);
    std::memcpy(mesh->m_boxMin, source.m_boxMin, sizeof mesh->m_boxMin);
    std::memcpy(mesh->m_boxMax, source.m_boxMax, sizeof mesh->m_boxMax);
    mesh->m_primitiveType = source.m_primitiveType;
    mesh->m_primitiveCount = source.m_primitiveCount;
    mesh->m_streamMask = source.m_streamMask;
    mesh->m_flags = source.m_flags | FLAG_OWNS_INDEX | FLAG_OWNS_VERTEX;
    mesh->m_heap = heap;
    GryResourceManager* manager = Manager();
    // Remembers which buffer was copied to which, so three streams interleaved in one buffer still
    // share a single copy.
    std::map<const GryBufferOGLES*, std::shared_ptr<GryBufferOGLES>> copies;
    auto copyOf = [&](const std::shared_ptr<GryBufferOGLES>& buffer) -> std::shared_ptr<GryBufferOGLES> {
        // Without a manager the clone shares the source's buffers.
        if (!buffer || !manager) return buffer;
        auto found = copies.find(buffer.get());
        if (found != copies.end()) return found->second;
        GryBufferOGLES* copy = manager->GetBufferLoader()->CreateVariant(buffer.get(), GryBufferDesc());
        // A failed copy is remembered as null, and the streams that used that buffer get none.
        std::shared_ptr<GryBufferOGLES> handle =
            copy ? manager->Adopt<GryBufferOGLES>(GryHashedString("mesh_clone", 0), copy, 1) : nullptr;
        copies[buffer.get()] = handle;
        return handle;
    };
    for (const auto& stream : source.m_streams) {
        // Copying the stream also copies its pointer to the source's buffer, which the next line
        // replaces.
        auto copy = std::make_unique<GryVertexStream>(*stream);
        copy->buffer = copyOf(stream->buffer);
        mesh->m_streams.push_back(std::move(copy));
    }
    if (source.m_indexStream) {
        mesh->m_indexStream = std::make_unique<GryVertexStream>(*source.m_indexStream);
        mesh->m_indexStream->buffer = copyOf(source.m_indexStream->buffer);
    }
    return mesh;
}

// Returns a stream the mesh owns; it stays at its address when more streams are added. Null means
// a second index stream or too large a size, and the mesh is then unchanged.
GryVertexStream* GryMesh::AddStream(GryMesh& mesh, int32_t semantic, uint32_t semanticIndex, uint32_t count,
                                    uint32_t typeId, int32_t usage, uint32_t stride, const void* data) {
    if (semantic == 5 && mesh.m_indexStream) return nullptr;
    auto stream = std::make_unique<GryVertexStream>();
    stream->semantic = semantic;
    stream->typeId = typeId;
    stream->type = GryDataType::Get(int32_t(typeId));
    stream->count = count;
    // A stride of 0 means tightly packed elements of the type's own size.
    stream->stride = stride ? stride : (stream->type ? stream->type->GetElementSize() : 0);
    uint32_t bytes = 0;
    if (!BufferBytes(count, stream->stride, bytes)) return nullptr;
    stream->semanticIndex = semanticIndex;
    GryBufferDesc desc;
    desc.usage = usage;
    // Decides whether data and size below go into the index or the vertex fields.
    desc.index = semantic == 5 ? 1 : 0;
    (desc.index ? desc.indexData : desc.vertexData) = data;
    (desc.index ? desc.indexSize : desc.vertexSize) = bytes;
    stream->buffer = NewBuffer(desc);
    GryVertexStream* result = stream.get();
    if (semantic == 5) {
        mesh.m_indexStream = std::move(stream);
        mesh.m_flags |= FLAG_OWNS_INDEX;
    } else {
        mesh.m_streams.push_back(std::move(stream));
        // Bit n records that a stream of semantic n exists: semantics 0 and 3 give 0b1001.
        if (semantic < 32) mesh.m_streamMask |= 1u << semantic;
        mesh.m_flags |= FLAG_OWNS_VERTEX;
    }
    return result;
}

void GryMesh::AddInterleavedStreams(GryMesh& mesh, const std::vector<Element>& elements, uint32_t vertexCount,
                                    int32_t usage, const void* data) {
    uint32_t vertexSize = 0;
    for (const Element& e : elements) {
        if (e.semantic == 5) {
            vertexSize = 0;
            break;
        }
        const GryDataType* type = GryDataType::Get(int32_t(e.typeId));
        // Each element is padded to 4 bytes: sizes of 12, 8 and 3 give a stride of 24 and offsets
        // of 0, 12 and 20.
        vertexSize += Round4(type ? type->GetElementSize() : 0);
    }
    uint32_t bytes = 0;
    if (!BufferBytes(vertexCount, vertexSize, bytes)) return;
    std::shared_ptr<GryBufferOGLES> buffer;
    uint32_t offset = 0;
    for (size_t k = 0; k < elements.size(); ++k) {
        const Element& e = elements[k];
        auto stream = std::make_unique<GryVertexStream>();
        stream->semantic = e.semantic;
        stream->typeId = e.typeId;
        stream->type = GryDataType::Get(int32_t(e.typeId));
        stream->count = vertexCount;
        stream->stride = vertexSize;
        stream->semanticIndex = e.semanticIndex;
        // Offsets are kept in 16 bits, so each element must start below byte 65536 of the vertex.
        stream->offset = uint16_t(offset);
        // The first element creates the buffer and the others share it; an empty list creates
        // none.
        if (k == 0) {
            GryBufferDesc desc;
            desc.usage = usage;
            desc.vertexData = data;
            desc.vertexSize = bytes;
            buffer = NewBuffer(desc);
        }
        stream->buffer = buffer;
        // Must round as the size loop above does, or offsets and stride would disagree.
        offset += Round4(stream->type ? stream->type->GetElementSize() : 0);
        if (e.semantic >= 0 && e.semantic < 32) mesh.m_streamMask |= 1u << e.semantic;
        mesh.m_flags |= FLAG_OWNS_VERTEX;
        mesh.m_streams.push_back(std::move(stream));
    }
}

// The first match in stream order wins. The index stream is not searched.
const GryVertexStream* GryMesh::FindStream(int32_t semantic, uint32_t semanticIndex) const {
    for (const auto& stream : m_streams)
        if (stream->semantic == semantic && stream->semanticIndex == semanticIndex) return stream.get();
    return nullptr;
}
