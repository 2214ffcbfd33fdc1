/*
 * Counts an owner's remaining time down by each step's dt and ends it through the event or the
 * world.
 */
#include "LifetimeComponent.h"

#include "QirGameWorld.h"

void LifetimeComponent::Update(LifetimeComponent* component, QirGameWorldContext* context, float dt) {
    if (component->m_expired) return;
    component->m_timeLeft -= dt;
    if (component->m_timeLeft > 0.0f) return;
    // Set before firing, so later steps return early and the end happens once.
    component->m_expired = true;
    if (!component->m_expiredEvent.IsEmpty())
        component->m_expiredEvent.Fire(component->m_owner);
    else
        context->world->ReleaseObject(component->m_owner, 0);
}
