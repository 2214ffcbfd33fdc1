#pragma once
// Fills the store's list of unicorn parts ("customisation_list_populator")
// for the selected slot: one item per part that the store sells, sorted by
// the product's sort order. Item nodes are made once (as many as the largest
// slot has parts) and moved between the list and a hidden storage node, so
// switching slots creates nothing.
//
// User value of the hook and refresh: 0 fills the items and their states,
// 1 refreshes only the states (locked, equipped, bought, new, affordable),
// which the store's flow node sets.

#include <utility>
#include <vector>

#include "NuvUIPopulator.h"

class CustomisationManager;
class NuvUINode;
class QirStoreManager;
class QirStoreProduct;
struct CustomisationPart;

class CustomisationListPopulator : public NuvUIPopulator {
public:
    // Both borrowed; null: taken from the application on first use.
    explicit CustomisationListPopulator(CustomisationManager* manager = nullptr,
                                        QirStoreManager* store = nullptr)
        : m_manager(manager), m_store(store) {}

    static constexpr const char* kName = "customisation_list_populator";

    // The instance registered with the window system's populator manager,
    // which owns it; a process without one gets an instance of its own.
    static CustomisationListPopulator& Get();

    void FillNode(NuvUINode* node, uint32_t userValue) override;
    void Populate(NuvUINode* node, uint32_t /*userValue*/) override { CreateNodes(node); }
    void Refresh(NuvUINode* node, uint32_t userValue) override;
    bool IsAttached(NuvUINode*) override { return false; }

    void BuildItemList();
    void CreateNodes(NuvUINode* list);
    void FillNodes(NuvUINode* list);
    void RefreshItemStates(NuvUINode* list);

    const std::vector<std::pair<const CustomisationPart*, QirStoreProduct*>>& GetItems() const {
        return m_items;
    }
    NuvUINode* GetStorageNode() const { return m_storageNode; }
    const std::vector<NuvUINode*>& GetCreatedNodes() const { return m_createdNodes; }

private:
    QirStoreManager* Store() const;
    static NuvUINode* FindStorage(NuvUINode* list);
    // Whether this list and its storage hold every node made for it (false
    // for the list of a window that was loaded again).
    bool HoldsCreatedNodes(NuvUINode* list) const;
    // Deletes the storage's nodes of the remembered set.
    void DropStoredNodes();

    CustomisationManager* m_manager;
    QirStoreManager* m_store;
    std::vector<std::pair<const CustomisationPart*, QirStoreProduct*>> m_items;
    NuvUINode* m_storageNode = nullptr;
    std::vector<NuvUINode*> m_createdNodes;
    NuvUINode* m_createdFor = nullptr;  // the list the created nodes belong to
};
