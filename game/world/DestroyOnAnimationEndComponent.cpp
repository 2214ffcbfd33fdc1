/*
 * Polls the owner's animation on each update until it ends, then hands the object to the event's
 * listeners or, with none, releases it.
 */
#include "DestroyOnAnimationEndComponent.h"

#include "QirDaxonAnimationComponent.h"
#include "QirGameWorld.h"

void DestroyOnAnimationEndComponent::Update(DestroyOnAnimationEndComponent* component,
                                            QirGameWorldContext* context, float) {
    if (component->m_done) return;
    auto* animation = component->m_owner->GetComponent<QirDaxonAnimationComponent>();
    if (!animation) return;
    const bool finished =
        component->m_layer == -1 ? animation->IsFinished() : animation->IsLayerFinished(component->m_layer);
    if (!finished) return;
    // Set before firing, because a listener may leave the object alive and the next update would
    // otherwise fire again.
    component->m_done = true;
    if (component->m_endedEvent.GetCount() > 0)
        component->m_endedEvent.Fire(component->m_owner);
    else
        context->world->ReleaseObject(component->m_owner, 0);
}
