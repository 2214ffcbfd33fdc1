/*
 * Builds shaders from a description, rebuilds them in place and supplies the fallback for those
 * that fail. Load returns a bare pointer that the manager takes over, or null, upon which the
 * manager asks GetDefault. Reload recompiles the same object, then walks the manager's material
 * pool to rebind its users.
 */
#include "GryShaderResourceLoader.h"

#include "GryMaterial.h"
#include "GryResourceManager.h"
#include "NuvFileBuffer.h"
#include "NuvLog.h"

namespace {
GryShaderDesc& DefaultDesc() {
    static GryShaderDesc s_desc;
    return s_desc;
}
}  // namespace

void GryShaderResourceLoader::SetDefaultShaderDesc(const GryShaderDesc& desc) {
    // A default that has already been built is kept; the new description counts for the next
    // build.
    DefaultDesc() = desc;
}

bool GryShaderResourceLoader::ReadText(const char* path, NuvString& out) {
    NuvFileBuffer file;
    if (!path || !*path || !file.Load(path)) return false;
    out = NuvString(static_cast<const char*>(file.GetData()), file.GetSize());
    return true;
}

GryShaderOGLES2* GryShaderResourceLoader::Load(const GryShaderDesc& desc) {
    auto* shader = new GryShaderOGLES2();
    // One non-empty text is enough to choose this branch, and the paths are then ignored.
    if (!desc.vertexText.empty() || !desc.fragmentText.empty()) {
        if (shader->Compile(desc.vertexText.c_str(), desc.fragmentText.c_str(), desc.defines.c_str()))
            return shader;
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Failed to load shader from text");
        delete shader;
        return nullptr;
    }
    NuvString vertex, fragment;
    if (!ReadText(desc.vertexPath.c_str(), vertex) || !ReadText(desc.fragmentPath.c_str(), fragment)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "CreateShaderFromFile failed when attempting to load %s, %s",
               desc.vertexPath.c_str(), desc.fragmentPath.c_str());
        delete shader;
        return nullptr;
    }
    if (shader->Compile(vertex.c_str(), fragment.c_str(), desc.defines.c_str())) return shader;
    delete shader;
    return nullptr;
}

bool GryShaderResourceLoader::Reload(const GryHashedString&, GryShaderOGLES2* shader) {
    if (!shader) return false;
    // Recompile replaces the lists, so this reference keeps the old one alive until the materials
    // have been rebound from it.
    const std::shared_ptr<GryShaderParameterList> oldMaterialList = shader->GetMaterialList();
    const std::shared_ptr<GryShaderParameterList> oldObjectList = shader->GetObjectList();
    shader->Recompile();
    if (!m_manager) return true;
    for (const auto& record : m_manager->GetMaterialPool().GetRecords()) {
        GryMaterial* material = record.resource;
        if (material && material->GetShader() &&
            material->GetShader()->GetProgramHash() == shader->GetProgramHash())
            material->RebindShaderLists(oldMaterialList.get());
    }
    return true;
}

std::shared_ptr<GryShaderOGLES2> GryShaderResourceLoader::GetDefault() {
    if (m_default || m_loadingDefault || !m_manager) return m_default;
    // If the default itself fails to build, the manager calls GetDefault again from within this
    // Load. The flag makes that inner call return the still empty pointer instead of recursing
    // without end.
    m_loadingDefault = true;
    m_default = m_manager->Load<GryShaderOGLES2>(GryHashedString("default_shader", 0), DefaultDesc());
    m_loadingDefault = false;
    return m_default;
}
