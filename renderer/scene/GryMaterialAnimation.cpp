/*
 * Copies an animatable's current values into each material it lists, as shader parameters. Apply
 * finds or renews the cached parameter handles of a material, writes the values the mask enables,
 * and then combines offset, rotation and the sampler's scale through BuildTransform. All writes go
 * through Write, which ignores parameters the material lacks.
 */
#include "GryMaterialAnimation.h"

#include <cmath>
#include <cstring>

#include "GryAnimatable.h"
#include "GryHandleManager.h"
#include "GryMaterial.h"
#include "GryModel.h"
#include "GryTextureSampler.h"

namespace {
constexpr float kDegrees = 0.017453292f;

// Writes values through a zeroed 16-float block, so a parameter whose type
// is wider than the values given never reads past them.
void Write(GryMaterial& material, const std::shared_ptr<GryHandle>& handle, const float* values,
           size_t count) {
    if (!handle || !handle->entry) return;
    // The callers pass 1, 3 or 9 values; count must not exceed the block's 16.
    float block[16] = {};
    std::memcpy(block, values, count * sizeof(float));
    material.SetValue(handle, block);
}
}  // namespace

void GryMaterialAnimation::BuildTransform(float ou, float ov, float degrees, float su, float sv,
                                          float out[9]) {
    // Only an exact zero comes here. With su = 2 and ou = 0.25, a u of 0.5 becomes 0.5 * 2 + 0.25
    // = 1.25.
    if (degrees == 0.0f) {
        // Scale, then add the offset.
        const float t[9] = {su, 0, 0, 0, sv, 0, ou, ov, 1};
        std::memcpy(out, t, sizeof t);
        return;
    }
    // Offset, centre (0.5, 0.5) to the origin, rotate, scale, and back.
    const float c = std::cos(degrees * kDegrees), s = std::sin(degrees * kDegrees);
    // The last row is where (0, 0) lands. For 90 degrees, no offset and a scale of 1 it is (1, 0),
    // and the centre (0.5, 0.5) maps onto itself.
    const float t0 = ((ou - 0.5f) * c - (ov - 0.5f) * s) * su + 0.5f;
    const float t1 = ((ou - 0.5f) * s + (ov - 0.5f) * c) * sv + 0.5f;
    const float t[9] = {c * su, s * sv, 0, -s * su, c * sv, 0, t0, t1, 1};
    std::memcpy(out, t, sizeof t);
}

void GryMaterialAnimation::Apply(const GryModel& model, std::map<int, GryMaterialParameterCache>& cache,
                                 const GryAnimatable& live) {
    const auto& materials = model.GetMaterials();
    const float* v = live.value;
    const unsigned mask = live.componentMask;
    for (uint8_t k = 0; k < live.indexCount && live.indices; ++k) {
        const int index = live.indices[k];
        // An index without a material is passed over, and the rest of the list is still written.
        if (index < 0 || size_t(index) >= materials.size() || !materials[size_t(index)]) continue;
        const std::shared_ptr<GryMaterial>& material = materials[size_t(index)];

        auto found = cache.find(index);
        // The cache holds the material weakly, so it does not keep a replaced one alive. An
        // expired pointer locks to null, which also differs from the current material and renews
        // the entry.
        if (found != cache.end() && found->second.material.lock() != material) {
            cache.erase(found);
            found = cache.end();
        }
        if (found == cache.end()) {
            GryMaterialParameterCache entry;
            entry.transform = material->GetParameterHandle("BaseMapTransform");
            entry.baseMap = material->GetParameterHandle("BaseMap");
            if (mask & kMaskAlpha) entry.alpha = material->GetParameterHandle("AlphaMaterialScalar");
            if (mask & kMaskBrightness)
                entry.brightness = material->GetParameterHandle("IndexedLightBrightness");
            // All three bits are needed: a mask of 0x60 leaves the ambient colour alone.
            if ((mask & kMaskAmbient) == kMaskAmbient)
                entry.ambient = material->GetParameterHandle("GlobalAmbientLightColour");
            entry.material = material;
            found = cache.emplace(index, std::move(entry)).first;
        }
        const GryMaterialParameterCache& entry = found->second;

        if (mask & kMaskAlpha) Write(*material, entry.alpha, v + 2, 1);
        if (mask & kMaskBrightness) Write(*material, entry.brightness, v + 4, 1);
        if ((mask & kMaskAmbient) == kMaskAmbient) Write(*material, entry.ambient, v + 5, 3);
        // The transform takes its scale from the sampler, so without one it is not written.
        const GryTextureSampler* sampler =
            entry.baseMap ? material->GetSampler(entry.baseMap.get()) : nullptr;
        if (entry.transform && entry.transform->entry && sampler) {
            float t[9];
            BuildTransform(v[0], v[1], v[3], sampler->m_coords[2], sampler->m_coords[3], t);
            Write(*material, entry.transform, t, 9);
        }
    }
}
