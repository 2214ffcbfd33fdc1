#pragma once
// The renderer's geometry: named vertex streams and an optional index stream,
// each one attribute inside a GPU buffer, with bounds and a primitive type.
//
//     std::shared_ptr<GryMesh> quad = GryMesh::Create("quad", heap);
//     GryMesh::AddStream(*quad, GRY_VERTEX_POSITION, 0, 4, 2 /*float3*/, 1, 0, positions);
//     quad->m_primitiveType = GryMesh::PRIMITIVE_TRIANGLE_STRIP;
//     quad->m_primitiveCount = 2;
//
// Stream buffers are shared resources of the resource manager.

#include <cstdint>
#include <memory>
#include <vector>

#include "GryBufferOGLES.h"
#include "GryBufferResourceLoader.h"
#include "GryDataType.h"
#include "GryHashedString.h"

class GryContainer;

struct GryVertexStream {
    int32_t semantic = 0;
    const GryDataType* type = nullptr;
    uint32_t typeId = 0;
    uint32_t count = 0;
    uint32_t stride = 0;
    uint32_t semanticIndex = 0;
    uint16_t offset = 0;
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float bias[3] = {0.0f, 0.0f, 0.0f};
    std::shared_ptr<GryBufferOGLES> buffer;
};

class GryMesh {
public:
    enum Primitive : uint32_t {
        PRIMITIVE_POINTS = 0,
        PRIMITIVE_LINE_STRIP = 1,
        PRIMITIVE_LINE_LOOP = 2,
        PRIMITIVE_LINES = 3,
        PRIMITIVE_TRIANGLE_STRIP = 4,
        PRIMITIVE_TRIANGLE_FAN = 5,
        PRIMITIVE_TRIANGLES = 6,
    };
    enum Flags : uint32_t { FLAG_OWNS_INDEX = 1, FLAG_OWNS_VERTEX = 2, FLAG_CREATED = 4 };

    struct Element {
        int32_t semantic;
        uint32_t typeId;
        uint32_t semanticIndex;
    };

    GryMesh() = default;
    GryMesh(const GryMesh&) = delete;
    GryMesh& operator=(const GryMesh&) = delete;

    static std::shared_ptr<GryMesh> Create(const char* name, int heap);
    // Copies a container mesh record and its stream records; with a mesh
    // buffer record the streams get GPU buffers made from its data.
    // The buffer description of a container mesh buffer record (vertex side),
    // with the record as the buffers' source.
    static GryBufferDesc BufferDescFromRecord(const uint8_t* meshBufferRecord);
    static std::shared_ptr<GryMesh> CreateFromRecord(const uint8_t* record, int heap,
                                                     const uint8_t* meshBufferRecord = nullptr);
    // A copy with its own GPU buffers (vertex buffers shared between streams
    // stay shared in the copy), registered as "mesh_clone" variants.
    static std::shared_ptr<GryMesh> Clone(const GryMesh& mesh, int heap);

    // A stream with a new buffer of count x stride bytes (stride 0: the type's
    // size). Semantic 5 is the index stream: null when the mesh has one.
    static GryVertexStream* AddStream(GryMesh& mesh, int32_t semantic, uint32_t semanticIndex, uint32_t count,
                                      uint32_t typeId, int32_t usage, uint32_t stride, const void* data);
    // One interleaved buffer: each element's size rounded up to 4 bytes.
    static void AddInterleavedStreams(GryMesh& mesh, const std::vector<Element>& elements,
                                      uint32_t vertexCount, int32_t usage, const void* data);
    const GryVertexStream* FindStream(int32_t semantic, uint32_t semanticIndex) const;

    GryHashedString m_name;
    float m_sphere[4] = {0.0f, 0.0f, 0.0f, 3.4028235e38f};
    float m_boxMin[3] = {0.0f, 0.0f, 0.0f};
    float m_boxMax[3] = {0.0f, 0.0f, 0.0f};
    uint32_t m_primitiveType = PRIMITIVE_TRIANGLES;
    uint32_t m_primitiveCount = 0;
    uint32_t m_streamMask = 0;
    uint32_t m_flags = 0;
    std::vector<std::unique_ptr<GryVertexStream>> m_streams;
    std::unique_ptr<GryVertexStream> m_indexStream;
    int m_heap = -1;
};
