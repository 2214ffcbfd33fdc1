/*
 * Stores a node's sizing rule and has the UI manager resize the node later. The setters write
 * their field first and then call Apply, which queues the work even when the value is unchanged.
 */
#include "NuvUIInheritDimensionsParameters.h"

#include "NuvUIManager.h"
#include "NuvUINode.h"

void NuvUIInheritDimensionsParameters::Apply() {
    if (!m_owner) return;
    NuvUIManager* manager = m_owner->GetManager();
    if (!manager) return;
    manager->QueueUpdate(NuvUINode::UPDATE_DIMENSIONS, m_owner);
    manager->QueueUpdate(NuvUINode::UPDATE_POSITION, m_owner);
}

void NuvUIInheritDimensionsParameters::SetSource(const NuvString& name) {
    m_source = name;
    Apply();
}

void NuvUIInheritDimensionsParameters::SetDirection(const NuvString& name) {
    m_direction = name;
    Apply();
}

void NuvUIInheritDimensionsParameters::SetFactors(const NuvVector3& factors) {
    m_factors = factors;
    Apply();
}

void NuvUIInheritDimensionsParameters::SetAxisMeaning(NuvUITypes::DimensionsAxisMeaning meaning) {
    m_axisMeaning = meaning;
    Apply();
}

// Writes the fields directly, so nothing is queued; a caller that wants the owner resized calls
// Apply afterwards.
void NuvUIInheritDimensionsParameters::CopyValuesFrom(const NuvUIInheritDimensionsParameters& other) {
    m_source = other.m_source;
    m_direction = other.m_direction;
    m_factors = other.m_factors;
    m_axisMeaning = other.m_axisMeaning;
}
