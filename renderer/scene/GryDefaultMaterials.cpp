/*
 * Builds the renderer's stock materials and draws models once ahead of use. The material functions
 * go through CreateShaderMaterial, which asks the context's resource manager for a material, and
 * then set its blend, depth and stencil state and its starting parameter values. Mask materials
 * change the stencil buffer without writing colour, and the masked variants of the textured and
 * untextured materials test against it. WarmUpModels submits models to a temporary queue with
 * their nodes shown, puts their flags back and flushes the queue.
 */
#include "GryDefaultMaterials.h"

#include <cstring>

#include "GryCamera.h"
#include "GryContext.h"
#include "GryMaterial.h"
#include "GryMaterialResourceLoader.h"
#include "GryModel.h"
#include "GryRenderQueue.h"
#include "GryRenderable.h"
#include "GryRendererSettings.h"
#include "GryResourceManager.h"

// Stencil part shared by the masked default materials. The front operations are all KEEP, so
// drawing front faces tests the stencil without altering it. Callers set the depth flags
// themselves afterwards.
GryDepthStencilState GryMaskedDepthStencilState() {
    GryDepthStencilState s;
    s.SetStencil(1, GRY_FACE_NONE);
    s.SetFrontStencilOps(GRY_STENCIL_KEEP, GRY_STENCIL_KEEP, GRY_STENCIL_KEEP, GRY_COMPARE_NOT_EQUAL);
    s.SetStencilMasks(255, 255, 0);
    return s;
}

namespace {

const float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A 3x3 identity leaves the texture coordinates as they are. Only materials built with
// ENABLE_BASEMAP_TRANSFORM are given it here.
void SetIdentityTransform(GryMaterial& material) {
    material.SetValue(material.GetParameterHandle("BaseMapTransform"), kIdentity3);
}

// The shader multiplies everything by "colour": white until a user tints it,
// else a material whose user never sets it draws nothing at all.
void SetWhite(GryMaterial& material) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    material.SetValue(material.GetParameterHandle("colour"), white);
}

std::shared_ptr<GryMaterial> DefaultMaterial(const char* name, const char* defines) {
    return CreateShaderMaterial(name, kGryDefaultVertexShader, kGryDefaultFragmentShader, defines);
}

// Both masks have colour writes and depth off, so the stencil is what they change. The normal mask
// increments under a NOT_EQUAL test; the reverse one zeroes under ALWAYS, whatever value is there.
std::shared_ptr<GryMaterial> Mask(const char* name, bool reverse) {
    std::string defines = "#define ENABLE_BASEMAP\n#define ENABLE_BASEMAP_TRANSFORM";
    // The setting is read when the mask is created, as the defines go into the material's
    // description.
    if (GryRendererSettings::Get().alphaTest) defines += "\n#define ALPHA_TEST";
    std::shared_ptr<GryMaterial> material = DefaultMaterial(name, defines.c_str());
    if (!material) return material;
    GryBlendState blend;
    // target is a local value, so the changed write mask takes effect only once SetTarget hands it
    // back.
    GryRenderTargetBlend target = blend.GetTarget(0);
    target.writeMask = 0;
    blend.SetTarget(0, target);
    material->SetBlendState(blend);
    material->SetBucket(GryMaterial::BUCKET_BLENDED);
    GryDepthStencilState depth;
    depth.SetDepthEnable(0);
    depth.SetDepthWriteEnable(0);
    depth.SetStencil(1, GRY_FACE_FRONT);
    if (reverse)
        depth.SetFrontStencilOps(GRY_STENCIL_ZERO, GRY_STENCIL_KEEP, GRY_STENCIL_KEEP, GRY_COMPARE_ALWAYS);
    else
        depth.SetFrontStencilOps(GRY_STENCIL_INCREMENT, GRY_STENCIL_KEEP, GRY_STENCIL_KEEP,
                                 GRY_COMPARE_NOT_EQUAL);
    depth.SetStencilMasks(255, 255, 255);
    material->SetDepthStencilState(depth);
    SetIdentityTransform(*material);
    return material;
}
}  // namespace

// Returns an empty pointer when there is no context or resource manager yet, so callers must test
// the result before setting state. Null defines count as none.
std::shared_ptr<GryMaterial> CreateShaderMaterial(const char* name, const char* vertexPath,
                                                  const char* fragmentPath, const char* defines) {
    GryContext* root = GryContext::GetInstance();
    if (!root || !root->GetResourceManager()) return {};
    GryMaterialDesc desc;
    desc.vertexPath = vertexPath;
    desc.fragmentPath = fragmentPath;
    desc.defines = defines ? defines : "";
    return root->GetResourceManager()->Load<GryMaterial>(GryHashedString(name, 1), desc);
}

// Both flags are compared with 1, so any other nonzero value counts as off. Depth is tested but
// not written: nearer geometry hides the surface, while the surface itself hides nothing drawn
// later.
std::shared_ptr<GryMaterial> CreateDefaultTexturedMaterial(int vertexColour, int masked) {
    std::shared_ptr<GryMaterial> material =
        vertexColour == 1 ? DefaultMaterial("default_material_atv",
                                            "#define ENABLE_VERTEXCOLOUR\n#define ENABLE_BASEMAP\n#define "
                                            "ENABLE_BLENDING\n#define ENABLE_BASEMAP_TRANSFORM")
                          : DefaultMaterial("default_material_at",
                                            "#define ENABLE_BASEMAP\n#define ENABLE_BLENDING\n#define "
                                            "ENABLE_BASEMAP_TRANSFORM");
    if (!material) return material;
    GryBlendState blend;
    blend.SetAlphaBlending();
    material->SetBlendState(blend);
    material->SetBucket(GryMaterial::BUCKET_BLENDED);
    GryDepthStencilState depth = masked == 1 ? GryMaskedDepthStencilState() : GryDepthStencilState();
    depth.SetDepthEnable(1);
    depth.SetDepthWriteEnable(0);
    material->SetDepthStencilState(depth);
    SetIdentityTransform(*material);
    SetWhite(*material);
    return material;
}

// Unlike the textured material, this one ignores depth entirely, so what it covers depends on draw
// order. Blending is optional, and without a base map no texture transform is set.
std::shared_ptr<GryMaterial> CreateDefaultUntexturedMaterial(int vertexColour, int blended, int masked) {
    std::shared_ptr<GryMaterial> material =
        vertexColour == 1 ? DefaultMaterial("default_material_ut_vc", "#define ENABLE_VERTEXCOLOUR")
                          : DefaultMaterial("default_material_ut", "");
    if (!material) return material;
    GryBlendState blend;
    if (blended == 1) blend.SetAlphaBlending();
    material->SetBlendState(blend);
    GryDepthStencilState depth = masked == 1 ? GryMaskedDepthStencilState() : GryDepthStencilState();
    depth.SetDepthEnable(0);
    depth.SetDepthWriteEnable(0);
    material->SetDepthStencilState(depth);
    SetWhite(*material);
    return material;
}

std::shared_ptr<GryMaterial> CreateMaskMaterial() {
    return Mask("default_effect_mask", false);
}

std::shared_ptr<GryMaterial> CreateReverseMaskMaterial() {
    return Mask("default_effect_reverse_mask", true);
}

// An empty list is treated like a null one and selects the pool. Entries of a given list are
// dereferenced untested, so they must not be null.
void WarmUpModels(GryRenderInterface* renderInterface, const std::vector<std::shared_ptr<GryModel>>* models) {
    // Without a list: every model the resource manager built (not variants).
    std::vector<std::shared_ptr<GryModel>> pooled;
    if (!models || models->empty()) {
        GryContext* context = GryContext::GetInstance();
        GryResourceManager* manager = context ? context->GetResourceManager() : nullptr;
        if (manager)
            for (const auto& record : manager->GetModelPool().GetRecords())
                if (!record.variant && record.reference) pooled.push_back(record.reference);
        // pooled holds shared references, which keep the models alive until the function returns.
        models = &pooled;
    }
    if (models->empty()) return;
    GryRenderQueue queue(renderInterface, 512);
    // Everything given is drawn, also what lies out of the warm-up camera's
    // view (the background creatures swim hundreds of units behind it).
    queue.SetCulling(false);
    GryCamera camera;
    camera.SetOrthographic(GryCamera::PROJECTION_PERSPECTIVE);
    camera.SetPerspective(0.01f, 10000.0f, 90.0f, 90.0f, 0.0f);
    // The eye sits 100 units down the negative z axis and looks at the origin.
    camera.m_eye = {0.0f, 0.0f, -100.0f};
    camera.m_target = {0.0f, 0.0f, 0.0f};
    camera.m_up = {0.0f, 1.0f, 0.0f};
    camera.Update();

    struct Saved {
        std::vector<uint8_t> visible;
        std::vector<uint8_t> enabled;
    };
    // One entry per model, in list order; flags are stored by node and part index.
    std::vector<Saved> saved(models->size());
    for (size_t m = 0; m < models->size(); ++m) {
        GryModel& model = *(*models)[m];
        for (size_t n = 0; n < model.GetNodeCount(); ++n) {
            // Saved before it is overwritten. Hidden nodes are shown so that their parts are
            // submitted too.
            saved[m].visible.push_back(model.IsNodeVisible(int(n)));
            model.SetNodeVisible(int(n), true);
        }
        for (const auto& part : model.GetParts()) {
            saved[m].enabled.push_back(part->m_enabled);
            const char* name = part->m_name.GetText();
            // Parts whose name contains "damage" or "collision" are left out of the pass, and
            // parts already disabled stay so. The saved flag brings the former back afterwards.
            if (part->m_enabled && (std::strstr(name, "damage") || std::strstr(name, "collision")))
                part->m_enabled = 0;
        }
        model.UpdateWorld();
        model.UpdateWorldFrom(NuvMatrix4());
        model.Submit(&queue, renderInterface, &camera);
    }
    // Runs after all models are submitted and before the queue is flushed. Flags are matched by
    // index, so node and part counts must not change in between.
    for (size_t m = 0; m < models->size(); ++m) {
        GryModel& model = *(*models)[m];
        for (size_t n = 0; n < model.GetNodeCount(); ++n) model.SetNodeVisible(int(n), saved[m].visible[n]);
        for (size_t p = 0; p < model.GetParts().size(); ++p)
            model.GetParts()[p]->m_enabled = saved[m].enabled[p];
    }
    queue.Sort();
    queue.Flush();
    queue.Clear();
}
