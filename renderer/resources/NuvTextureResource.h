#pragma once
// The engine resource that stands for one renderer texture. Images,
// nine-grids, fonts and game code hold texture resources by reference and
// reach the texture through them; the first reference loads it, the last one
// lets the renderer drop it.
//
//     auto* logo = NuvCast<NuvTextureResource>(NuvResourceSet::FindGlobal("logo"));
//     logo->AddReference();              // loads through the renderer's resource manager
//     int w = logo->GetWidth();          // 0 while nothing is loaded
//     logo->RemoveReference();
//
// Main thread only: loading makes GL objects.

#include <cstdint>
#include <memory>

#include "NuvFilePath.h"
#include "NuvResourceBase.h"
#include "NuvString.h"

class GryTextureOGLES2;

class NuvTextureResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(NuvTextureResource, NuvResourceBase)

    NuvTextureResource(int heap, const char* name, bool autoDelete);
    ~NuvTextureResource() override;

    // Empty while the texture is not loaded.
    const std::shared_ptr<GryTextureOGLES2>& GetTexture() const { return m_texture; }
    // Size in pixels of the held texture; 0 while none is held.
    int GetWidth() const;
    int GetHeight() const;
    // The texture's description flags premultiplied alpha (PVR files may);
    // false while none is held.
    bool HasPremultipliedAlpha() const;

    // Drops the share of the texture; the renderer frees it when its last
    // handle goes.
    void Deallocate() override;

protected:
    // Replaces (and releases) the held texture.
    void SetTexture(const std::shared_ptr<GryTextureOGLES2>& texture) { m_texture = texture; }

private:
    std::shared_ptr<GryTextureOGLES2> m_texture;
};

// A texture read from an image file ("path"), optionally with a palette file.
// The mipmap and cube-map flags and the colour depth are kept and reported as
// creation parameters; the texture is whatever the renderer's loader makes of
// the file.
class NuvTextureResourceFile : public NuvTextureResource {
public:
    NUV_RUNTIME_TYPE(NuvTextureResourceFile, NuvTextureResource)

    NuvTextureResourceFile(int heap, const char* name, const char* path, bool mipmap, bool autoDelete,
                           bool isCubemap, int desiredColourDepth);
    NuvTextureResourceFile(int heap, const char* name, const char* path, const char* palettePath, bool mipmap,
                           bool autoDelete, bool isCubemap, int desiredColourDepth);
    ~NuvTextureResourceFile() override;

    void GetCreationParameters(NuvNamedValueList& parameters) const override;
    // Loads through the renderer's resource manager under the resource's
    // name; true when a texture is held afterwards. The arguments are unused.
    bool Allocate(int heap, int flag) override;

    const NuvFilePath& GetPath() const { return m_path; }
    const NuvFilePath& GetPalettePath() const { return m_palettePath; }
    bool GetMipmap() const { return m_mipmap != 0; }
    bool IsCubemap() const { return m_isCubemap != 0; }
    int GetDesiredColourDepth() const { return m_desiredColourDepth; }

private:
    NuvFilePath m_path;
    NuvFilePath m_palettePath;
    uint8_t m_mipmap;
    uint8_t m_isCubemap;
    int32_t m_desiredColourDepth;
};

// What texture entries of resource sets get when they leave "mipmap" or
// "desired_colour_depth" out. One record for the process.
struct NuvTextureResourceDefaults {
    bool mipmap = false;
    int desiredColourDepth = 0;

    static NuvTextureResourceDefaults& Get();
};

class NuvTextureResourceFileInstancer : public NuvResourceInstancerBase {
public:
    explicit NuvTextureResourceFileInstancer(int heap) : NuvResourceInstancerBase(heap) {}

    const char* GetTypeName() const override;
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;

    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};
