/*
 * Implements texture resources that leave the actual loading, measuring and releasing to one
 * loader shared by the whole process. The instancer parses a parameter text into a
 * NuvTextureResourceFile, which only records its settings; Allocate later passes them to the
 * loader and keeps the texture it returns. The loader has to be set before Allocate and stay set
 * until the textures are released, because the release goes through it too.
 */
#include "NuvTextureResource.h"

#include "NuvLog.h"

namespace {
// Not owned: SetLoader replaces the pointer without deleting the old loader.
NuvTextureLoaderInterface* s_loader = nullptr;
}

// Entries are separated by '|', each with a name, a type and a description. The names must match
// those Instance looks up, and the two marked with '*' are the ones it gets through
// ParseNameAndPath.
const char* const NuvTextureResourceFileInstancer::kSpec =
    "name*,String,The internal name of the texture resource|path*,String,The file path to the texture "
    "resource|palette,String,The file path to a texture palette which is used when texture is an L8 "
    "PVR|mipmap,Boolean,Should this texture be mipmapped|auto_delete,Boolean,whether this resource deletes "
    "itself "
    "when refcount=0|is_cubemap,Boolean,is this file a cube map|desired_colour_depth,Integer,bit depth used "
    "when "
    "decompressing";

NuvTextureResource::NuvTextureResource(int heap, const char* name, bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete), m_texture(nullptr) {}

NuvTextureResource::~NuvTextureResource() {}

// Gives 0 until a texture is loaded, so callers must not divide by it unchecked.
int NuvTextureResource::GetWidth() const {
    return m_texture && s_loader ? s_loader->GetTextureWidth(m_texture) : 0;
}

int NuvTextureResource::GetHeight() const {
    return m_texture && s_loader ? s_loader->GetTextureHeight(m_texture) : 0;
}

void NuvTextureResource::SetLoader(NuvTextureLoaderInterface* loader) {
    s_loader = loader;
}

NuvTextureLoaderInterface* NuvTextureResource::GetLoader() {
    return s_loader;
}

// Passes an empty palette path, which Allocate hands on as an empty string.
NuvTextureResourceFile::NuvTextureResourceFile(int heap, const char* name, const char* path, bool mipmap,
                                               bool autoDelete, bool isCubemap, int desiredColourDepth)
    : NuvTextureResourceFile(heap, name, path, "", mipmap, autoDelete, isCubemap, desiredColourDepth) {}

NuvTextureResourceFile::NuvTextureResourceFile(int heap, const char* name, const char* path,
                                               const char* palettePath, bool mipmap, bool autoDelete,
                                               bool isCubemap, int desiredColourDepth)
    : NuvTextureResource(heap, name, autoDelete),
      m_path(path ? path : ""),
      m_palettePath(palettePath ? palettePath : ""),
      m_mipmap(mipmap ? 1 : 0),
      m_isCubemap(isCubemap ? 1 : 0),
      m_desiredColourDepth(desiredColourDepth) {}

// Does the release itself, so a resource destroyed without a Deallocate call still gives its
// texture back.
NuvTextureResourceFile::~NuvTextureResourceFile() {
    if (m_texture && s_loader) s_loader->ReleaseTexture(m_texture);
    m_texture = nullptr;
}

void NuvTextureResourceFile::GetCreationParameters(NuvNamedValueList& parameters) const {
    NuvTextureResource::GetCreationParameters(parameters);
    parameters.SetValue("path", m_path.GetFullPath());
    parameters.SetValue("mipmap", m_mipmap != 0);
    parameters.SetValue("is_cubemap", m_isCubemap != 0);
}

// Fails with a log entry when no loader is set, and returns false when the loader yields no
// texture. Call Deallocate before allocating again, since m_texture is overwritten without a
// release.
bool NuvTextureResourceFile::Allocate(int /*heap*/, int /*flag*/) {
    if (!s_loader) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "No texture loader for %s", GetName());
        return false;
    }
    NuvTextureDescription description;
    description.name = GetName();
    description.path = m_path.GetFullPath();
    // An unset palette stays an empty string and is not run through GetFullPath.
    description.palettePath = m_palettePath.IsEmpty() ? NuvString() : m_palettePath.GetFullPath();
    description.mipmap = m_mipmap != 0;
    description.isCubemap = m_isCubemap != 0;
    description.desiredColourDepth = m_desiredColourDepth;
    m_texture = s_loader->LoadTexture(description);
    return m_texture != nullptr;
}

void NuvTextureResourceFile::Deallocate() {
    if (m_texture && s_loader) s_loader->ReleaseTexture(m_texture);
    // Clearing the pointer keeps the destructor from releasing the same texture again.
    m_texture = nullptr;
}

const char* NuvTextureResourceFileInstancer::GetTypeName() const {
    return "NuvTextureResourceFile";
}

NuvResourceBase* NuvTextureResourceFileInstancer::Instance(int heap, int /*flag*/, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    // Without a usable name and path no resource is created, and the caller gets null.
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    NuvString palette = GetStringParameter(list, "palette", "");
    // Omitted options fall back to false, or 0 for the colour depth. The new resource belongs to
    // the caller and holds no texture until Allocate runs.
    return new NuvTextureResourceFile(
        heap, name.c_str(), path.c_str(), palette.c_str(), GetBoolParameter(list, "mipmap", false),
        GetBoolParameter(list, "auto_delete", false), GetBoolParameter(list, "is_cubemap", false),
        GetIntParameter(list, "desired_colour_depth", 0));
}
