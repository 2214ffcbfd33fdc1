#pragma once
// Loads shaders from text or from two files. A shader that fails registers
// "default_shader", the flat light-red program the render interface installs.

#include <memory>

#include "GryResourceLoader.h"
#include "GryShaderOGLES2.h"

class GryShaderResourceLoader : public GryResourceLoader<GryShaderOGLES2, GryShaderDesc> {
public:
    GryShaderOGLES2* Load(const GryShaderDesc& desc) override;
    // Recompiles in place and rebinds the materials that use the program.
    bool Reload(const GryHashedString& name, GryShaderOGLES2* shader) override;
    std::shared_ptr<GryShaderOGLES2> GetDefault() override;

    // The description "default_shader" is built from.
    static void SetDefaultShaderDesc(const GryShaderDesc& desc);

    // Whole file through the engine file system, or false.
    static bool ReadText(const char* path, NuvString& out);

private:
    std::shared_ptr<GryShaderOGLES2> m_default;
    bool m_loadingDefault = false;
};
