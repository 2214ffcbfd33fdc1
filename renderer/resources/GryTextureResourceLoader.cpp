/*
 * Creates textures from caller-supplied pixels or from files, and samplers that hold such
 * textures. A sampler request becomes a texture request to the manager, so samplers with the same
 * joined name ask for the same entry. Both the first file load and a reload end in LoadFromPaths,
 * which reads the paths stored in the texture, so SetPaths has to run before it.
 */
#include "GryTextureResourceLoader.h"

#include "GryContext.h"
#include "GryResourceManager.h"
#include "GryTextureLoaderRegistry.h"
#include "NuvResourceSet.h"
#include "NuvTextureResource.h"

bool GryTextureResourceLoader::LoadFromPaths(GryTextureOGLES2* texture) {
    GryContext* root = GryContext::GetInstance();
    GryTextureLoaderRegistry* registry = root ? root->GetTextureLoaders() : nullptr;
    if (!registry) return false;
    const char* path = texture->GetPath().c_str();
    const char* palette = texture->GetPalettePath().c_str();
    // The palette variant is tried first, and if it fails the image is still loaded without its
    // palette.
    if (*palette && registry->LoadWithPalette(path, palette, texture)) return true;
    return registry->Load(path, texture);
}

GryTextureOGLES2* GryTextureResourceLoader::Load(const GryTextureSourceDesc& desc) {
    auto* texture = new GryTextureOGLES2();
    if (desc.pixels) {
        if (texture->CreateFromMemory(desc.format, desc.width, desc.height, desc.pixels, desc.keep))
            return texture;
        delete texture;
        return nullptr;
    }
    // Without a resource name, the joined folder and file name serve as the lookup key.
    const NuvString key = !desc.resourceName.empty() ? desc.resourceName : desc.folder + desc.fileName;
    NuvString path = desc.folder + desc.fileName;
    // A registered file resource overrides the described path; otherwise folder plus file name
    // stands.
    if (auto* resource = NuvCast<NuvTextureResourceFile>(NuvResourceSet::FindGlobal(key.c_str())))
        path = resource->GetPath().GetFullPath();
    texture->SetPaths(path.c_str(), desc.paletteName.c_str());
    // With nothing to read, an empty texture counts as success; Reload likewise returns true for
    // an empty path.
    if (path.empty() && desc.paletteName.empty()) return texture;
    if (LoadFromPaths(texture)) return texture;
    delete texture;
    return nullptr;
}

bool GryTextureResourceLoader::Reload(const GryHashedString&, GryTextureOGLES2* texture) {
    if (!texture) return false;
    texture->ClearGLName();
    // Retained data takes precedence over the stored paths.
    if (texture->HasRetainedData()) return texture->ReloadRetained();
    if (texture->GetPath().empty()) return true;
    return LoadFromPaths(texture);
}

GryTextureSampler* GryTextureSamplerResourceLoader::Load(const GryTextureSamplerDesc& desc) {
    if (desc.fileName.empty() && desc.resourceName.empty()) return nullptr;
    GryTextureSourceDesc source;
    source.paletteName = desc.paletteName;
    source.fileName = desc.fileName;
    source.folder = desc.folder;
    source.resourceName = desc.resourceName;
    // The palette is part of the name, so one image with two palettes gets two entries.
    const NuvString name = desc.folder + desc.fileName + desc.resourceName + desc.paletteName;
    std::shared_ptr<GryTextureOGLES2> texture;
    if (m_manager) texture = m_manager->Load<GryTextureOGLES2>(GryHashedString(name.c_str(), 1), source);
    auto* sampler = new GryTextureSampler();
    if (const GryTextureSampler* t = desc.templateSampler) {
        sampler->m_filter0 = t->m_filter0;
        sampler->m_magFilter = t->m_magFilter;
        sampler->m_minFilter = t->m_minFilter;
        sampler->m_wrapS = t->m_wrapS;
        sampler->m_wrapT = t->m_wrapT;
        sampler->m_wrapR = t->m_wrapR;
        for (int i = 0; i < 4; ++i) sampler->m_coords[i] = t->m_coords[i];
        sampler->m_coordWord = t->m_coordWord;
    }
    // This comes after the template's fields are written directly, because SetTexture also
    // recomputes the hash over them.
    sampler->SetTexture(texture);
    return sampler;
}
