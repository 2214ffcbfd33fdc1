/*
 * Builds the beam object: position first, then the model, then a clip from that model's animation
 * set. The firing flag picks all three names together so that they match.
 */
#include "GiantBeam.h"

#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"

QirGameObject* CreateGiantBeam(QirGameWorldContext* context, const NuvVector3& position, bool firing) {
    QirGameObject* beam = QirCreateObject(context);
    if (!beam) return nullptr;
    beam->GetPositionForWrite() = position;
    const char* model = firing ? "giant_beam_01_fire" : "giant_beam_01_warning";
    const char* data = firing ? "giant_beam_01_fire_defanim" : "giant_beam_01_warning_defanim";
    const char* clip = firing ? "giant_beam_fire" : "giant_beam_warning_anim";
    QirCreateComponent<QirDaxonRenderableComponent>(beam, model, NuvVector3{}, 1);
    // Without an animation component the beam is still returned, only with no clip playing.
    if (auto* animation = QirCreateComponent<QirDaxonAnimationComponent>(beam, 1)) {
        animation->LoadAnimationData(data);
        animation->PlayAnimation(data, clip, 0.0f, true);
    }
    return beam;
}
