/*
 * Finds an existing file and a registered loader for a requested texture path, then forwards the
 * load to that loader. Load first adapts the extension to the GPU and afterwards falls back on the
 * registered extensions, trying each path before its counterpart in the textures folder. The first
 * existing file decides: its loader's result is returned as it is, and a failed decode does not
 * lead to another attempt.
 */
#include "GryTextureLoaderRegistry.h"

#include "GryContext.h"
#include "GryRenderInterfaceOGLES2.h"
#include "GryTextureLoader.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMem.h"

namespace {
// A dot counts only after the last slash: "a.b/c.png" gives "png", while "a.b/c" has no extension.
std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

bool Exists(const std::string& path) {
    return NuvFileSystem::FindFile(path.c_str()) != nullptr;
}
}  // namespace

// Replaces the extension or appends one when there is none: with "pvr", "a.b/c.png" becomes
// "a.b/c.pvr" and so does "a.b/c".
std::string GryTextureLoaderRegistry::WithExtension(const std::string& path, const std::string& extension) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "." + extension;
    return path.substr(0, dot + 1) + extension;
}

// Keeps only the last path component, so "ui/icons/a.png" becomes "textures/a.png" and equal names
// from different folders meet in one file.
std::string GryTextureLoaderRegistry::InTexturesFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return "textures/" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

bool GryTextureLoaderRegistry::Load(const char* path, GryTextureOGLES2* texture) {
    const std::string original = path ? path : "";
    const std::string e0 = ExtensionOf(original);
    std::string q = original;
    const GryContext* root = GryContext::GetInstance();
    const GryRenderInterface* device = root ? root->GetRenderInterface() : nullptr;
    const bool atc = device && device->HasATC();
    // DXT support counts as well, because the PVR loader also takes DXT data.
    const bool pvrtc = device && (device->HasPVRTC() || device->HasDXT());
    const bool etc1 = device && device->HasETC1();
    // The order sets the priority: on a GPU with ATC and a "ktx" loader, "pvr" is not considered
    // here.
    if (Find("ktx") && atc)
        q = WithExtension(q, "ktx");
    else if (Find("pvr") && pvrtc)
        q = WithExtension(q, "pvr");
    // Applies only while the extension is still the requested one, so ETC1 does not override a
    // switch made above.
    if (ExtensionOf(q) == e0 && Find("ktx") && etc1) q = WithExtension(q, "ktx");

    GryTextureLoader* loader = Find(ExtensionOf(q).c_str());
    const std::string q2 = InTexturesFolder(q);
    if (loader) {
        if (Exists(q)) return loader->Load(NuvMemGetCurrentHeap(), q.c_str(), texture);
        if (Exists(q2)) return loader->Load(NuvMemGetCurrentHeap(), q2.c_str(), texture);
    }
    // Starts again from the original path, in the map's sorted order, so "png" is tried before
    // "pvr". Extensions registered with a null loader are skipped.
    for (const auto& [extension, entry] : m_loaders) {
        if (!entry) continue;
        const std::string candidate = WithExtension(original, extension);
        for (const std::string& p : {candidate, InTexturesFolder(candidate)})
            if (Exists(p)) return entry->Load(NuvMemGetCurrentHeap(), p.c_str(), texture);
    }
    NuvLogPrintf("Could not find a loader for this file or the file does not exist (%s)", original.c_str());
    return false;
}

bool GryTextureLoaderRegistry::LoadWithPalette(const char* path, const char* palettePath,
                                               GryTextureOGLES2* texture) {
    GryTextureLoader* pvr = Find("pvr");
    if (!pvr || !palettePath || !Exists(palettePath)) {
        NuvLogPrintf("Palette file does not exist (%s)", palettePath ? palettePath : "");
        return false;
    }
    const std::string q = WithExtension(path ? path : "", "pvr");
    // The file beside the requested path wins over the one in the textures folder.
    for (const std::string& p : {q, InTexturesFolder(q)})
        if (Exists(p)) return pvr->LoadWithPalette(NuvMemGetCurrentHeap(), p.c_str(), palettePath, texture);
    NuvLogPrintf("Could not find a loader for this file or the file does not exist (%s)", path ? path : "");
    return false;
}
