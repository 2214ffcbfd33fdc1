/*
 * Adds the piece's bounds to the owner's position once, so the position must be set before the
 * component is made.
 */
#include "TerrainComponent.h"

#include "PlatformDefinition.h"

TerrainComponent::TerrainComponent(QirGameObject* owner, const PlatformDefinition* definition)
    : m_owner(owner), m_definition(definition) {
    const NuvVector3& p = owner->GetPosition();
    m_leftPoint = {p.x + definition->m_leftBound.x, p.y + definition->m_leftBound.y, p.z};
    m_rightPoint = {p.x + definition->m_rightBound.x, p.y + definition->m_rightBound.y, p.z};
}
