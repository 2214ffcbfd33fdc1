/*
 * Declares textures that hold an opaque renderer handle, so the resource system can manage them
 * without knowing the renderer's types. A NuvTextureDescription carries the request to the
 * installed NuvTextureLoaderInterface, and the void pointer that comes back has meaning for that
 * loader alone. The file-backed class keeps the paths and options it was given, and its instancer
 * offers a parameter spec for creating such resources from a string.
 */
#pragma once

#include "NuvFilePath.h"
#include "NuvResourceBase.h"
#include "NuvString.h"

// What a file-backed texture asks the renderer for.
struct NuvTextureDescription {
    NuvString name;
    NuvString path;
    NuvString palettePath;
    bool mipmap = false;
    bool isCubemap = false;
    int desiredColourDepth = 0;
};

// The renderer's side of texture loading, as the resource system sees it.
// The renderer installs its implementation with NuvTextureResource::SetLoader.
class NuvTextureLoaderInterface {
public:
    virtual ~NuvTextureLoaderInterface() {}
    // Returns the renderer's texture, or null when it could not be loaded.
    virtual void* LoadTexture(const NuvTextureDescription& description) = 0;
    // Takes a handle that LoadTexture of the same loader returned; a void pointer carries no type
    // by which a foreign handle could be told apart.
    virtual void ReleaseTexture(void* texture) = 0;
    virtual int GetTextureWidth(void* texture) = 0;
    virtual int GetTextureHeight(void* texture) = 0;
};

// Engine-side base of textures: holds the renderer's texture.
class NuvTextureResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(NuvTextureResource, NuvResourceBase)

    NuvTextureResource(int heap, const char* name, bool autoDelete);
    virtual ~NuvTextureResource();

    void* GetTexture() const { return m_texture; }
    int GetWidth() const;
    int GetHeight() const;

    static void SetLoader(NuvTextureLoaderInterface* loader);
    static NuvTextureLoaderInterface* GetLoader();

protected:
    // Opaque here: a void pointer can be neither measured nor deleted without the loader that made
    // it.
    void* m_texture;
};

class NuvTextureResourceFile : public NuvTextureResource {
public:
    NUV_RUNTIME_TYPE(NuvTextureResourceFile, NuvTextureResource)

    NuvTextureResourceFile(int heap, const char* name, const char* path, bool mipmap, bool autoDelete,
                           bool isCubemap, int desiredColourDepth);
    // The trailing options are bools and an int, which convert into one another silently, so
    // swapped arguments still compile.
    NuvTextureResourceFile(int heap, const char* name, const char* path, const char* palettePath, bool mipmap,
                           bool autoDelete, bool isCubemap, int desiredColourDepth);
    virtual ~NuvTextureResourceFile();

    void GetCreationParameters(NuvNamedValueList& parameters) const override;
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    const NuvFilePath& GetPath() const { return m_path; }
    const NuvFilePath& GetPalettePath() const { return m_palettePath; }
    bool GetMipmap() const { return m_mipmap != 0; }
    bool IsCubemap() const { return m_isCubemap != 0; }
    int GetDesiredColourDepth() const { return m_desiredColourDepth; }

private:
    NuvFilePath m_path;
    NuvFilePath m_palettePath;
    // Kept as a byte; the getter compares with 0, so a nonzero value reads as true.
    uint8_t m_mipmap;
    uint8_t m_isCubemap;
    int32_t m_desiredColourDepth;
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
