#pragma once
// Ready-made materials over the default shader files, and the model warm-up
// that touches every program, texture and buffer of a set of models once.
//
//     auto image = CreateDefaultTexturedMaterial(1, 0);   // a new material every call
//     auto mask = CreateMaskMaterial();
//     WarmUpModels(renderInterface, &models);            // then the caller clears

#include <memory>
#include <vector>

#include "GryRenderStates.h"

class GryMaterial;
class GryModel;
class GryRenderInterface;

constexpr const char* kGryDefaultVertexShader = "shaders/daxonshaders/default_vertex.vert";
constexpr const char* kGryDefaultFragmentShader = "shaders/daxonshaders/default_fragment.frag";

// A material over two shader files with defines (null: none), loaded under
// the name; every call after the first gives a copy under a generated name.
std::shared_ptr<GryMaterial> CreateShaderMaterial(const char* name, const char* vertexPath,
                                                  const char* fragmentPath, const char* defines);
// "default_material_atv" (vertex colour) or "default_material_at": white, alpha
// blended, depth test without writes, BaseMapTransform identity.
std::shared_ptr<GryMaterial> CreateDefaultTexturedMaterial(int vertexColour, int masked);
// "default_material_ut_vc" or "default_material_ut": white, no depth, optional blending.
std::shared_ptr<GryMaterial> CreateDefaultUntexturedMaterial(int vertexColour, int blended, int masked);
// Depth-stencil state of masked drawing: only where no mask wrote the stencil.
GryDepthStencilState GryMaskedDepthStencilState();
// Stencil writers with colour writes off: the mask adds, the reverse mask clears.
std::shared_ptr<GryMaterial> CreateMaskMaterial();
std::shared_ptr<GryMaterial> CreateReverseMaskMaterial();

// Draws the models once with every node visible and "damage"/"collision"
// parts left out, restoring visibility and enabled flags afterwards. With no
// list (or an empty one) the models of the resource manager's model pool
// that are not variants are drawn.
void WarmUpModels(GryRenderInterface* renderInterface, const std::vector<std::shared_ptr<GryModel>>* models);
