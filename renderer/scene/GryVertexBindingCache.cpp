/*
 * Pairs each attribute of a program with the mesh stream of the same semantic and semantic index,
 * and records what GL needs to know to read it. Build starts from a cleared cache and remembers
 * the mesh and program, which IsBuiltFor compares by address. Bindings hold plain pointers to
 * streams and buffers, so they last only as long as the mesh keeps those.
 */
#include "GryVertexBindingCache.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>

#include "GryMesh.h"
#include "GryShaderOGLES2.h"

// The first range that holds the id wins, so the tests must stay in ascending order: id 9 fails
// the first and gives half float. Ids above 59 count as float.
uint32_t GryVertexBindingCache::GLTypeOf(uint32_t id) {
    if (id <= 7) return GL_FLOAT;
    if (id <= 15) return GL_HALF_FLOAT_OES;
    if (id <= 19) return GL_INT;
    if (id <= 23) return GL_UNSIGNED_INT;
    if (id <= 27) return GL_BYTE;
    if (id <= 31) return GL_UNSIGNED_BYTE;
    if (id <= 35) return GL_SHORT;
    if (id <= 39) return GL_UNSIGNED_SHORT;
    if (id <= 43) return GL_BYTE;
    if (id <= 47) return GL_UNSIGNED_BYTE;
    if (id <= 51) return GL_BYTE;
    if (id <= 55) return GL_UNSIGNED_SHORT;
    if (id <= 59) return GL_SHORT;
    return GL_FLOAT;
}

void GryVertexBindingCache::Build(const GryMesh* mesh, const GryShaderOGLES2* program) {
    Clear();
    m_mesh = mesh;
    m_program = program;
    if (!mesh || !program) return;
    m_bindings.reserve(program->GetAttributeCount());
    for (uint32_t i = 0; i < program->GetAttributeCount(); ++i) {
        const GryShaderAttribute* attribute = program->GetAttribute(i);
        if (!attribute) continue;
        const GryVertexStream* stream =
            mesh->FindStream(attribute->semantic, uint32_t(attribute->semanticIndex));
        if (!stream || !stream->buffer) continue;
        m_bindings.push_back(Binding{attribute->location, GLTypeOf(stream->typeId),
                                     uint8_t(stream->type ? stream->type->normalized : 0), stream,
                                     stream->buffer.get()});
    }
    std::sort(m_bindings.begin(), m_bindings.end(),
              [](const Binding& a, const Binding& b) { return a.buffer < b.buffer; });
    // Without an index stream the type stays 0, as Clear left it.
    if (mesh->m_indexStream) m_indexType = GLTypeOf(mesh->m_indexStream->typeId);
}

void GryVertexBindingCache::Clear() {
    m_bindings.clear();
    m_vertexArray = 0;
    m_indexType = 0;
    m_mesh = nullptr;
    m_program = nullptr;
}
