// Animated models for the instance, clip and blend-tree tests: containers
// with animatables and animation data made by the writers, loaded through
// the resource manager and the engine's resources.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ColladaAnimationBlendNode.h"
#include "DaxonResources.h"
#include "GryAnimDataWriter.h"
#include "GryModelInstance.h"
#include "GryModelResourceLoader.h"
#include "NuvResourceSet.h"
#include "SceneFixture.h"

namespace zovtest {

using Animatable = GryContainerWriter::AnimatableDesc;

inline Animatable MakeAnimatable(uint32_t type, uint32_t id, int16_t node,
                                 std::initializer_list<float> rest) {
    Animatable a;
    a.type = type;
    a.name = "anim_" + std::to_string(id);
    a.id = id;
    a.indices = {node};
    std::copy(rest.begin(), rest.end(), a.rest);
    return a;
}

// A keyed channel of one component from (time, value) keys.
inline GryAnimDataWriter::KeyedDesc Keys(uint32_t id, int8_t component,
                                         std::vector<std::pair<float, float>> keys) {
    GryAnimDataWriter::KeyedDesc k;
    k.id = id;
    k.component = component;
    for (auto [t, v] : keys) {
        k.times.push_back(t);
        k.values.push_back(v);
    }
    return k;
}

inline NuvVector3 Apply(const float* matrix, NuvVector3 p) {
    NuvMatrix4 m;
    m.CopyFrom(matrix);
    NuvVector3 out;
    NuvMatrix4::TransformPoint(out, m, p);
    return out;
}

#define EXPECT_POINT_NEAR(p, ex, ey, ez)       \
    do {                                       \
        const NuvVector3 q_ = (p);             \
        EXPECT_NEAR(q_.x, (ex), 1e-4f) << "x"; \
        EXPECT_NEAR(q_.y, (ey), 1e-4f) << "y"; \
        EXPECT_NEAR(q_.z, (ez), 1e-4f) << "z"; \
    } while (0)

class AnimationFiles : public ::testing::Test {
protected:
    void SetUp() override { NuvResourceSet::CreateGlobal(0, 64); }
    void TearDown() override {
        instance.reset();
        model.reset();
        ReleaseAnimations();
        NuvResourceSet::DestroyGlobal();
    }

    // model: one root node with these animatables; instance: over it.
    void UseOneNode(const std::vector<Animatable>& animatables) {
        model = LoadModel("models/one.gry", NodesWithAnimatables({{"root", -1}}, animatables));
        instance = std::make_unique<GryModelInstance>(model);
    }

    std::shared_ptr<GryModel> LoadModel(const std::string& name) {
        GryModelDesc desc;
        desc.name = name.c_str();
        return GryContext::GetInstance()->GetResourceManager()->Load<GryModel>(
            GryHashedString(name.c_str(), 1), desc);
    }
    // Writes a container and loads it.
    std::shared_ptr<GryModel> LoadModel(const std::string& name, const GryContainerWriter& w) {
        files.Write(name, w.BuildFile());
        return LoadModel(name);
    }
    // Writes animation data and returns its resource, referenced (loaded).
    DaxonAnimationDataResource* LoadAnimation(const std::string& name, const GryAnimDataWriter& w) {
        files.Write(name, w.Build());
        auto* resource = new DaxonAnimationDataResource(0, name.c_str(), name.c_str(), true);
        resource->AddReference();
        m_animations.push_back(resource);
        return resource;
    }
    // A container whose single part (a square) sits on node 0.
    static GryContainerWriter NodesWithAnimatables(const std::vector<std::pair<std::string, int>>& nodes,
                                                   const std::vector<Animatable>& animatables) {
        GryContainerWriter w;
        for (const auto& [name, parent] : nodes) w.AddNode(name, parent, kIdentity);
        for (const Animatable& a : animatables) w.AddAnimatable(a);
        return w;
    }

    void ReleaseAnimations() {
        for (auto* r : m_animations) r->RemoveReference();
        m_animations.clear();
    }

    RendererFiles files;
    std::shared_ptr<GryModel> model;
    std::unique_ptr<GryModelInstance> instance;
    std::vector<DaxonAnimationDataResource*> m_animations;
};

}  // namespace zovtest
