#pragma once
// One linked GL ES 2.0 program from vertex and fragment text with a block of
// defines in front of each. Linking binds the fixed attribute locations;
// reflection sorts the active uniforms into three parameter lists by update
// frequency (material, view, object), each in name order.
//
//     GryShaderOGLES2 shader;
//     if (shader.Compile(vertexText, fragmentText, "#define ENABLE_BASEMAP")) ...
//     GLint at = shader.GetParameterLocation(shader.GetViewList()->GetParameter(0));

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "GryShaderParameterList.h"
#include "NuvString.h"
#include "NuvVector.h"

// Vertex stream semantics.
enum GryVertexSemantic : int32_t {
    GRY_VERTEX_POSITION = 0,
    GRY_VERTEX_COLOUR = 1,
    GRY_VERTEX_NORMAL = 2,
    GRY_VERTEX_TEXCOORD = 3,
    GRY_VERTEX_INDEX = 5,
    GRY_VERTEX_TANGENT = 6,
    GRY_VERTEX_BITANGENT = 7,
    GRY_VERTEX_BONE_WEIGHT = 8,
    GRY_VERTEX_BONE_INDEX = 9,
};

struct GryShaderAttribute {
    const char* name;
    int32_t semantic;
    int32_t semanticIndex;
    int32_t location;
};

// The loader's parameter record.
struct GryShaderDesc {
    NuvString vertexText;
    NuvString fragmentText;
    NuvString vertexPath;
    NuvString fragmentPath;
    NuvString nameOverride;
    NuvString defines;
};

class GryShaderOGLES2 {
public:
    static constexpr int kAttributeCount = 13;
    static const GryShaderAttribute kAttributes[kAttributeCount];

    GryShaderOGLES2();
    ~GryShaderOGLES2();
    GryShaderOGLES2(const GryShaderOGLES2&) = delete;
    GryShaderOGLES2& operator=(const GryShaderOGLES2&) = delete;

    // Builds, links and reflects; false (logged) on a compile or link error,
    // leaving no program behind.
    bool Compile(const char* vertexText, const char* fragmentText, const char* defines);
    // Compiles again from the stored texts (after a context loss).
    bool Recompile();

    // Table row of the active attribute at position, or null when it matched none.
    const GryShaderAttribute* GetAttribute(uint32_t position) const;
    uint32_t GetAttributeCount() const { return uint32_t(m_attributes.size()); }
    // GL location of a parameter of this shader's lists; -1 for null or index 255.
    int32_t GetParameterLocation(const GryShaderParameter* entry) const;

    uint32_t GetProgram() const { return m_program; }
    uint32_t GetProgramHash() const { return m_programHash; }
    uint32_t GetSourceHash() const { return m_sourceHash; }
    int32_t GetTextureUnitCount() const { return m_textureUnits; }
    int32_t GetSamplerSlot(int unit) const { return unit < m_textureUnits ? m_samplerSlots[unit] : -1; }
    const std::shared_ptr<GryShaderParameterList>& GetMaterialList() const { return m_materialList; }
    const std::shared_ptr<GryShaderParameterList>& GetViewList() const { return m_viewList; }
    const std::shared_ptr<GryShaderParameterList>& GetObjectList() const { return m_objectList; }

    // The text after the leading "//" comment lines.
    static const char* Body(const char* text);
    // Hash over the bodies of both texts, then the defines (when given).
    static uint32_t HashSources(const char* vertexText, const char* fragmentText, const char* defines);

private:
    uint32_t CompileStage(uint32_t type, const char* text, const char* defines);
    void ReflectUniforms();
    void ReflectAttributes();
    void DeleteGLObjects();

    uint32_t m_programHash = 0;
    uint32_t m_sourceHash = 0;
    uint32_t m_program = 0;
    uint32_t m_vertexShader = 0;
    uint32_t m_fragmentShader = 0;
    int32_t m_maxVertexAttributes = 0;
    int32_t m_textureUnits = 0;
    int32_t m_samplerSlots[16];
    NuvVector<int32_t> m_locations;
    NuvVector<int32_t> m_attributes;
    std::shared_ptr<GryShaderParameterList> m_materialList;
    std::shared_ptr<GryShaderParameterList> m_viewList;
    std::shared_ptr<GryShaderParameterList> m_objectList;
    NuvString m_vertexText;
    NuvString m_fragmentText;
    NuvString m_defines;
};
