/*
 * Connects named engine resources to the renderer's shared textures. The instancer parses a
 * parameter string into a file resource, which at first holds only paths and flags; Allocate then
 * asks the renderer's manager for the texture, and Deallocate gives up the share. The size and
 * alpha queries read the held texture, so they depend on Allocate having succeeded.
 */
#include "NuvTextureResource.h"

#include "GryContext.h"
#include "GryHashedString.h"
#include "GryResourceManager.h"
#include "GryTextureOGLES2.h"
#include "GryTextureResourceLoader.h"

// Each entry holds a name, a type and a description, with a bar between entries. The compiler
// joins the literals into one string, so line breaks here separate nothing and the bars must stay.
// Instance looks options up by these names, so a renamed entry has to change there too.
const char* const NuvTextureResourceFileInstancer::kSpec =
    "name*,String,The internal name of the texture resource|path*,String,The file path to the texture "
    "resource|palette,String,The file path to a texture palette which is used when texture is an L8 "
    "PVR|mipmap,Boolean,Should this texture be mipmapped|auto_delete,Boolean,whether this resource deletes "
    "itself when refcount=0|is_cubemap,Boolean,is this file a cube map|desired_colour_depth,Integer,bit "
    "depth used when decompressing";

NuvTextureResource::NuvTextureResource(int heap, const char* name, bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete) {}

NuvTextureResource::~NuvTextureResource() {}

int NuvTextureResource::GetWidth() const {
    return m_texture ? int(m_texture->GetDesc().width) : 0;
}

int NuvTextureResource::GetHeight() const {
    return m_texture ? int(m_texture->GetDesc().height) : 0;
}

bool NuvTextureResource::HasPremultipliedAlpha() const {
    return m_texture && m_texture->IsPremultiplied();
}

// Other holders of the texture keep it; this resource reports size 0 again afterwards.
void NuvTextureResource::Deallocate() {
    m_texture.reset();
}

// The empty palette path makes Allocate request the image without a palette.
NuvTextureResourceFile::NuvTextureResourceFile(int heap, const char* name, const char* path, bool mipmap,
                                               bool autoDelete, bool isCubemap, int desiredColourDepth)
    : NuvTextureResourceFile(heap, name, path, "", mipmap, autoDelete, isCubemap, desiredColourDepth) {}

// Null paths are stored as empty strings. Nothing is loaded here; that waits for Allocate.
NuvTextureResourceFile::NuvTextureResourceFile(int heap, const char* name, const char* path,
                                               const char* palettePath, bool mipmap, bool autoDelete,
                                               bool isCubemap, int desiredColourDepth)
    : NuvTextureResource(heap, name, autoDelete),
      m_path(path ? path : ""),
      m_palettePath(palettePath ? palettePath : ""),
      m_mipmap(mipmap ? 1 : 0),
      m_isCubemap(isCubemap ? 1 : 0),
      m_desiredColourDepth(desiredColourDepth) {}

NuvTextureResourceFile::~NuvTextureResourceFile() {}

void NuvTextureResourceFile::GetCreationParameters(NuvNamedValueList& parameters) const {
    NuvTextureResource::GetCreationParameters(parameters);
    parameters.SetValue("path", m_path.GetFullPath());
    parameters.SetValue("mipmap", m_mipmap != 0);
    parameters.SetValue("is_cubemap", m_isCubemap != 0);
}

bool NuvTextureResourceFile::Allocate(int /*heap*/, int /*flag*/) {
    GryContext* root = GryContext::GetInstance();
    GryResourceManager* manager = root ? root->GetResourceManager() : nullptr;
    // Any texture held from before is dropped too, so a false result always goes with an empty
    // GetTexture.
    if (!manager) {
        SetTexture({});
        return false;
    }
    // The description's pixels stay null, which sends the texture loader down its file branch.
    GryTextureSourceDesc desc;
    // The loader takes a non-empty palette name as a request for a palette, so an unset path must
    // arrive as an empty string.
    desc.paletteName = m_palettePath.IsEmpty() ? NuvString() : m_palettePath.GetFullPath();
    desc.fileName = m_path.GetFileName();
    desc.folder = m_path.GetDirectory();
    desc.resourceName = GetName();
    // The loader finds this resource under its name and reads its full path;
    // a texture already loaded under the name is shared.
    SetTexture(manager->Load<GryTextureOGLES2>(GryHashedString(GetName(), 1), desc));
    return GetTexture() != nullptr;
}

// The record is built on the first call and handed out by mutable reference. Instance reads it
// while creating a resource, so a later change affects new resources and not existing ones.
NuvTextureResourceDefaults& NuvTextureResourceDefaults::Get() {
    static NuvTextureResourceDefaults s_defaults;
    return s_defaults;
}

const char* NuvTextureResourceFileInstancer::GetTypeName() const {
    return "NuvTextureResourceFile";
}

NuvResourceBase* NuvTextureResourceFileInstancer::Instance(int heap, int /*flag*/, const char* parameters) {
    // The temporary list uses the instancer's own heap, while the resource gets the heap passed by
    // the caller.
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    const NuvTextureResourceDefaults& defaults = NuvTextureResourceDefaults::Get();
    NuvString palette = GetStringParameter(list, "palette", "");
    // Options left out of the string fall back here: mipmap and colour depth to the shared
    // defaults, the other two flags to false.
    return new NuvTextureResourceFile(
        heap, name.c_str(), path.c_str(), palette.c_str(), GetBoolParameter(list, "mipmap", defaults.mipmap),
        GetBoolParameter(list, "auto_delete", false), GetBoolParameter(list, "is_cubemap", false),
        GetIntParameter(list, "desired_colour_depth", defaults.desiredColourDepth));
}
