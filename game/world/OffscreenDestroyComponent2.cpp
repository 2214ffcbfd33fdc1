/*
 * Watches for an object lying past the view's right edge and then hands it to listeners or
 * releases it, once.
 */
#include "OffscreenDestroyComponent2.h"

#include "GameplayHost.h"
#include "QirGameWorld.h"

void OffscreenDestroyComponent2::Update(OffscreenDestroyComponent2* component, QirGameWorldContext* context,
                                        float) {
    QirGameObject* owner = component->m_owner;
    if (!owner->m_active || component->m_done || !context->gameplay) return;
    float left, right;
    context->gameplay->GetViewExtentsAtZ(component->m_depth, left, right);
    if (right < owner->GetPosition().x + component->m_margin) {
        // Set before the event because a listener may release the object, and this component with
        // it. With listeners present, the object's fate is left to them.
        component->m_done = true;
        if (component->m_offscreenEvent.GetCount() > 0)
            component->m_offscreenEvent.Fire(owner);
        else
            context->world->ReleaseObject(owner, 0);
    }
}
