#pragma once
// Texture loaders by file extension ("png", "pvr"). The registry does not own
// the loaders: whoever registers one deletes it after the renderer is gone or
// after unregistering it.

#include <map>
#include <string>

class GryTextureLoader;

class GryTextureLoaderRegistry {
public:
    void Register(const char* extension, GryTextureLoader* loader) { m_loaders[extension] = loader; }
    void Unregister(const char* extension) { m_loaders.erase(extension); }
    // The loader of the extension, or null.
    GryTextureLoader* Find(const char* extension) const {
        auto found = m_loaders.find(extension ? extension : "");
        return found == m_loaders.end() ? nullptr : found->second;
    }

private:
    std::map<std::string, GryTextureLoader*> m_loaders;
};
