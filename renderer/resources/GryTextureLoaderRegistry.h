#pragma once
// Texture loaders by file extension ("png", "pvr"), in extension order. The
// registry does not own the loaders: whoever registers one deletes it after
// unregistering it or after the renderer is gone.
//
// Load picks the file variant the GPU takes best (a "pvr" file on a PVRTC
// GPU, a "ktx" file where ATC or ETC1 is supported and a loader exists), then
// the same name under "textures/", and finally every registered extension in
// turn.

#include <map>
#include <string>

class GryTextureLoader;
class GryTextureOGLES2;

class GryTextureLoaderRegistry {
public:
    void Register(const char* extension, GryTextureLoader* loader) { m_loaders[extension] = loader; }
    void Unregister(const char* extension) { m_loaders.erase(extension); }
    // The loader of the extension, or null.
    GryTextureLoader* Find(const char* extension) const {
        auto found = m_loaders.find(extension ? extension : "");
        return found == m_loaders.end() ? nullptr : found->second;
    }

    bool Load(const char* path, GryTextureOGLES2* texture);
    bool LoadWithPalette(const char* path, const char* palettePath, GryTextureOGLES2* texture);

    // path with its extension replaced, and with its folder replaced by "textures".
    static std::string WithExtension(const std::string& path, const std::string& extension);
    static std::string InTexturesFolder(const std::string& path);

private:
    std::map<std::string, GryTextureLoader*> m_loaders;
};
