/*
 * Releases an object that the view has passed, after telling the event hub.
 */
#include "OffscreenDestroyComponent.h"

#include "GameplayHost.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"

void OffscreenDestroyComponent::Update(OffscreenDestroyComponent* component, QirGameWorldContext* context,
                                       float) {
    QirGameObject* owner = component->m_owner;
    if (!owner->m_active || !context->gameplay) return;
    float left, right;
    context->gameplay->GetViewExtentsAtZ(0.0f, left, right);
    // With x 100 and right extent 12, a left edge of 163 gives -51 and releases the object; 162
    // gives exactly -50 and keeps it.
    if (component->m_rightExtent + owner->GetPosition().x - left < -kBehindDistance) {
        // Fired before the release is requested, so listeners still receive a usable object.
        if (context->eventsManager) context->eventsManager->GameObjectOffScreen.Fire(owner);
        context->world->ReleaseObject(owner, 0);
    }
}
