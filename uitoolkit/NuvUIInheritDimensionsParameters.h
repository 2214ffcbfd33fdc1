#pragma once
// Where a node takes its dimensions from: a source (what size) and a direction
// (which axes, how), by their registry names, with per-axis factors.
//
//     auto* p = new NuvUIInheritDimensionsParameters();
//     p->SetSource("parent");
//     p->SetDirection("both");
//     p->SetFactors({0.5f, 1.0f, 1.0f});
//     node->SetDimensionsInheritanceParams(p);   // the node owns p now
//
// Every setter queues the owner's dimensions update when it is attached.

#include "NuvMath.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "NuvUITypes.h"

class NuvUINode;
class NuvTypeRegistry;

class NuvUIInheritDimensionsParameters : public NuvObject {
    NUV_RUNTIME_TYPE(NuvUIInheritDimensionsParameters, NuvObject)
public:
    static void RegisterClass(NuvTypeRegistry* registry);

    // Queues the owner's dimensions and then position update when the owner is
    // attached to a manager; otherwise nothing.
    void Apply();

    const NuvString& GetSource() const { return m_source; }
    void SetSource(const NuvString& name);
    const NuvString& GetDirection() const { return m_direction; }
    void SetDirection(const NuvString& name);
    const NuvVector3& GetFactors() const { return m_factors; }
    void SetFactors(const NuvVector3& factors);
    NuvUITypes::DimensionsAxisMeaning GetAxisMeaning() const { return m_axisMeaning; }
    void SetAxisMeaning(NuvUITypes::DimensionsAxisMeaning meaning);

    NuvUINode* GetOwner() const { return m_owner; }
    void SetOwner(NuvUINode* owner) { m_owner = owner; }
    // Source, direction, factors and axis meaning; not the owner.
    void CopyValuesFrom(const NuvUIInheritDimensionsParameters& other);

private:
    NuvString m_source;
    NuvString m_direction;
    NuvVector3 m_factors{1.0f, 1.0f, 1.0f};
    NuvUITypes::DimensionsAxisMeaning m_axisMeaning = NuvUITypes::DIMS_AXIS_MEANING_PROPORTIONAL;
    NuvUINode* m_owner = nullptr;
};
