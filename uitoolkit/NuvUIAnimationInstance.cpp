/*
 * Ties the playback of one container to its node and to the bindings it drives, grouped in one
 * target per node, and frees what it owns when destroyed.
 */
#include "NuvUIAnimationInstance.h"

#include "INuvUIAnimationPropertyBinding.h"
#include "NuvEVDSContainer.h"
#include "NuvUINode.h"

NuvUIAnimationInstance::NuvUIAnimationInstance(NuvUINode* node, NuvEVDSContainer* container,
                                               bool ownsContainer, NuvEVDSListener* listener, int heap)
    : m_evds(container, listener),
      m_targets(heap),
      m_node(NuvUIAnimationElementRef::Of(node)),
      m_container(container),
      m_ownsContainer(ownsContainer) {}

NuvUIAnimationInstance::~NuvUIAnimationInstance() {
    // Target holds raw pointers and has no destructor, so clearing the list alone would leak the
    // bindings.
    for (Target& target : m_targets)
        for (INuvUIAnimationPropertyBinding* binding : target.m_bindings) delete binding;
    m_targets.clear();
    if (m_ownsContainer) delete m_container;
    m_container = nullptr;
}

const char* NuvUIAnimationInstance::GetName() const {
    return m_container ? m_container->GetName() : "";
}

NuvUIAnimationInstance::Target& NuvUIAnimationInstance::FindOrAddTarget(NuvUINode* node) {
    // A target whose node has died resolves to null and so cannot match a live node.
    for (Target& target : m_targets)
        if (target.m_node.Resolve<NuvUINode>() == node) return target;
    Target target;
    target.m_node = NuvUIAnimationElementRef::Of(node);
    m_targets.push_back(std::move(target));
    // The reference points into m_targets: use it before the next call, which may append and move
    // the elements.
    return m_targets.back();
}
