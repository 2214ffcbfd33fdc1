/*
 * Builds an object's sensor body from its kind's row in the kind table and later plays out its
 * destruction. The kind is looked up again on each use, and its category separates the barrier
 * from the stars in the box shape, the smash rule and the effect. A smash ends either in a hit
 * animation that finishes the object or in a direct release.
 */
#include "ObstacleComponent.h"

#include "BarrierComponent.h"
#include "GameplayHost.h"
#include "LevelObjectUtilities.h"
#include "NuvLog.h"
#include "ObjectKindDefinition.h"
#include "OffscreenDestroyComponent.h"
#include "PropComponent.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirGameWorld.h"

namespace {
// Effects of the effect table spawned by a smash.
const int kBarrierSmashEffect = 13;
const int kStarSmashEffect = 14;
}  // namespace

ObstacleComponent::ObstacleComponent(QirGameObject* owner) : m_owner(owner) {
    CreateBody();
}

const ObjectKindDefinition* ObstacleComponent::GetKind() const {
    return GetObjectKindDefinition(GetObjectKindOf(m_owner));
}

void ObstacleComponent::CreateBody() {
    const ObjectKindDefinition* kind = GetKind();
    if (!kind) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "ObstacleComponent - the object has no level-object kind");
        return;
    }
    b2PolygonShape boxes[2];
    if (kind->category == kKindCategoryBarrier) {
        // The barrier's boxes overlap and together cover x from -0.5 to 1.0; with radius 10 they
        // reach 10 units up and down.
        boxes[0].SetAsBox(0.5f, kind->radius, b2Vec2(0.0f, 0.0f), 0.0f);
        boxes[1].SetAsBox(0.5f, kind->radius, b2Vec2(0.5f, 0.0f), 0.0f);
    } else {
        // For kind 0 (radius 3.8, offset 0.5, 1.0) the boxes cover x from -0.25 to 1.25 and from
        // 0.5 to 2.0, and y from -2.8 to 4.8.
        boxes[0].SetAsBox(0.75f, kind->radius, b2Vec2(kind->offsetX, kind->offsetY), 0.0f);
        boxes[1].SetAsBox(0.75f, kind->radius, b2Vec2(kind->offsetX + 0.75f, kind->offsetY), 0.0f);
    }
    boxes[0].m_radius = boxes[1].m_radius = 0.01f;
    // These pointers refer to local boxes and are valid only until this method returns.
    const b2Shape* shapes[2] = {&boxes[0], &boxes[1]};
    CreateSensorBody(m_owner, 2, 4, shapes, 2);
}

bool ObstacleComponent::IsSmashable(bool unicornDashing) const {
    const ObjectKindDefinition* kind = GetKind();
    return unicornDashing || (kind && kind->category == kKindCategoryBarrier);
}

void ObstacleComponent::Smash() {
    QirGameObject* owner = m_owner;
    QirGameWorldContext* context = owner->GetContext();
    const ObjectKindDefinition* kind = GetKind();
    const bool barrier = kind && kind->category == kKindCategoryBarrier;
    if (context->gameplay)
        context->gameplay->SpawnEffect(barrier ? kBarrierSmashEffect : kStarSmashEffect, owner->GetPosition(),
                                       NuvVector3{0.0f, 0.0f, 0.0f});
    if (!kind || !kind->hitAnimation) {
        context->world->ReleaseObject(owner, 0);
        return;
    }
    // Without a gameplay host the model name is built for team 0 and world 0.
    const int team = context->gameplay ? context->gameplay->GetPlayerTeam() : 0;
    const int worldIndex = context->gameplay ? context->gameplay->GetWorldIndex() : 0;
    const NuvString model = GetKindModelName(kind->id, team, worldIndex);
    // The object outlives the smash while its animation plays, so its sensors must go first, and
    // the offscreen check must not release it in the meantime.
    RemoveAndReleaseComponent<QirBox2DPhysicsComponent>(owner);
    RemoveAndReleaseComponent<OffscreenDestroyComponent>(owner);
    RemoveAndReleaseComponent<BarrierComponent>(owner);
    // Without its animation the object would never end: it goes at once.
    if (!PlayHitAnimationAndEnd(owner, model.c_str(), kind->hitAnimation))
        context->world->ReleaseObject(owner, 0);
}
