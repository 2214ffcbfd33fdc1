#pragma once
// Which mesh stream feeds which attribute location of one program, sorted by
// buffer so each GL buffer is bound once per draw. Rebuilt by the draw
// context whenever the mesh or the program changes.

#include <cstdint>
#include <vector>

class GryBufferOGLES;
class GryMesh;
class GryShaderOGLES2;
struct GryVertexStream;

class GryVertexBindingCache {
public:
    struct Binding {
        int32_t location;
        uint32_t glType;
        uint8_t normalized;
        const GryVertexStream* stream;
        GryBufferOGLES* buffer;
    };

    // Attributes the mesh has no stream for, or that match no row of the
    // attribute table, are left out.
    void Build(const GryMesh* mesh, const GryShaderOGLES2* program);
    void Clear();
    bool IsBuiltFor(const GryMesh* mesh, const GryShaderOGLES2* program) const {
        return m_mesh == mesh && m_program == program;
    }
    const std::vector<Binding>& GetBindings() const { return m_bindings; }
    uint32_t GetIndexType() const { return m_indexType; }

    // GL component type of a data type id.
    static uint32_t GLTypeOf(uint32_t typeId);

private:
    const GryMesh* m_mesh = nullptr;
    const GryShaderOGLES2* m_program = nullptr;
    std::vector<Binding> m_bindings;
    uint32_t m_vertexArray = 0;
    uint32_t m_indexType = 0;
};
