#pragma once
// One morph of a model instance: the parts that draw the morph's base meshes
// get private copies (destinations) that the controller fills on the CPU
// with base weight x base + the sum of weight g x target group g, whenever a
// weight changed.
//
//     GryMorphController morph(model, morphRecord, heap);   // parts now draw copies
//     morph.SetWeights(animatable.value, 16);
//     morph.Blend();                                        // only when dirty
//
// Blend mode 1 is normalised (base weight 1 - sum of all weights), any other
// additive (base weight 1). With B bases, targets i, i + B, i + 2B, ... belong
// to base i and group g uses weight g (weight 0 scales no target).
// Components may be floats, unsigned 16-bit or unsigned 8-bit values; integer
// terms are truncated toward zero one by one.

#include <cstdint>
#include <memory>
#include <vector>

#include "GryHashedString.h"

class GryMesh;
class GryModel;
struct GryVertexStream;

class GryMorphController {
public:
    GryMorphController(GryModel& model, const uint8_t* morphRecord, int heap);
    GryMorphController(const GryMorphController&) = delete;
    GryMorphController& operator=(const GryMorphController&) = delete;

    // Takes up to min(weights, limit, 16) values; a change marks the controller dirty.
    void SetWeights(const float* values, size_t limit);
    // Re-blends when dirty; returns whether it did.
    bool Blend();

    bool IsDirty() const { return m_dirty != 0; }
    uint32_t GetBlendMode() const { return m_blendMode; }
    const GryHashedString& GetName() const { return m_name; }
    const std::vector<float>& GetWeights() const { return m_weights; }
    const std::vector<std::shared_ptr<GryMesh>>& GetDestinations() const { return m_destinations; }
    const std::vector<std::shared_ptr<GryMesh>>& GetBases() const { return m_bases; }

private:
    void BlendStream(size_t base, int32_t semantic, float baseWeight);

    GryHashedString m_name;
    uint8_t m_dirty = 1;
    uint32_t m_blendMode = 0;
    std::vector<std::shared_ptr<GryMesh>> m_destinations;
    std::vector<std::shared_ptr<GryMesh>> m_targets;
    std::vector<std::shared_ptr<GryMesh>> m_bases;
    std::vector<float> m_weights;
};
