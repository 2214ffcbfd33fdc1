/*
 * Fills the rank widgets from the profile, the rank table and the unlock table. The rank-up popup
 * turns the unlock ids of two neighbouring rank rows into table entries, and FillUnlockItem
 * dresses each gained one with the colour, texts and image that the GetUnlock functions choose by
 * type. For boosts and customisation parts those functions read the store product tied to the
 * unlock. Both the rank-up populator and ShowRankUpRewardPopup expect the profile's rank to have
 * been raised already, since they take the row below it as the one just completed.
 */
#include "RankBoxPopulator.h"

#include <cstring>

#include "CustomisationManager.h"
#include "GameProfile.h"
#include "NuvAny.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirLocaliseCurrency.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirUILuaLibrary.h"
#include "QirWindowSystem.h"
#include "RanksResource.h"
#include "ScreenNodes.h"
#include "StatusBarPopulator.h"
#include "QirViralityManager.h"
#include "StoreListSupport.h"
#include "UnlockManager.h"
#include "UnlockableResource.h"

using namespace screens;

namespace {

constexpr int kSoundRankAchievement = 21;  // "rank_achievement_pop_up"

// Null without a profile or rank table, and for a rank outside 0 to count - 1. Callers lean on
// this: at rank 0 they ask for row -1 and get null instead of a bad read.
const RankDefinition* RankRow(int rank) {
    GameProfile* profile = Profile();
    const RanksResource* ranks = profile ? profile->GetRanks() : nullptr;
    return ranks && rank >= 0 && rank < ranks->GetCount() ? ranks->GetRank(rank) : nullptr;
}

const UnlockableDefinition* Unlockable(const NuvString& id) {
    UnlockManager* unlocks = Unlocks();
    UnlockableResource* resource = unlocks ? unlocks->GetResource() : nullptr;
    return resource ? resource->FindEntry(id) : nullptr;
}

// Finds the product whose prerequisite is this unlock's id. Callers have to test for null.
const QirStoreProduct* ProductFor(const UnlockableDefinition& unlock) {
    return Store() ? Store()->FindProductByUnlockPrerequisite(unlock.unlockId) : nullptr;
}

// The unlockables table names its texts by id without brackets ("ID_X"):
// as a text key "[ID_X]" (keys and empty texts stay as they are).
NuvString UnlockText(const NuvString& id) {
    if (id.empty() || id.c_str()[0] == '[') return id;
    NuvString key;
    NuvString::Format(key, "[%s]", id.c_str());
    return key;
}

// Icon and button visibility are written in both directions, so an item filled earlier for another
// unlock doesn't keep its old icon or buttons on show.
void FillUnlockItem(NuvUINode* item, const UnlockableDefinition& u) {
    const NuvColour colour = GetUnlockColour(u);
    if (NuvUINode* type = Tagged(item, "item_type_text")) {
        NuvString text;
        // Title and name are translated separately and joined by a space. A name that already
        // starts with a bracket passes through UnlockText unchanged.
        NuvString::Format(text, "%s %s", Translate(UnlockText(u.unlockStringTitle).c_str()).c_str(),
                          Translate(UnlockText(GetUnlockName(u)).c_str()).c_str());
        SetNodeText(type, text);
        type->SetColour(colour);
    }
    SetNodeText(Tagged(item, "item_name_text"), GetUnlockDescription(u));
    if (NuvUINode* icon = Tagged(item, "item_icon")) {
        const NuvString image = GetUnlockImage(u);
        icon->SetVisible(!image.empty());
        if (!image.empty()) SetImage(icon, image);
    }
    if (NuvUINode* background = Tagged(item, "item_background")) background->SetColour(colour);
    NuvUINode* buttons = Tagged(item, "Buttons");
    if (!buttons) return;
    // Everything in the group is hidden first, then at most one button is shown again. Types other
    // than customisation leave here with the whole group hidden.
    buttons->SetVisible(false);
    HideChildren(buttons);
    if (u.type != "CustomisationUnlock") return;
    buttons->SetVisible(true);
    const QirStoreProduct* product = ProductFor(u);
    if (!product) return;
    buttons->SetProperty("product_id", NuvAny(product->m_productId));
    // Store() needs no second test: ProductFor gives a product only when the store exists.
    if (Store()->IsProductOwned(product->m_productId)) {
        GameProfile* profile = Profile();
        CustomisationManager* parts = profile ? profile->GetCustomisationManager() : nullptr;
        // Without a profile or its customisation manager an owned part counts as not worn and
        // offers EquipButton.
        const bool worn = parts && parts->IsPartEquipped(product->m_productId);
        SetVisible(Tagged(buttons, worn ? "EquippedButton" : "EquipButton"), true);
    } else if (NuvUINode* buy = Tagged(buttons, "BuyButton")) {
        buy->SetVisible(true);
        SetNodeText(Tagged(buy, "ItemPriceText"), QirLocaliseCurrency(product->m_costCurrency));
    }
}

}  // namespace

// One colour for each of the two product types and a third for every other type, unknown ones
// included. FillUnlockItem uses it for the type text and the background alike.
NuvColour GetUnlockColour(const UnlockableDefinition& unlock) {
    if (unlock.type == "Boost") return {0.69f, 0.93f, 0.34f, 1.0f};
    if (unlock.type == "CustomisationUnlock") return {0.89f, 0.03f, 0.92f, 1.0f};
    return {0.93f, 0.46f, 0.27f, 1.0f};
}

// The result may be a bracketed key or a bare id: a boost's product name goes through TextKey, a
// customisation part's is returned as stored, and other types give the table's unlockString.
// Callers here therefore pass it through UnlockText. A missing product gives an empty name.
NuvString GetUnlockName(const UnlockableDefinition& unlock) {
    if (unlock.type == "Boost" || unlock.type == "CustomisationUnlock") {
        const QirStoreProduct* product = ProductFor(unlock);
        if (!product) return NuvString();
        return unlock.type == "Boost" ? TextKey(product->m_nameString) : product->m_nameString;
    }
    return unlock.unlockString;
}

// Product types split as in GetUnlockName. The rest get a fixed blurb by exact unlock id, and an
// id not in the list gives an empty text, so a new feature unlock needs its own row here.
NuvString GetUnlockDescription(const UnlockableDefinition& unlock) {
    if (unlock.type == "Boost" || unlock.type == "CustomisationUnlock") {
        const QirStoreProduct* product = ProductFor(unlock);
        if (!product) return NuvString();
        return unlock.type == "Boost" ? TextKey(product->m_descriptionString) : product->m_descriptionString;
    }
    static const struct {
        const char* id;
        const char* text;
    } kBlurbs[] = {
        {"store", "[ID_RANKUP_STORE_BLURB]"},
        {"boosts", "[ID_RANKUP_BOOSTS_BLURB]"},
        {"community", "[ID_RANKUP_COMMUNITY_BLURB]"},
        {"community_goals", "[ID_RANKUP_COMMUNITYGOALS_BLURB]"},
        {"team_selection", "[ID_RANKUP_TEAMSELECTION_BLURB]"},
        {"iceworld", "[ID_RANKUP_ICEWORLD_BLURB]"},
        {"lavaworld", "[ID_RANKUP_LAVAWORLD_BLURB]"},
        {"fourthwish", "[ID_RANKUP_FOURTHWISH_BLURB]"},
    };
    for (const auto& blurb : kBlurbs) {
        if (unlock.unlockId == blurb.id) return NuvString(blurb.text);
    }
    return NuvString();
}

// An empty result makes FillUnlockItem hide the icon.
NuvString GetUnlockImage(const UnlockableDefinition& unlock) {
    if (unlock.type == "Boost" || unlock.type == "CustomisationUnlock") {
        const QirStoreProduct* product = ProductFor(unlock);
        return product ? product->m_imageResourceName : NuvString();
    }
    return unlock.imageResourceName;
}

void RankBoxPopulator::FillNode(NuvUINode* node, uint32_t) {
    GameProfile* profile = Profile();
    if (!node || !profile) return;
    SetNodeText(Tagged(node, "rank_current"), FormatText("[ID_RESULTS_LEVELTXT]", profile->GetRankTitle()));
    if (profile->IsMaxRank()) {
        NuvUINode* stars = Tagged(node, "StarsNode");
        NuvUINode* max = Tagged(node, "MaxRank");
        // The swap needs both nodes; a layout without "MaxRank" keeps its stars node as it is
        // instead of ending up with neither.
        if (stars && max) {
            stars->SetVisible(false);
            max->SetVisible(true);
        }
        return;
    }
    const int have = profile->GetStars();
    const int need = profile->GetStarRequirement();
    // The anchor drops by 1/18 for each further star needed: 1.0 for one star, about 0.83 for
    // four, 0.5 for ten.
    const float anchorX = 1.0f - float(need - 1) * 0.5f / 9.0f;
    // Both rows take the same anchor so that the bursts shift together with the stars.
    for (const char* tag : {"Stars", "StarBursts"}) {
        if (NuvUINode* row = Tagged(node, tag)) {
            NuvVector3 anchor = row->GetAnchor();
            anchor.x = anchorX;
            row->SetAnchor(anchor);
        }
    }
    NuvUINode* stars = Tagged(node, "Stars");
    if (!stars) return;
    // With need = 5 and have = 3, children 0 to 2 show "star_full", 3 and 4 show "star_empty", and
    // the rest are hidden. The layout's child count caps how many stars can appear.
    for (int i = 0; i < stars->GetNumChildren(); ++i) {
        NuvUINode* star = stars->GetChildByIndex(i);
        star->SetVisible(i < need);
        if (i >= need) continue;
        SetVisible(star->GetChildByContext(NuvString("star_full")), have >= i + 1);
        SetVisible(star->GetChildByContext(NuvString("star_empty")), have < i + 1);
    }
}

void RankUpPopulator::FillNode(NuvUINode* node, uint32_t) {
    GameProfile* profile = Profile();
    if (!node || !profile) return;
    // After a step from rank 4 to rank 5, row 4 holds the unlocks just gained and row 5 the ones
    // to come. Either row may be null, which hides its items.
    const RankDefinition* previous = RankRow(profile->GetRank() - 1);
    const RankDefinition* next = RankRow(profile->GetRank());
    // Tags count from 1 and the array from 0, so k = 0 fills "unlock_1" and "next_unlock_1" from
    // unlocks[0].
    for (int k = 0; k < 2; ++k) {
        NuvString tag;
        NuvString::Format(tag, "unlock_%d", k + 1);
        if (NuvUINode* item = Tagged(node, tag.c_str())) {
            const UnlockableDefinition* u = previous ? Unlockable(previous->unlocks[k]) : nullptr;
            item->SetVisible(u != nullptr);
            if (u) FillUnlockItem(item, *u);
        }
        NuvString::Format(tag, "next_unlock_%d", k + 1);
        if (NuvUINode* item = Tagged(node, tag.c_str())) {
            const UnlockableDefinition* u = next ? Unlockable(next->unlocks[k]) : nullptr;
            item->SetVisible(u != nullptr);
            // Skips just the two texts below, as this block ends the loop body; a step added after
            // it would be skipped as well.
            if (!u) continue;
            SetNodeText(Tagged(item, "item_type_text"), UnlockText(u->unlockStringTitle));
            SetNodeText(Tagged(item, "item_name_text"), UnlockText(GetUnlockName(*u)));
        }
    }
    // Long names shrink into their items.
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->AutosizeTextNodeRecursive(node);
}

void RankUpPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    if (node) FillNode(node, userValue);
}

void RankUpInfoPopulator::FillNode(NuvUINode* node, uint32_t) {
    UnlockManager* unlocks = Unlocks();
    if (!node || !unlocks) return;
    NuvVector<NuvUINode*> nodes;
    node->GetChildrenWithTag(NuvString("unlock_node"), nodes);
    // Each tagged node is named after the unlock it presents, so the one matching the last unlock
    // shows. With no match they are all hidden.
    for (NuvUINode* each : nodes) each->SetVisible(each->GetNodeName() == unlocks->GetLastUnlock());
}

void ShowRankUpRewardPopup() {
    GameProfile* profile = Profile();
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (!profile || !windows) return;
    const int rank = profile->GetRank();
    const RankDefinition* previous = RankRow(rank - 1);
    // Pushed ahead of "PopupRankUp", so the reward takes its place in the queue before the unlock
    // list.
    windows->GetForegroundWindowQueue()->Push("popup_reward");
    NuvUINode* popup = FindUINode("RootForegroundMenuWindow/popup_reward");
    CopyStatusBar(Tagged(CurrentRoot(), "StatusBar"), Tagged(popup, "StatusBar"));
    // Ranks are stored from 0 and shown from 1: a stored rank of 5 reads as 6, while the coins
    // below come from row 4.
    SetNodeText(Tagged(popup, "RankText"), FormatInt("[ID_POPUP_RANK_UP_AUTOMATIC_HEADER]", rank + 1));
    SetNodeText(
        Tagged(popup, "CoinText"),
        FormatText("[ID_POPUP_RANK_UP_COIN_REWARD]", QirLocaliseCurrency(previous ? previous->currency : 0)));
    bool unlocks = false;
    // A missing row leaves this false. All four ids count here, although RankUpPopulator has items
    // for only the first two.
    for (int k = 0; previous && k < 4; ++k) unlocks = unlocks || !previous->unlocks[k].empty();
    if (unlocks) {
        windows->GetForegroundWindowQueue()->Push("PopupRankUp");
    } else if (QirApplication* app = QirApplication::Get(); app && app->m_virality) {
        app->m_virality->ShowPopup();  // its contextual share popup, when one is pending
    }
    // A window already in front stays there and the queued ones wait; otherwise the queue is moved
    // on.
    if (!windows->GetForegroundWindow()) windows->SetForegroundWindow(nullptr, 1);
    PlaySoundId(kSoundRankAchievement);
}
