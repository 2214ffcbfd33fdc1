/*
 * Compares only the x positions of unicorn and owner, so height and depth play no part in the
 * trigger.
 */
#include "DistanceActivationComponent.h"

#include "GameplayHost.h"
#include "QirGameWorld.h"

void DistanceActivationComponent::Update(DistanceActivationComponent* component, QirGameWorldContext* context,
                                         float) {
    if (!context->gameplay || !context->world) return;
    const QirGameObject* unicorn = context->gameplay->GetUnicornObject();
    if (!unicorn || unicorn->GetPosition().x < component->m_owner->GetPosition().x) return;
    QirGameObject* owner = component->m_owner;
    // Fired before the release is requested, so the handlers get the object ahead of its removal.
    component->m_activatedEvent.Fire(owner);
    context->world->ReleaseObject(owner, 0);
}
