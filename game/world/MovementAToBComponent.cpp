/*
 * Computes each position afresh from start and delta, so rounding does not build up and outside
 * changes to the position are overwritten.
 */
#include "MovementAToBComponent.h"

#include "QirGameWorld.h"

void MovementAToBComponent::Update(MovementAToBComponent* component, QirGameWorldContext* context, float dt) {
    // With a duration of 0 this is false at once, which also avoids dividing by zero.
    if (component->m_elapsed < component->m_duration) {
        const float t = component->m_elapsed / component->m_duration;
        NuvVector3& position = component->m_owner->GetPositionForWrite();
        position.x = component->m_start.x + component->m_delta.x * t;
        position.y = component->m_start.y + component->m_delta.y * t;
        position.z = component->m_start.z + component->m_delta.z * t;
    } else {
        context->world->ReleaseObject(component->m_owner, 0);
    }
    component->m_elapsed += dt;
}
