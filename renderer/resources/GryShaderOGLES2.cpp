/*
 * Compiles a vertex and a fragment text into one GL program and works out what the program expects
 * as input. Compile builds both stages, binds attribute locations, links, stores the texts and
 * hashes, and then runs the two reflection passes. Uniforms end up in three parameter lists that
 * share one location array, while attributes become row numbers into a fixed table. Recompile
 * repeats the whole path from the stored texts. A current GL context is needed from the
 * constructor to the destructor.
 */
#include "GryShaderOGLES2.h"

#include <strings.h>

#include <cstring>

#include "GryGL.h"
#include "GryMurmurHash.h"
#include "NuvLog.h"

// Each row's location equals its index, so binding the first n rows uses locations 0 to n-1.
const GryShaderAttribute GryShaderOGLES2::kAttributes[kAttributeCount] = {
    {"inVertex", GRY_VERTEX_POSITION, 0, 0},        {"inColour", GRY_VERTEX_COLOUR, 0, 1},
    {"inBoneWeight", GRY_VERTEX_BONE_WEIGHT, 0, 2}, {"inBoneIndex", GRY_VERTEX_BONE_INDEX, 0, 3},
    {"inNormal", GRY_VERTEX_NORMAL, 0, 4},          {"inTexCoord0", GRY_VERTEX_TEXCOORD, 0, 5},
    {"inTexCoord1", GRY_VERTEX_TEXCOORD, 1, 6},     {"inTexCoord2", GRY_VERTEX_TEXCOORD, 2, 7},
    {"inTexCoord3", GRY_VERTEX_TEXCOORD, 3, 8},     {"inTexCoord4", GRY_VERTEX_TEXCOORD, 4, 9},
    {"inTexCoord5", GRY_VERTEX_TEXCOORD, 5, 10},    {"inBiTangent", GRY_VERTEX_BITANGENT, 0, 11},
    {"inTangent", GRY_VERTEX_TANGENT, 0, 12},
};

namespace {
// The frequency selects the list a uniform goes to: 0 material, 1 view, 2 object. ReflectUniforms
// uses it directly as an array index, so it must stay within 0 to 2.
struct UniformRow {
    const char* name;
    int32_t semantic;
    int32_t frequency;
};
const UniformRow kUniforms[] = {
    {"View", GRY_SEMANTIC_VIEW, 1},
    {"Projection", GRY_SEMANTIC_PROJECTION, 1},
    {"ViewProjection", GRY_SEMANTIC_VIEW_PROJECTION, 1},
    {"FogParams", GRY_SEMANTIC_FOG_PARAMS, 1},
    {"FogColour", GRY_SEMANTIC_FOG_COLOUR, 1},
    {"EyePosWS", GRY_SEMANTIC_EYE_POS_WS, 1},
    {"PointLightPosWS", GRY_SEMANTIC_POINT_LIGHT_POS_WS, 1},
    {"PointLightColour", GRY_SEMANTIC_POINT_LIGHT_COLOUR, 1},
    {"PointLightParameters", GRY_SEMANTIC_POINT_LIGHT_PARAMETERS, 1},
    {"World", GRY_SEMANTIC_WORLD, 2},
    {"WorldView", GRY_SEMANTIC_WORLD_VIEW, 2},
    {"WorldViewProjection", GRY_SEMANTIC_WORLD_VIEW_PROJECTION, 2},
    {"BoneCount", GRY_SEMANTIC_BONE_COUNT, 2},
    {"BoneMatrices", GRY_SEMANTIC_BONE_MATRICES, 2},
    {"QuantizationScale", GRY_SEMANTIC_QUANTIZATION_SCALE, 2},
    {"QuantizationBias", GRY_SEMANTIC_QUANTIZATION_BIAS, 2},
    {"AmbientLightColour", GRY_SEMANTIC_AMBIENT_LIGHT_COLOUR, 2},
    {"LightColour", GRY_SEMANTIC_LIGHT_COLOUR, 2},
    {"LightPosWS", GRY_SEMANTIC_LIGHT_POS_WS, 2},
    {"LightDirWS", GRY_SEMANTIC_LIGHT_DIR_WS, 2},
    {"BaseMapTransform", GRY_SEMANTIC_BASE_MAP_TRANSFORM, 0},
};

// A semantic of 0 or more overrides whatever the uniform's name gave, so samplers are recognised
// by type under any name.
struct GLTypeRow {
    uint32_t glType;
    int32_t dataType;
    int32_t semantic;  // -1: none
};
const GLTypeRow kGLTypes[] = {
    {GL_FLOAT, 0, -1},      {GL_FLOAT_VEC2, 1, -1}, {GL_FLOAT_VEC3, 2, -1},  {GL_FLOAT_VEC4, 3, -1},
    {GL_FLOAT_MAT4, 7, -1}, {GL_FLOAT_MAT3, 5, -1}, {GL_SAMPLER_2D, 60, 22}, {GL_SAMPLER_CUBE, 60, 24},
};

// Holds one uniform's data between GL's enumeration and the building of the lists, which need name
// order.
struct Reflected {
    int32_t location;
    uint32_t index;
    int32_t arraySize;
    int32_t dataType;
    int32_t semantic;
};

// Keeps the texture unit count within the 16 entries of m_samplerSlots: a driver reporting 32
// gives 16.
int32_t Clamp16(int32_t v) {
    return v < 0 ? 0 : (v > 16 ? 16 : v);
}
}  // namespace

GryShaderOGLES2::GryShaderOGLES2() {
    // Starts at zero because a failed GL query leaves the variable untouched.
    GLint value = 0;
    GryGL::GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &value);
    m_maxVertexAttributes = Clamp16(value);
    value = 0;
    GryGL::GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &value);
    m_textureUnits = Clamp16(value);
    for (int32_t& slot : m_samplerSlots) slot = -1;
}

GryShaderOGLES2::~GryShaderOGLES2() {
    DeleteGLObjects();
}

void GryShaderOGLES2::DeleteGLObjects() {
    if (m_program) GryGL::DeleteProgram(m_program);
    if (m_vertexShader) GryGL::DeleteShader(m_vertexShader);
    if (m_fragmentShader) GryGL::DeleteShader(m_fragmentShader);
    // Zeroing the names makes a second call harmless, as when the destructor runs after a failed
    // Compile.
    m_program = m_vertexShader = m_fragmentShader = 0;
}

const char* GryShaderOGLES2::Body(const char* text) {
    if (!text) return "";
    while (text[0] == '/' && text[1] == '/') {
        const char* newline = std::strchr(text, '\n');
        // A last comment line without a newline is kept as part of the body.
        if (!newline) break;
        text = newline + 1;
    }
    return text;
}

// Leading comment lines do not count, so editing a header comment leaves the hash as it was.
// Compile calls this twice: with the defines for the program hash, and without them for the source
// hash, which variants of the same texts share.
uint32_t GryShaderOGLES2::HashSources(const char* vertexText, const char* fragmentText, const char* defines) {
    GryMurmurHash hash;
    const char* vertex = Body(vertexText);
    const char* fragment = Body(fragmentText);
    hash.Add(vertex, std::strlen(vertex));
    hash.Add(fragment, std::strlen(fragment));
    if (defines) hash.Add(defines, std::strlen(defines));
    return hash.Finish();
}

uint32_t GryShaderOGLES2::CompileStage(uint32_t type, const char* text, const char* defines) {
    // The newline ends the last define, which would otherwise run into the first line of the
    // shader text.
    std::string source = std::string(defines ? defines : "") + "\n" + (text ? text : "");
    const char* sources[] = {source.c_str()};
    const GLuint shader = GryGL::CreateShader(type);
    GryGL::ShaderSource(shader, 1, sources, nullptr);
    GryGL::CompileShader(shader);
    GLint ok = 0;
    GryGL::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint length = 0;
    GryGL::GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so GL has room for the terminator even when it reports an empty log.
    std::string log(size_t(length > 0 ? length : 1), '\0');
    GryGL::GetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Failed to create %s from file.  Compile returned %s",
           type == GL_VERTEX_SHADER ? "VERTEX SHADER" : "FRAGMENT SHADER", log.c_str());
    GryGL::DeleteShader(shader);
    return 0;
}

bool GryShaderOGLES2::Compile(const char* vertexText, const char* fragmentText, const char* defines) {
    // On failure CompileStage has already deleted its shader and returned 0, so there is nothing
    // to clean up at this point.
    m_vertexShader = CompileStage(GL_VERTEX_SHADER, vertexText, defines);
    if (!m_vertexShader) return false;
    m_fragmentShader = CompileStage(GL_FRAGMENT_SHADER, fragmentText, defines);
    if (!m_fragmentShader) {
        DeleteGLObjects();
        return false;
    }
    m_program = GryGL::CreateProgram();
    // Bindings take effect at link time, so they must come before LinkProgram. With a limit of 8
    // attributes, rows 0 to 7 are bound and GL places the rest itself.
    for (int i = 0; i < m_maxVertexAttributes && i < kAttributeCount; ++i)
        GryGL::BindAttribLocation(m_program, GLuint(kAttributes[i].location), kAttributes[i].name);
    GryGL::AttachShader(m_program, m_vertexShader);
    GryGL::AttachShader(m_program, m_fragmentShader);
    GryGL::LinkProgram(m_program);
    GLint ok = 0;
    GryGL::GetProgramiv(m_program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        GryGL::GetProgramiv(m_program, GL_INFO_LOG_LENGTH, &length);
        std::string log(size_t(length > 0 ? length : 1), '\0');
        GryGL::GetProgramInfoLog(m_program, GLsizei(log.size()), nullptr, log.data());
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Failed to build shader program.  Link returned %s",
               log.c_str());
        // An unlinked program is of no use to anyone: nothing is left behind.
        DeleteGLObjects();
        return false;
    }
    // Stored after a successful link, so a failed Recompile keeps the previous texts and can be
    // tried again.
    m_vertexText = vertexText ? vertexText : "";
    m_fragmentText = fragmentText ? fragmentText : "";
    m_defines = defines ? defines : "";
    m_programHash = HashSources(vertexText, fragmentText, m_defines.c_str());
    m_sourceHash = HashSources(vertexText, fragmentText, nullptr);
    ReflectUniforms();
    ReflectAttributes();
    return true;
}

bool GryShaderOGLES2::Recompile() {
    // After a context loss the old names no longer exist: forget, not delete.
    m_program = m_vertexShader = m_fragmentShader = 0;
    // Compile does not clear the slots; without this the old locations would still occupy them and
    // the new samplers would be put behind them.
    for (int32_t& slot : m_samplerSlots) slot = -1;
    m_attributes.clear();
    // Copies, because Compile assigns to these members while its arguments must still be readable.
    const NuvString vertex = m_vertexText, fragment = m_fragmentText, defines = m_defines;
    return Compile(vertex.c_str(), fragment.c_str(), defines.c_str());
}

// Works in two passes: the first sorts the active uniforms into one name-ordered map per
// frequency, the second turns each map into a new list. Lists handed out earlier are replaced, not
// changed, so their holders keep the old ones.
void GryShaderOGLES2::ReflectUniforms() {
    m_locations.clear();
    std::map<std::string, Reflected> byFrequency[3];
    GLint count = 0;
    GryGL::GetProgramiv(m_program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[255] = {};
        GLint arraySize = 0;
        GLenum glType = 0;
        GryGL::GetActiveUniform(m_program, GLuint(i), sizeof name, nullptr, &arraySize, &glType, name);
        const GLint location = GryGL::GetUniformLocation(m_program, name);
        const GLTypeRow* typeRow = nullptr;
        for (const GLTypeRow& row : kGLTypes)
            if (row.glType == glType) {
                typeRow = &row;
                break;
            }
        // Types outside the table, such as a plain int, get no parameter and no location.
        if (!typeRow) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "Unhandled type during conversion from GL to Daxon type");
            continue;
        }
        // GL reports arrays as "BoneMatrices[0]"; cutting at the bracket lets the name match its
        // row. The location was fetched with the full name before this.
        if (char* bracket = std::strchr(name, '[')) *bracket = '\0';
        // A name that matches no row stays at semantic 0 and goes to the material list.
        int32_t semantic = 0, frequency = 0;
        for (const UniformRow& row : kUniforms)
            if (std::strcmp(row.name, name) == 0) {
                semantic = row.semantic;
                frequency = row.frequency;
                break;
            }
        if (typeRow->semantic >= 0) semantic = typeRow->semantic;
        byFrequency[frequency][name] =
            Reflected{location, uint32_t(i), arraySize, typeRow->dataType, semantic};
        if (GryIsSamplerSemantic(semantic)) {
            // Samplers take the lowest free unit in GL's order, not name order: locations 4 and 7
            // land in units 0 and 1. Once all units are taken, further samplers get none.
            for (int unit = 0; unit < m_textureUnits; ++unit)
                if (m_samplerSlots[unit] == -1) {
                    m_samplerSlots[unit] = location;
                    break;
                }
        }
    }
    std::shared_ptr<GryShaderParameterList>* lists[3] = {&m_materialList, &m_viewList, &m_objectList};
    for (int f = 0; f < 3; ++f) {
        auto list = std::make_shared<GryShaderParameterList>(uint32_t(byFrequency[f].size()));
        uint32_t index = 0, offset = 0;
        for (const auto& [name, r] : byFrequency[f]) {
            // Counts on through all three lists: with 3 material parameters, the first view
            // parameter gets index 3. The last usable index is 254; 255 marks a parameter whose
            // location cannot be looked up.
            const uint8_t shaderIndex = uint8_t(m_locations.size() < 255 ? m_locations.size() : 255);
            list->SetParameter(index, 1, offset, name.c_str(), r.semantic, r.dataType, shaderIndex,
                               uint8_t(r.arraySize > 255 ? 255 : r.arraySize));
            offset += list->GetParameter(index)->GetElementSize();
            m_locations.push_back(r.location);
            ++index;
        }
        list->ComputeValueSize();
        *lists[f] = list;
    }
}

void GryShaderOGLES2::ReflectAttributes() {
    m_attributes.clear();
    GLint count = 0;
    GryGL::GetProgramiv(m_program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[255] = {};
        GLint size = 0;
        GLenum type = 0;
        GryGL::GetActiveAttrib(m_program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        int32_t row = -1;
        for (int r = 0; r < kAttributeCount; ++r)
            if (strcasecmp(kAttributes[r].name, name) == 0) {
                row = r;
                break;
            }
        // Unmatched attributes are stored as -1 so that positions stay equal to GL's active
        // attribute indices.
        m_attributes.push_back(row);
    }
}

const GryShaderAttribute* GryShaderOGLES2::GetAttribute(uint32_t position) const {
    if (position >= m_attributes.size() || m_attributes[position] < 0) return nullptr;
    return &kAttributes[m_attributes[position]];
}

int32_t GryShaderOGLES2::GetParameterLocation(const GryShaderParameter* entry) const {
    // The entry must come from this shader's current lists, since its index means nothing in
    // another shader's location array.
    if (!entry || entry->shaderIndex == 255 || entry->shaderIndex >= m_locations.size()) return -1;
    return m_locations[entry->shaderIndex];
}
