#pragma once
// Models by name: the first load of a name builds a model from the container
// of the model resource of that name (node matrices, samplers with their
// textures, materials, shared GPU buffers per mesh, one renderable per part);
// later loads of the name make variants over the same container.
//
//     GryModelDesc desc;
//     desc.name = "models/runner.gry";
//     std::shared_ptr<GryModel> m = manager->Load<GryModel>(GryHashedString(desc.name.c_str(), 1), desc);
//
// Vertex and index buffers are named "<model>_Vertex_<mesh>" and
// "<model>_Index_<mesh>", so every model of one container shares them.

#include <cstdint>

#include "GryModel.h"
#include "GryResourceLoader.h"
#include "NuvString.h"

struct GryModelDesc {
    NuvString name;
    // Non-empty: only parts whose name contains it are built.
    NuvString partFilter;
    // 1: material names are "<resource path>#<material>", and variants copy
    // their materials.
    uint8_t materialPerFile = 0;
    uint8_t allowLowSpec = 1;
};

class GryModelResourceLoader : public GryResourceLoader<GryModel, GryModelDesc> {
public:
    GryModel* Load(const GryModelDesc& desc) override;
    GryModel* CreateVariant(GryModel* existing, const GryModelDesc& desc) override;
    // Drops the container's particle systems from the registry while the
    // resource has at most two references, then releases the model's one.
    bool OnRelease(const GryHashedString& name, GryModel* model) override;

private:
    bool Build(const GryModelDesc& desc, GryModel& model);
};
