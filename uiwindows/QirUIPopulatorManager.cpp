/*
 * Maps names to populators and forwards populate and clear requests to the one a node names in its
 * properties. Both requests go through GetPopulatorForNode and do nothing when it finds none.
 */
#include "QirUIPopulatorManager.h"

#include "NuvAny.h"
#include "NuvUINode.h"
#include "NuvUIPopulator.h"

QirUIPopulatorManager::QirUIPopulatorManager() = default;

QirUIPopulatorManager::~QirUIPopulatorManager() {
    for (auto& entry : m_populators) delete entry.second;
    m_populators.clear();
}

void QirUIPopulatorManager::Register(const NuvString& name, NuvUIPopulator* populator) {
    // Replaces an earlier entry of that name, after which the destructor no longer reaches the old
    // populator.
    m_populators[name] = populator;
}

NuvUIPopulator* QirUIPopulatorManager::FindPopulator(const NuvString& name) const {
    auto it = m_populators.find(name);
    return it == m_populators.end() ? nullptr : it->second;
}

NuvUIPopulator* QirUIPopulatorManager::GetPopulatorForNode(NuvUINode* node) const {
    const NuvAny* property = node ? node->GetProperty("populated_by") : nullptr;
    // A property that is not a string counts as absent.
    const NuvString* name = property ? property->Get<NuvString>() : nullptr;
    if (!name || name->empty()) return nullptr;
    return FindPopulator(*name);
}

NuvUINode* QirUIPopulatorManager::PopulateNode(NuvUINode* node, uint32_t userData) {
    NuvUIPopulator* populator = GetPopulatorForNode(node);
    if (!populator) return nullptr;
    // The populator may defer the work, so a returned node is not necessarily filled yet.
    populator->RequestPopulate(node, userData);
    return node;
}

void QirUIPopulatorManager::ClearNode(NuvUINode* node) {
    if (NuvUIPopulator* populator = GetPopulatorForNode(node)) populator->ClearNode(node);
}
