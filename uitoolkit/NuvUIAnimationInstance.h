#pragma once
// One animation playing on one node: the EVDS cursor over the container and
// the property bindings resolved when it started, grouped by target node.
// Owned by the UI animation manager; nodes and elements are held by handle.

#include "NuvEVDSInstance.h"
#include "NuvUIAnimationElementRef.h"
#include "NuvVector.h"

class INuvUIAnimationPropertyBinding;
class NuvEVDSContainer;
class NuvUINode;

class NuvUIAnimationInstance {
public:
    struct Target {
        NuvUIAnimationElementRef m_node;
        NuvVector<INuvUIAnimationPropertyBinding*> m_bindings;  // owned
    };

    // ownsContainer: the container was spawned for this instance and is
    // deleted with it.
    NuvUIAnimationInstance(NuvUINode* node, NuvEVDSContainer* container, bool ownsContainer,
                           NuvEVDSListener* listener, int heap);
    ~NuvUIAnimationInstance();
    NuvUIAnimationInstance(const NuvUIAnimationInstance&) = delete;
    NuvUIAnimationInstance& operator=(const NuvUIAnimationInstance&) = delete;

    // The animated node while it lives, else null.
    NuvUINode* GetNode() const { return m_node.Resolve<NuvUINode>(); }
    NuvEVDSContainer* GetContainer() const { return m_container; }
    // The container's name ("" without one).
    const char* GetName() const;
    // The target record of the node, appended when missing.
    Target& FindOrAddTarget(NuvUINode* node);

    NuvEVDSInstance m_evds;
    bool m_finished = false;
    // Stopped while the manager was updating: skipped, and deleted at the
    // end of the update.
    bool m_stopped = false;
    float m_loopTime = -1.0f;
    bool m_reversed = false;
    NuvVector<Target> m_targets;

private:
    NuvUIAnimationElementRef m_node;
    NuvEVDSContainer* m_container;
    bool m_ownsContainer;
};
