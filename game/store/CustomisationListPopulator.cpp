/*
 * Keeps the rows of the store's part list in step with the selected category. Refresh first
 * rebuilds m_items from the customisation manager and the store, then adjusts the number of rows
 * in the list, then writes texts and states into them. Row i shows item i, so the fill steps rely
 * on the two steps before them. Spare rows wait in the storage node, and m_createdNodes remembers
 * the whole set in creation order.
 */
#include "CustomisationListPopulator.h"

#include <algorithm>

#include "AppGameProfile.h"
#include "CustomisationManager.h"
#include "CustomisationResource.h"
#include "GameProfile.h"
#include "NuvAny.h"
#include "NuvTranslationManager.h"
#include "NuvUIImage.h"
#include "NuvUIListBox.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirWindowSystem.h"
#include "RanksResource.h"
#include "StoreFlowNode.h"
#include "StoreListSupport.h"
#include "TranslatedFormat.h"

namespace {

// This category gives an empty item list, which sends all created rows to the storage.
constexpr int kMusicCategory = 5;
// Categories 0 to 4 are the ones measured when deciding how many rows to create.
constexpr int kPartSlots = 5;

GameProfile* Profile() {
    return AppGameProfile();
}

}  // namespace

CustomisationListPopulator& CustomisationListPopulator::Get() {
    // The cast yields null for an object of another class registered under this name, and the
    // local instance is used instead.
    if (auto* registered = dynamic_cast<CustomisationListPopulator*>(FindRegisteredPopulator(kName)))
        return *registered;
    static CustomisationListPopulator unregistered;  // a process without a window system
    return unregistered;
}

QirStoreManager* CustomisationListPopulator::Store() const {
    return m_store ? m_store : QirStoreManager::Get();
}

void CustomisationListPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    // Looked up until a manager is found and then kept; the store is asked for anew on each call
    // unless one was given.
    if (!m_manager) {
        GameProfile* profile = Profile();
        m_manager = profile ? profile->GetCustomisationManager() : nullptr;
    }
    if (!node) return;
    // Has to come first: Populate sizes the list by m_items, and FillNode reads the same items by
    // row.
    BuildItemList();
    Populate(node, userValue);
    FillNode(node, userValue);
}

void CustomisationListPopulator::FillNode(NuvUINode* node, uint32_t userValue) {
    // Value 0 runs both steps, 1 just the second, and anything higher neither.
    if (userValue == 0) FillNodes(node);
    if (userValue <= 1) RefreshItemStates(node);
}

void CustomisationListPopulator::BuildItemList() {
    m_items.clear();
    QirStoreManager* store = Store();
    if (!m_manager || !store || m_manager->GetSelectedCategory() == kMusicCategory) return;
    std::vector<const CustomisationPart*> parts;
    m_manager->GetPartsOfSelectedCategory(parts);
    for (const CustomisationPart* part : parts)
        if (QirStoreProduct* product = store->GetProduct(part->productId))
            m_items.emplace_back(part, product);
    // Stable, so parts with equal sort order keep the manager's order: orders 20, 10, 20 become
    // 10, the first 20, the second 20.
    std::stable_sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
        return a.second->m_categorySortOrder < b.second->m_categorySortOrder;
    });
}

NuvUINode* CustomisationListPopulator::FindStorage(NuvUINode* list) {
    // The storage sits beside the list when the list has no children yet.
    NuvUINode* storage = list->GetFirstChildWithTag(NuvString("NodeStorage"));
    if (!storage && list->GetParent())
        storage = list->GetParent()->GetFirstChildWithTag(NuvString("NodeStorage"));
    return storage;
}

bool CustomisationListPopulator::HoldsCreatedNodes(NuvUINode* list) const {
    // An empty set counts as not held, which lets CreateNodes build the first one.
    if (m_createdNodes.empty() || m_createdFor != list) return false;
    // A window loaded again may put its new list where the old one was; the
    // old nodes went with the old window. Only the nodes that this list and
    // its storage hold now are looked at, never the remembered ones.
    size_t held = 0;
    for (NuvUINode* holder : {list, FindStorage(list)})
        if (holder)
            for (NuvUINode* child : holder->GetChildren())
                if (std::find(m_createdNodes.begin(), m_createdNodes.end(), child) != m_createdNodes.end())
                    ++held;
    // With 9 rows made, 4 in the list and 5 in the storage count as held; if any is missing, the
    // set is not the list's own.
    return held == m_createdNodes.size();
}

void CustomisationListPopulator::DropStoredNodes() {
    // The list's nodes were cleared: those of the old set that still wait in
    // the storage go too, so the storage does not fill up with unused sets.
    if (!m_storageNode) return;
    // Runs backwards so that removing a child does not shift the indices still to be visited.
    for (int i = m_storageNode->GetNumChildren() - 1; i >= 0; --i) {
        NuvUINode* child = m_storageNode->GetChildByIndex(i);
        if (std::find(m_createdNodes.begin(), m_createdNodes.end(), child) == m_createdNodes.end()) continue;
        m_storageNode->RemoveChild(child);
        delete child;
    }
}

void CustomisationListPopulator::CreateNodes(NuvUINode* list) {
    if (!list) return;
    // Made once per list: an empty list whose nodes all wait in the storage
    // (the music category) must not get a second set.
    if (list->GetNumChildren() == 0 && !HoldsCreatedNodes(list)) {
        m_createdFor = list;
        m_storageNode = FindStorage(list);
        // Needs the new storage node but the old m_createdNodes, so it belongs between the
        // assignment above and the clear below.
        DropStoredNodes();
        m_createdNodes.clear();
        size_t largest = 0;
        // The largest category sets the row count: sizes 6, 9, 4, 7 and 5 ask for 9 rows, enough
        // for any of them. Without a manager the count stays 0.
        for (int slot = 0; m_manager && slot < kPartSlots; ++slot) {
            std::vector<const CustomisationPart*> parts;
            m_manager->GetPartsOfCategory(parts, slot);
            largest = std::max(largest, parts.size());
        }
        CloneTemplateRows(GetTextProperty(list, "template_resource"), int(largest), [&](NuvUINode* row, int) {
            list->AddChild(row);
            m_createdNodes.push_back(row);
        });
        // The rows are new children, so the list's own render layer is passed down to them.
        if (QirWindowSystem* windows = QirWindowSystem::Get())
            windows->SetRenderLayerRecursive(list, list->GetRenderLayer());
    }
    // Exactly one shown node per item, the created nodes in creation order;
    // the rest wait in the storage node.
    const int items = int(m_items.size());
    // Read once before rows move, so at most one of the two loops below has work. Both rely on the
    // list holding the first rows of m_createdNodes, in order.
    const int shown = list->GetNumChildren();
    // Growing from 4 rows to 7 items brings back nodes 4, 5 and 6. Each leaves its present parent
    // before it joins the list.
    for (int i = shown; i < items && i < int(m_createdNodes.size()); ++i) {
        NuvUINode* node = m_createdNodes[size_t(i)];
        if (NuvUINode* parent = node->GetParent()) parent->RemoveChild(node);
        list->AddChild(node);
    }
    // Shrinking from 7 rows to 4 items stores nodes 4, 5 and 6, so the list keeps 0 to 3 and its
    // order still matches m_createdNodes.
    for (int i = items; i < shown && i < int(m_createdNodes.size()); ++i) {
        NuvUINode* node = m_createdNodes[size_t(i)];
        if (NuvUINode* parent = node->GetParent()) parent->RemoveChild(node);
        if (m_storageNode) m_storageNode->AddChild(node);
    }
    // Sets the offset back to the start on each call, including a refresh of the states alone.
    if (NuvUIListBox* box = NuvCast<NuvUIListBox>(list)) box->SetSlidingOffset(0.0f);
}

void CustomisationListPopulator::FillNodes(NuvUINode* list) {
    if (!list) return;
    QirStoreManager* store = Store();
    GameProfile* profile = Profile();
    const RanksResource* ranks = profile ? profile->GetRanks() : nullptr;
    // Bounded by both counts, since either the rows or the items may be fewer.
    for (int i = 0; i < list->GetNumChildren() && i < int(m_items.size()); ++i) {
        NuvUINode* child = list->GetChildByIndex(i);
        NuvUINode* content = child->GetFirstChildWithTag(NuvString("MainContent"));
        if (!content) continue;
        const CustomisationPart* part = m_items[size_t(i)].first;
        QirStoreProduct* product = m_items[size_t(i)].second;
        child->SetVisible(true);
        content->SetProperty("index", NuvAny(part->index));
        content->SetProperty("product_id", NuvAny(part->productId));
        SetTaggedText(child, "ItemName", product->m_nameString);
        SetTaggedText(child, "ItemDescription", product->m_descriptionString);
        if (!product->m_imageResourceName.empty()) {
            NuvVector<NuvUINode*> icons;
            child->GetChildrenWithTag(NuvString("ItemIcon"), icons);
            for (NuvUINode* icon : icons)
                if (NuvUIImage* image = NuvCast<NuvUIImage>(icon))
                    image->SetTextureResourceByName(product->m_imageResourceName);
        }
        // m_items may date from an earlier Refresh, so the product is looked up again before price
        // and unlock text are written.
        if (!store || !store->GetProduct(product->m_productId)) continue;
        SetTaggedText(child, "ItemPriceText", QirLocaliseCurrency(product->m_costCurrency));
        const RankDefinition* rank = ranks && !product->m_unlockPrerequisite.empty()
                                         ? ranks->FindRankByUnlock(product->m_unlockPrerequisite)
                                         : nullptr;
        // Stays empty for a product without a matching rank, and writing it then clears the text a
        // reused row had from its last item.
        NuvString criteria;
        if (rank) {
            NuvString format;
            NuvTranslationManager::Translate(format, nullptr, "[ID_CUSTOMISE_ITEM_NAME_LOCKED_TEMPLATE]");
            // The number shown is the rank's id plus 2, so id 3 reads as 5.
            criteria = FormatTranslatedText(format, {rank->id + 2});
        }
        SetTaggedText(child, "ItemUnlockCriteria", criteria);
    }
}

void CustomisationListPopulator::RefreshItemStates(NuvUINode* list) {
    StoreFlowNode* node = GetActiveStoreFlowNode();
    // The states come from the active store flow node; without one the rows keep what they show.
    if (!list || !node) return;
    for (NuvUINode* child : list->GetChildren())
        if (NuvUINode* content = child->GetFirstChildWithTag(NuvString("MainContent")))
            node->UpdateCustomisationItem(content);
}
