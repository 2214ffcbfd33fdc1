#pragma once
// Material animation: an animatable of type 8 drives the look of a set of a
// model's materials: the base texture's offset and rotation (a 3 x 3
// transform of (u, v, 1) row vectors), an alpha multiplier, a light
// brightness and an ambient colour. Values (indices into the animatable's
// value): 0, 1 offset u, v; 2 alpha; 3 rotation in degrees; 4 brightness;
// 5, 6, 7 ambient red, green, blue. The component mask enables alpha (4),
// brightness (16) and the ambient colour (all of 0xE0); the texture
// transform is always written when the material has a base-map sampler.
//
//     GryMaterialAnimation::Apply(model, binding.materialCache, live);
//
// Parameter handles are looked up once per material index and kept in the
// cache until the material object at that index changes.

#include <map>
#include <memory>

class GryMaterial;
class GryModel;
struct GryAnimatable;
struct GryHandle;

struct GryMaterialParameterCache {
    std::shared_ptr<GryHandle> transform, baseMap, alpha, brightness, ambient;
    std::weak_ptr<GryMaterial> material;
};

namespace GryMaterialAnimation {
constexpr unsigned kMaskAlpha = 0x04, kMaskBrightness = 0x10, kMaskAmbient = 0xE0;

// Writes the animatable's values into every material of its index list.
void Apply(const GryModel& model, std::map<int, GryMaterialParameterCache>& cache, const GryAnimatable& live);
// The texture transform for offset (ou, ov), rotation degrees and the
// sampler's scale (su, sv); row-major, applied to (u, v, 1).
void BuildTransform(float ou, float ov, float degrees, float su, float sv, float out[9]);
}  // namespace GryMaterialAnimation
