#pragma once
// Materials from shader files or text and defines, or from a material record
// of a loaded model container. Loading a registered name again gives a copy
// unless the description forbids it.

#include "GryMaterial.h"
#include "GryResourceLoader.h"

// Offsets inside a container material description.
struct GryContainerMaterialLayout {
    static constexpr size_t kSamplers = 0;
    static constexpr size_t kParameters = 24;
    static constexpr size_t kSecondList = 44;
    static constexpr size_t kThirdList = 64;
    static constexpr size_t kDepthStencil = 84;
    static constexpr size_t kRasterizer = 136;
    static constexpr size_t kBlend = 160;
    static constexpr size_t kName = 420;
    static constexpr size_t kIndex = 432;
    static constexpr size_t kDefines = 444;
    static constexpr size_t kVertexPath = 480;
    static constexpr size_t kFragmentPath = 492;
    static constexpr size_t kNameOverride = 504;
    static constexpr size_t kSize = 508;
};

class GryMaterialResourceLoader : public GryResourceLoader<GryMaterial, GryMaterialDesc> {
public:
    GryMaterial* Load(const GryMaterialDesc& desc) override;
    GryMaterial* CreateVariant(GryMaterial* existing, const GryMaterialDesc& desc) override;

    // The shader name that decides sharing of programs.
    static NuvString ShaderName(const GryMaterialDesc& desc, const NuvString& vertexPath,
                                const NuvString& fragmentPath, const NuvString& nameOverride,
                                const NuvString& defines);
    // dir/name becomes dir/low_spec/name.
    static NuvString LowSpecPath(const NuvString& path);

private:
    void ApplyContainerRecord(GryMaterial* material, const GryMaterialDesc& desc);
};
