/*
 * Signals once that an object has come inside the view's right edge.
 */
#include "OnscreenActivateComponent.h"

#include "GameplayHost.h"

void OnscreenActivateComponent::Update(OnscreenActivateComponent* component, QirGameWorldContext* context,
                                       float) {
    if (component->m_activated || !context->gameplay) return;
    float left, right, top, bottom;
    context->gameplay->GetViewExtents(left, right, top, bottom);
    // The left edge is not tested, so an object already behind the view fires too. With the edge
    // at 40, x 40 does not fire and 39.9 does.
    if (component->m_owner->GetPosition().x < right) {
        component->m_activatedEvent.Fire(component->m_owner);
        component->m_activated = true;
    }
}
