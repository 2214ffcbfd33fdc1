/*
 * Fills the boost carousel and the active boost slots from the store, profile, unlock flags and
 * rank table. OfferedBoosts builds a sorted list, Populate keeps it in m_entries and fits the
 * number of child nodes to it, and FillNode pairs child i with entry i. Populate therefore has to
 * run before FillNode, as in Refresh. The entries hold raw product pointers, so the list must not
 * outlive the products. ActiveBoostsPopulator keeps no list and reads the profile's slots on each
 * fill.
 */
#include "BoostsPopulator.h"

#include <algorithm>

#include "BoostTable.h"
#include "CommunityServiceManager.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "NuvAny.h"
#include "NuvUIListBox.h"
#include "NuvUINode.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirWindowSystem.h"
#include "RanksResource.h"
#include "ScreenNodes.h"
#include "StoreListSupport.h"
#include "UnlockManager.h"

using namespace screens;

namespace {

constexpr int kTie = 2;

// The first rank row whose unlocks name the id, -1 when none.
int UnlockingRank(const NuvString& unlockId) {
    GameProfile* profile = Profile();
    const RanksResource* ranks = profile ? profile->GetRanks() : nullptr;
    if (!ranks || unlockId.empty()) return -1;
    for (int i = 0; i < ranks->GetCount(); ++i) {
        const RankDefinition* row = ranks->GetRank(i);
        if (!row) continue;
        for (const NuvString& unlock : row->unlocks) {
            // This is the row's id attribute, not its index i; the two agree only if the file
            // numbers its rows 0, 1, 2 and so on.
            if (unlock == unlockId) return row->id;
        }
    }
    return -1;
}

void ShowEach(NuvUINode* root, const char* tag, bool visible) {
    SetTaggedVisible(root, tag, visible);
}

}  // namespace

NuvVector<BoostsPopulator::Entry> BoostsPopulator::OfferedBoosts() {
    NuvVector<Entry> entries;
    QirStoreManager* store = Store();
    if (!store) return entries;
    NuvVector<QirStoreProduct*> products;
    store->GetConsumableProducts(products);
    for (QirStoreProduct* product : products) {
        // The prerequisite is matched with the boost names, so consumables that are not boosts
        // give -1 and drop out.
        const int boost = GetBoostIdByName(product->m_unlockPrerequisite);
        if (boost < 0 || boost == GameProfile::BOOST_RAINBOW_SAVIOUR) continue;
        entries.push_back({product, boost, UnlockingRank(product->m_unlockPrerequisite)});
    }
    // Rank -1 sorts first, so boosts that no rank unlocks lead the list. Pairs of rank and sort
    // order (3, 1), (-1, 9), (3, 0) come out as (-1, 9), (3, 0), (3, 1); equal pairs keep the
    // store's order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.product->m_categorySortOrder < b.product->m_categorySortOrder;
    });
    return entries;
}

void BoostsPopulator::Populate(NuvUINode* node, uint32_t) {
    m_entries = OfferedBoosts();
    if (!node) return;
    const int wanted = int(m_entries.size());
    // Surplus children go from the end, so the others keep their positions. Each is detached
    // before its delete, so that the parent keeps no pointer to it.
    while (node->GetNumChildren() > wanted) {
        NuvUINode* last = node->GetChildByIndex(node->GetNumChildren() - 1);
        node->RemoveChild(last);
        delete last;
    }
    // Existing children are reused and only the shortfall is cloned: with 12 wanted and 9 present,
    // 3 are added.
    const int missing = wanted - node->GetNumChildren();
    if (missing > 0) {
        int count = 0;
        CloneTemplateRows(NuvString(kItemTemplate), missing, [&](NuvUINode* item, int) {
            NuvString name;
            NuvString::Format(name, "item%d", count++);
            item->SetNodeName(name);
            node->AddChild(item);
        });
    }
}

void BoostsPopulator::FillNode(NuvUINode* node, uint32_t) {
    GameProfile* profile = Profile();
    UnlockManager* unlocks = Unlocks();
    if (!node || !profile || !unlocks) return;
    // The service's own answer: without a day's data (offline, a refresh
    // under way or failed) its record reads a tie.
    CommunityServiceManager* community = profile->GetCommunityServices();
    const DailyLevelService* daily = community ? community->GetDailyLevelService() : nullptr;
    const int winner = daily ? daily->GetYesterdaysWinner() : -1;
    for (int i = 0; i < node->GetNumChildren(); ++i) {
        NuvUINode* item = node->GetChildByIndex(i);
        // Without a filled list this hides each child, and so no child is read against a missing
        // entry.
        if (i >= int(m_entries.size())) {
            item->SetVisible(false);
            continue;
        }
        const Entry& entry = m_entries[size_t(i)];
        const QirStoreProduct* product = entry.product;
        // Items are reused, so one that an earlier fill hid or disabled has to be turned on again
        // first.
        item->SetEnabled(true);
        item->SetVisible(true);
        item->SetSelectable(true);
        // After a tie the mega dash is hidden but keeps its place, so later children still match
        // their entries.
        if (entry.boost == GameProfile::BOOST_MEGA_DASH && winner == kTie) {
            item->SetEnabled(false);
            item->SetVisible(false);
            item->SetSelectable(false);
            continue;
        }
        if (NuvUINode* button = Tagged(item, "BoostItemButton"))
            button->SetProperty("boost_id", NuvAny(entry.boost));
        const bool equipped = profile->IsBoostEquipped(entry.boost);
        const bool unlocked = unlocks->IsUnlocked(product->m_unlockPrerequisite);
        const bool selected = profile->GetSelectedBoost() == entry.boost;
        ShowEach(item, "BoostItemStateNew", unlocks->IsNew(product->m_productId));
        ShowEach(item, "BoostItemStateNormal", unlocked);
        // A locked item shows as selected whenever it is the selected boost; an unlocked one must
        // also be equipped. The states can overlap: an unlocked, equipped and selected item shows
        // normal, selected and equipped together.
        ShowEach(item, "BoostItemStateSelected", (unlocked ? equipped : true) && selected);
        ShowEach(item, "BoostItemStateLocked", !unlocked);
        ShowEach(item, "BoostItemStateEquipped", unlocked && equipped);
        if (!unlocked) {
            NuvUINode* rankText = Tagged(item, "BoostItemRank");
            // A boost that no rank unlocks has no number to show.
            if (entry.rank == -1) {
                SetVisible(rankText, false);
            } else if (rankText) {
                rankText->SetVisible(true);
                // Rank ids start at 0 and unlocks are granted on leaving a rank, so the number
                // shown is that of the next rank, counted from 1: id 0 gives 2.
                SetNodeText(rankText, FormatInt("[ID_BOOSTS_LOCKED_RANK_PLACEHOLDER]", entry.rank + 2));
                if (QirWindowSystem* windows = QirWindowSystem::Get())
                    windows->AutosizeTextNodeRecursive(rankText);
            }
        }
        NuvUINode* icon = Tagged(item, "BoostItemIcon");
        SetVisible(icon, unlocked);
        if (unlocked) SetImage(icon, product->m_imageResourceName);
        SetNodeText(Tagged(item, "BoostItemCost"), IntText(product->m_costCurrency));
    }
    // The carousel shows only the cells inside it: its clip is laid again
    // over the items the fill has just shown.
    if (auto* list = NuvCast<NuvUIListBox>(node)) list->Relayout();
}

void BoostsPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    Populate(node, userValue);
    FillNode(node, userValue);
    // Reported last, when the items are already in place and filled.
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnWindowContentChanged();
}

void ActiveBoostsPopulator::FillNode(NuvUINode* node, uint32_t) {
    GameProfile* profile = Profile();
    if (!node || !profile) return;
    for (int slot = 0; slot < GameProfile::kBoostSlots; ++slot) {
        NuvString tag;
        NuvString::Format(tag, "ActiveBoost%d", slot);
        NuvUINode* panel = Tagged(node, tag.c_str());
        // A layout may have fewer panels than there are slots.
        if (!panel) continue;
        const int boost = profile->GetBoostSlot(slot);
        // Written for an empty slot too, so the panel does not keep the boost of an earlier fill.
        panel->SetProperty("boost", NuvAny(IntText(boost)));
        NuvUINode* icon = Tagged(panel, "ActiveBoostIcon");
        NuvUINode* active = Tagged(panel, "ActiveBoostActive");
        SetVisible(icon, boost != -1);
        SetVisible(active, boost != -1);
        // GetBoostDefinition does not check its range, so empty slots and unknown ids must stop
        // here.
        if (boost < 0 || boost >= GetBoostCount()) continue;
        const QirStoreProduct* product =
            Store() ? Store()->GetProduct(NuvString(GetBoostDefinition(boost).name)) : nullptr;
        if (product) SetImage(icon, product->m_imageResourceName);
    }
    // Looked up from the current root rather than from node, so the total may sit elsewhere in the
    // window.
    SetNodeText(Tagged(CurrentRoot(), "ActiveBoostsTotalCost"), IntText(profile->GetEquippedBoostsCost()));
}
