/*
 * Creates and alters the models seen in the store's preview: background, unicorn, trail and
 * effects. The functions keep no state of their own; the caller passes in the world and holds on
 * to the objects it gets back. Background, trail and effects go through one helper that pairs a
 * model with a looping or single animation, while the unicorn comes from its factory with the
 * parts chosen in the customisation manager. Creation returns null on failure, and the functions
 * that change an object accept null.
 */
#include "GameStorePreview.h"

#include "CameraProjection.h"
#include "CustomisationManager.h"
#include "CustomisationResource.h"
#include "DaxonResources.h"
#include "DestroyOnAnimationEndComponent.h"
#include "EffectDefinition.h"
#include "GryCamera.h"
#include "ModelUtilities.h"
#include "NuvResourceSet.h"
#include "ObjectFollowComponent.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirGameWorld.h"
#include "UnicornAnimationComponent.h"
#include "UnicornFactory.h"
#include "UnicornRenderableComponent.h"

namespace {

constexpr int kPreviewHeap = 3;
constexpr int kWingsLayer = 3;
constexpr float kTrailOffsetY = -0.6f;
constexpr int16_t kUIEffectSortOrder = 26;
constexpr int16_t kUnicornSortOrder = 26;
const char* const kTrailAnimation = "effects/trails/trail_01/trail_01_customisation_defanim.bin";

// Shared by CreateUnicorn and ShowPart, so the unicorn has the same wing pose before and after a
// part change.
void PlayWingsUnfolded(QirGameObject* unicorn) {
    if (auto* animation = unicorn->GetComponent<UnicornAnimationComponent>())
        animation->SetAnimation(kUnicornAnimationFile, "unfolded_wings", kWingsLayer, 0.0f, true);
}

// A renderable of the model with an animation component playing "anim" of
// the animation file.
QirGameObject* CreateAnimatedModel(QirGameWorld* world, const NuvString& modelName,
                                   const NuvVector3& position, const NuvVector3& offset,
                                   const char* animationFile, bool loop) {
    QirGameObject* object = world ? QirCreateObject(world->GetContext(), kPreviewHeap) : nullptr;
    // A missing world and a failed creation both end here, so callers have just the one null to
    // test.
    if (!object) return nullptr;
    object->GetPositionForWrite() = position;
    const NuvString path = GameStorePreview::ResolveModelPath(modelName);
    QirEmplaceComponent<QirDaxonRenderableComponent>(object, kPreviewHeap, object, path.c_str(), offset, 1);
    if (auto* animation = QirEmplaceComponent<QirDaxonAnimationComponent>(object, kPreviewHeap, object, 1)) {
        // The file is loaded before the next line plays "anim" from it.
        animation->LoadAnimationData(animationFile);
        animation->PlayAnimationOnLayer(animationFile, "anim", 0, 0.0f, loop, false);
    }
    return object;
}

// Looks at the unicorn from in front, a little to its left, so that it
// stands in the right half of the screen beside the part list.
void FrameUnicorn(GryCamera& camera) {
    const ScreenMetrics screen = GetScreenMetrics();
    // Despite its name the call takes a projection type, and here it selects perspective.
    camera.SetOrthographic(GryCamera::PROJECTION_PERSPECTIVE);
    // Eye and target share x = -2.6, so the view runs straight along z. The eye is 0.3 higher over
    // a distance of 13, which tilts the view down by little more than one degree.
    camera.m_eye = NuvVector3{-2.6f, 0.7f, 13.0f};
    camera.m_target = NuvVector3{-2.6f, 0.4f, 0.0f};
    camera.m_up = NuvVector3{0.0f, 1.0f, 0.0f};
    // The fields above are written directly, so the camera is marked as changed by hand before
    // Update.
    camera.m_dirty = 1;
    // The aspect ratio is width over height, 1.775 for 1136 x 640; a height of zero falls back to
    // 1 and avoids the division.
    camera.SetPerspective(0.5f, 100.0f, 40.0f, 40.0f,
                          screen.height > 0.0f ? screen.width / screen.height : 1.0f);
    camera.Update();
}

}  // namespace

NuvString GameStorePreview::ResolveModelPath(const NuvString& modelName) {
    auto* model = NuvCast<DaxonModelResource>(NuvResourceSet::FindGlobal(modelName.c_str()));
    // A name with no model resource, or whose resource has an empty path, comes back unchanged and
    // is used as the path itself.
    return model && !model->GetPath().empty() ? model->GetPath() : modelName;
}

QirGameObject* GameStorePreview::CreateBackground(QirGameWorld* world) {
    QirGameObject* background = CreateAnimatedModel(world, NuvString("tron_background"), NuvVector3{},
                                                    NuvVector3{}, "tron_background_defanim", true);
    // A background exists only if world was not null, so the call on world needs no test of its
    // own.
    if (auto* renderable = background ? background->GetComponent<QirDaxonRenderableComponent>() : nullptr)
        renderable->SetCamera(world->GetUICamera());
    return background;
}

QirGameObject* GameStorePreview::CreateUnicorn(QirGameWorld* world, const CustomisationManager& parts) {
    // No tail part: the chosen trail shows as the preview's own trail model
    // (CreateTrail) beside the unicorn's ribbon, as in a run.
    UnicornDescription description;
    // Fills in the chosen parts first; the lines below then set the fields that are particular to
    // the preview.
    DescribeChosenUnicorn(parts, description);
    description.withAnimation = true;
    description.withTrail = true;
    description.trailSetting = parts.IsChosenRibbon() ? 1 : 0;
    description.largeTextures = true;
    QirGameObject* unicorn = CreateUnicornObject(kPreviewHeap, world, description);
    if (!unicorn) return nullptr;
    // CreateTrail uses the same position, which keeps the two models together.
    unicorn->GetPositionForWrite() = NuvVector3{kUnicornX, kUnicornY, 0.0f};
    if (auto* renderable = unicorn->GetComponent<UnicornRenderableComponent>())
        renderable->SetSortOrder(kUnicornSortOrder);
    PlayWingsUnfolded(unicorn);
    return unicorn;
}

QirGameObject* GameStorePreview::CreateTrail(QirGameWorld* world, const NuvString& modelName) {
    // The object stands where the unicorn stands, and the renderable's offset draws the model 0.6
    // lower.
    return CreateAnimatedModel(world, modelName, NuvVector3{kUnicornX, kUnicornY, 0.0f},
                               NuvVector3{0.0f, kTrailOffsetY, 0.0f}, kTrailAnimation, true);
}

void GameStorePreview::DestroyObject(QirGameWorld* world, QirGameObject* object) {
    if (world && object) world->ReleaseObject(object, 0);
}

void GameStorePreview::ShowPart(QirGameObject* unicorn, int slot, const NuvString& assetPath) {
    if (!unicorn) return;
    auto* animation = unicorn->GetComponent<UnicornAnimationComponent>();
    // Order matters: the controllers are cleared before the part changes and rebuilt after it, so
    // that the rebuild works on the new set of parts.
    if (animation) animation->ClearControllers();
    auto* renderable = unicorn->GetComponent<UnicornRenderableComponent>();
    // The trail is a separate model made by CreateTrail, so that slot changes nothing on the
    // unicorn's renderable.
    if (renderable && slot != SLOT_TRAIL) renderable->SetPart(slot, assetPath.c_str());
    if (animation) animation->RebuildForParts();
    // Clearing the controllers above also ends the wing pose, so it is started again last.
    PlayWingsUnfolded(unicorn);
}

void GameStorePreview::SetRenderableVisible(QirGameObject* object, bool visible) {
    if (!object) return;
    // A unicorn and a model from CreateAnimatedModel carry different renderables; trying both
    // spares the caller from knowing which it holds.
    if (auto* unicorn = object->GetComponent<UnicornRenderableComponent>()) unicorn->m_visible = visible;
    if (auto* model = object->GetComponent<QirDaxonRenderableComponent>()) model->m_visible = visible;
}

void GameStorePreview::LoadCameras(QirGameWorld* world, const char* worldCamera, const char* uiCamera) {
    if (!world) return;
    if (GryCamera* camera = world->GetMainCamera()) {
        // Gives the camera a complete framing first; what LoadCameraFromModel then sets takes
        // precedence.
        FrameUnicorn(*camera);
        LoadCameraFromModel(*camera, worldCamera);
    }
    if (GryCamera* camera = world->GetUICamera()) {
        FrameUnicorn(*camera);
        LoadCameraFromModel(*camera, uiCamera);
    }
}

QirGameObject* GameStorePreview::SpawnEffect(QirGameWorld* world, int effectId, const float position[3],
                                             QirGameObject* followTarget, float followArgument) {
    // The range test must precede the lookup below; valid ids run from 0 to kEffectCount - 1.
    if (!world || effectId < 0 || effectId >= kEffectCount) return nullptr;
    const EffectDefinition& effect = GetEffectDefinition(effectId);
    if (!effect.enabled || !effect.campModel) return nullptr;
    const NuvString name(effect.campModel);
    // The animation is named after the model: "spark" would play from "spark_defanim".
    NuvString animationFile = name;
    animationFile += "_defanim";
    // An effect that destroys itself must not loop, because its removal waits for the animation to
    // end.
    QirGameObject* object =
        CreateAnimatedModel(world, name, NuvVector3{position[0], position[1], position[2]}, NuvVector3{},
                            animationFile.c_str(), !effect.destroysItself);
    if (!object) return nullptr;
    // An effect for the UI camera draws with it, over the preview.
    if (effect.uiCamera)
        if (auto* renderable = object->GetComponent<QirDaxonRenderableComponent>()) {
            renderable->SetCamera(world->GetUICamera());
            SetModelSortOrder(renderable->GetModel(), kUIEffectSortOrder);
        }
    if (effect.destroysItself) QirCreateComponent<DestroyOnAnimationEndComponent>(object, -1);
    // Following takes both the effect's flag and a target; otherwise the effect stays where it was
    // placed. The conversion to int cuts off the fraction, so 2.9 becomes 2.
    if (effect.followsUnicorn && followTarget)
        QirCreateComponent<ObjectFollowComponent>(object, followTarget, NuvVector3{}, int(followArgument));
    return object;
}
