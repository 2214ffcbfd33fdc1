/*
 * Gives a collectable object two overlapping sensor circles sized from its kind's table row, and
 * ends the object when it is collected. Collection either releases it directly or removes its
 * sensors and lets a hit animation finish it.
 */
#include "PickupComponent.h"

#include "GameplayHost.h"
#include "LevelObjectUtilities.h"
#include "NuvLog.h"
#include "ObjectKindDefinition.h"
#include "OffscreenDestroyComponent.h"
#include "PropComponent.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirGameWorld.h"

PickupComponent::PickupComponent(QirGameObject* owner) : m_owner(owner) {
    CreateBody();
}

const ObjectKindDefinition* PickupComponent::GetKind() const {
    return GetObjectKindDefinition(GetObjectKindOf(m_owner));
}

void PickupComponent::CreateBody() {
    const ObjectKindDefinition* kind = GetKind();
    if (!kind) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "PickupComponent - the object has no level-object kind");
        return;
    }
    b2CircleShape circles[2];
    circles[0].m_radius = circles[1].m_radius = kind->radius;
    circles[0].m_p.Set(kind->offsetX, kind->offsetY);
    // The second circle sits one unit further right. For a hoop (radius 1.85, offset 0, 0.75) the
    // pair spans x from -1.85 to 2.85.
    circles[1].m_p.Set(kind->offsetX + 1.0f, kind->offsetY);
    const b2Shape* shapes[2] = {&circles[0], &circles[1]};
    CreateSensorBody(m_owner, 3, 8, shapes, 2);
}

void PickupComponent::Collect() {
    QirGameObject* owner = m_owner;
    QirGameWorldContext* context = owner->GetContext();
    const ObjectKindDefinition* kind = GetKind();
    if (!kind || !kind->hitAnimation) {
        context->world->ReleaseObject(owner, 0);
        return;
    }
    RemoveAndReleaseComponent<QirBox2DPhysicsComponent>(owner);
    // Otherwise the offscreen check could release the object while its animation is still playing.
    RemoveAndReleaseComponent<OffscreenDestroyComponent>(owner);
    const int team = context->gameplay ? context->gameplay->GetPlayerTeam() : 0;
    // The name is used without a world name filled in, which suits the hoop, the pickup kind with
    // a hit animation: team 1 gets "prop_hoop_metal", others "prop_hoop_camp".
    const char* model = (team == 1 && kind->metalModel) ? kind->metalModel : kind->model;
    if (!PlayHitAnimationAndEnd(owner, model, kind->hitAnimation)) context->world->ReleaseObject(owner, 0);
}
