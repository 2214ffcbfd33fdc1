/*
 * Runs the player's dealings with boosts: touching one in the grid or in a slot, buying one from a
 * store list, and paying for the equipped set around the start of a game. The shared state lives
 * in GameProfile: the boost slots, the running boost cost that can still be refunded, and the
 * charged flag. ChargeBoostsForNewGame resets the flag, GABoostsChargeForActiveBoosts pays when
 * the boosts screen opens, and ChargeBoostsBeforePlay pays if that has not happened and clears the
 * running cost. Touches inside the screen pay or refund on the spot, after which
 * RefreshBoostScreen rebuilds the lists and the status bar.
 */
#include "BoostsScriptFunctions.h"

#include "BoostTable.h"
#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "NuvAny.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUINode.h"
#include "QirPlatformNotice.h"
#include "QirReachabilityObserver.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirWindowSystem.h"
#include "RanksResource.h"
#include "ScreenNodes.h"
#include "StoreListSupport.h"
#include "TranslatedFormat.h"
#include "UnlockManager.h"

using namespace screens;

namespace {

constexpr int kSoundSelect = 2;    // "boost_select"
constexpr int kSoundDeselect = 3;  // "boost_deselect"
constexpr int kSoundError = 19;    // "boost_panel_error"
constexpr int kDefaultBoost = GameProfile::BOOST_VACUUM;

// Null stands for an id outside the table (-1, an empty slot, included), for a missing store and
// for a boost the store has no product for. Callers test the result before they use it.
QirStoreProduct* BoostProduct(int boost) {
    if (boost < 0 || boost >= GetBoostCount() || !Store()) return nullptr;
    return Store()->GetProduct(NuvString(GetBoostDefinition(boost).name));
}

// Without an unlock manager a product counts as locked. The product is dereferenced unchecked, so
// it must not be null.
bool IsUnlocked(const QirStoreProduct* product) {
    return Unlocks() && Unlocks()->IsUnlocked(product->m_unlockPrerequisite);
}

// Blocked while locked, without a profile, with no team chosen (-1 or TEAM_NONE), or when the
// player's own team won yesterday: team 0 with winner 0 is blocked, team 0 with winner 1 is not.
bool IsMegaDashBlocked(const QirStoreProduct* product) {
    GameProfile* profile = Profile();
    if (!IsUnlocked(product) || !profile) return true;
    const int team = profile->GetTeam();
    return team == -1 || team == GameProfile::TEAM_NONE || profile->GetYesterdaysWinner() == team;
}

// teamCheck false: the default description, which names no team.
NuvString MegaDashDescription(const QirStoreProduct* product, bool teamCheck) {
    if (!IsUnlocked(product)) return TextKey(product->m_descriptionString);
    GameProfile* profile = Profile();
    // A negative winner means that no result is known, and it is answered like being offline. This
    // test has to stay ahead of the next one, which uses the profile without checking it.
    if (!QirIsNetworkReachable() || !profile || profile->GetYesterdaysWinner() < 0)
        return NuvString("[ID_CONSUMABLE_MEGA_DASH_OFFLINE]");
    // A lock and a missing profile are ruled out by now, so blocked here means no team or
    // yesterday's winning team. TEAM_RAINBOW gets the INFERNO text, and any other value, no team
    // included, gets the RAINBOW one.
    if (teamCheck && IsMegaDashBlocked(product))
        return NuvString(profile->GetTeam() != GameProfile::TEAM_RAINBOW
                             ? "[ID_CONSUMABLE_MEGA_DASH_DESCRIPTION_RAINBOW]"
                             : "[ID_CONSUMABLE_MEGA_DASH_DESCRIPTION_INFERNO]");
    return NuvString("[ID_CONSUMABLE_MEGA_DASH_DESCRIPTION]");
}

// Fills the name and description nodes found by tag under the current root and makes them visible;
// a root without one of them just skips it. Mega Dash is the one boost whose description depends
// on the network, the team and yesterday's winner.
void ShowSelected(int boost, const QirStoreProduct* product, bool teamCheck) {
    NuvUINode* root = CurrentRoot();
    const NuvString description = boost == GameProfile::BOOST_MEGA_DASH
                                      ? MegaDashDescription(product, teamCheck)
                                      : TextKey(product->m_descriptionString);
    for (auto [tag, text] : {std::pair{"SelectedBoostName", TextKey(product->m_nameString)},
                             std::pair{"SelectedBoostDescription", description}}) {
        NuvUINode* node = Tagged(root, tag);
        if (!node) continue;
        SetNodeText(node, text);
        node->SetVisible(true);
    }
}

void ShowBuyCoins() {
    if (QirWindowSystem* windows = QirWindowSystem::Get())
        windows->SetForegroundWindowByName("RootForegroundMenuWindow/PopupBuyCoinsBoosts", 1);
}

void RefreshBoostScreen() {
    NuvUINode* root = CurrentRoot();
    RefreshPopulated(Tagged(root, "ActiveBoostsList"));
    RefreshPopulated(Tagged(root, "BoostsCarousel"));
    GAUpdateStatusBar();
}

// Undoes what EquipForCoins did: the coins go back, the cost leaves the running total, so that a
// later RefundBoostCost does not return it again, and the slot is emptied. The slot is looked up
// by boost, so the boost must still be equipped on entry.
void Unequip(GameProfile* profile, int boost, const QirStoreProduct* product) {
    profile->RefundProductCost(product->m_productId);
    profile->RemoveBoostCost(product->m_productId);
    profile->ClearBoostSlot(profile->FindBoostSlot(boost));
    PlaySoundId(kSoundDeselect);
}

// Slot 1 is looked up as "ActiveBoost1". The node that moves is "boost_equip" below it, a tag
// shared by the slots, so the search has to start at the slot's own node. Stopping first lets a
// repeated touch start the animation afresh.
void PlayOnSlot(int slot, const char* animation) {
    NuvString tag;
    NuvString::Format(tag, "ActiveBoost%d", slot);
    NuvUINode* equip = Tagged(Tagged(CurrentRoot(), tag.c_str()), "boost_equip");
    StopMenuAnimations(equip);
    RunMenuAnimation(equip, animation, true);
}

// Pays the boost's coin cost and puts it in a free slot; not enough coins
// opens the buy-coins popup. False (after the error feedback) when the boost
// cannot go with those equipped.
bool EquipForCoins(GameProfile* profile, int boost, const QirStoreProduct* product) {
    if (!profile->IsBoostCompatible(boost)) {
        if (NuvUINode* popup = Tagged(CurrentRoot(), "popup_boost_unequippable")) {
            SetNodeText(Tagged(popup, "description"), profile->GetBoostDescription(boost));
            StopMenuAnimations(popup);
            RunMenuAnimation(popup, "popup_boost_unequippable", true);
        }
        PlaySoundId(kSoundError);
        return false;
    }
    // Spending and AddBoostCost belong together: the second records the amount that
    // RefundBoostCost or Unequip may give back. The free slot is used without a check, so callers
    // make sure beforehand that one is left.
    if (profile->CanAfford(product->m_costCurrency)) {
        profile->SpendProductCost(product->m_productId);
        profile->AddBoostCost(product->m_productId);
        const int slot = profile->FindFreeBoostSlot();
        profile->SetBoostSlot(slot, boost);
        PlayOnSlot(slot, "boost_equip_anim");
        PlaySoundId(kSoundSelect);
    } else {
        ShowBuyCoins();
    }
    // True also covers the case where the coins fell short and the popup opened; it says that the
    // boost was compatible, not that it is now equipped.
    return true;
}

}  // namespace

void GABoostsOnClickBoost(NuvObject* object) {
    NuvUINode* item = NuvCast<NuvUINode>(object);
    // A node without "boost_id", or with one that is not an int, leaves id null and thereby
    // product null, so the touch is dropped before anything changes.
    const NuvAny* property = item ? item->GetProperty("boost_id") : nullptr;
    const int* id = property ? property->Get<int>() : nullptr;
    GameProfile* profile = Profile();
    const QirStoreProduct* product = id ? BoostProduct(*id) : nullptr;
    if (!product || !profile) return;
    const int boost = *id;
    profile->SetSelectedBoost(boost);
    const bool equipped = profile->IsBoostEquipped(boost);
    const bool unlocked = IsUnlocked(product);
    ShowSelected(boost, product, true);
    if (Unlocks() && Unlocks()->IsNew(product->m_productId)) Unlocks()->SetNew(product->m_productId, false);

    // A touch on an equipped boost takes it off, even if it is locked. A locked one that is not
    // equipped has just had its description shown and nothing is paid.
    if (!unlocked || equipped) {
        if (equipped) Unequip(profile, boost, product);
    } else if (profile->GetEquippedBoostCount() <= 2) {
        // An incompatible boost leaves here without the refresh, as neither the slots nor the
        // coins have changed.
        if (!EquipForCoins(profile, boost, product)) return;
    } else if (!(boost == GameProfile::BOOST_MEGA_DASH && IsMegaDashBlocked(product))) {
        NuvUINode* root = CurrentRoot();
        // The slots-full feedback needs the nodes of all slots: if one is not found, neither
        // animation nor sound is played. A blocked Mega Dash gets no such feedback either and goes
        // straight to the refresh.
        bool all = true;
        for (int slot = 0; slot < GameProfile::kBoostSlots; ++slot) {
            NuvString tag;
            NuvString::Format(tag, "ActiveBoost%d", slot);
            all = all && Tagged(Tagged(root, tag.c_str()), "boost_equip");
        }
        if (all) {
            for (int slot = 0; slot < GameProfile::kBoostSlots; ++slot) PlayOnSlot(slot, "boost_slots_full");
            PlaySoundId(kSoundError);
        }
    }
    RefreshBoostScreen();
}

namespace {

// Why a boost cannot be bought from a store list now, as the player reads it
// (empty when it can): still locked (with the rank that opens it), equipped
// already, every slot taken, or not usable with what is equipped.
NuvString StoreBuyRefusal(const GameProfile& profile, int boost, const QirStoreProduct& product) {
    // The checks run in order and the first that applies gives the text, so a locked boost is
    // reported as locked even when the slots are full as well.
    if (!IsUnlocked(&product)) {
        const RanksResource* ranks = profile.GetRanks();
        const RankDefinition* rank = ranks ? ranks->FindRankByUnlock(product.m_unlockPrerequisite) : nullptr;
        if (!rank) return TranslatedText("[ID_UI_LOCKED]");
        // The number shown is the rank's id plus 2: a rank with id 3 is printed as 5.
        return FormatTranslatedText(TranslatedText("[ID_CUSTOMISE_ITEM_NAME_LOCKED_TEMPLATE]"),
                                    {rank->id + 2});
    }
    if (profile.IsBoostEquipped(boost)) return TranslatedText("[ID_STORE_BOOST_EQUIPPED_ALREADY]");
    if (profile.GetEquippedBoostCount() >= GameProfile::kBoostSlots)
        return TranslatedText("[ID_STORE_BOOST_SLOTS_FULL]");
    if (!profile.IsBoostCompatible(boost)) return profile.GetBoostDescription(boost);
    return NuvString();
}

}  // namespace

bool BuyBoostForCoins(const NuvString& productId) {
    const int boost = GetBoostIdByName(productId);
    GameProfile* profile = Profile();
    const QirStoreProduct* product = boost >= 0 ? BoostProduct(boost) : nullptr;
    if (!product || !profile) return false;
    const NuvString refusal = StoreBuyRefusal(*profile, boost, *product);
    if (!refusal.empty()) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Boosts: %s not bought, %s", productId.c_str(),
               refusal.c_str());
        PlaySoundId(kSoundError);
        QirPlatformNotice::Get().Post(refusal);
        // A refusal still returns true: the product was a boost and the player has been told why,
        // so the caller has nothing further to do with it.
        return true;
    }
    // The result can be ignored, because StoreBuyRefusal has already established that the boost is
    // compatible and a slot is free. Too few coins end in the popup, with nothing spent.
    EquipForCoins(profile, boost, product);
    profile->Save();
    GAUpdateStatusBar();
    return true;
}

void GABoostsOnClickActiveBoostSlot(int slot) {
    GameProfile* profile = Profile();
    if (profile && slot >= 0 && slot < GameProfile::kBoostSlots) {
        const int boost = profile->GetBoostSlot(slot);
        // A boost without a store product is left as it is, as everywhere here.
        if (const QirStoreProduct* product = boost != -1 ? BoostProduct(boost) : nullptr)
            Unequip(profile, boost, product);
    }
    RefreshBoostScreen();
}

namespace {

// Pays every equipped boost again (a boost no longer available is dropped
// free, one the coins do not cover is dropped) and marks the game's boosts
// paid. False when a boost went unpaid; the buy-coins popup is then shown.
bool ChargeEquippedBoosts(GameProfile* profile) {
    // Slots are paid in order, so the earlier ones win when coins are short. With 500 coins and
    // two boosts at 300 each, the first is paid, the second finds 200 left and is dropped, and the
    // result is false.
    bool unpaid = false;
    int charged = 0;
    for (int slot = 0; slot < GameProfile::kBoostSlots; ++slot) {
        const int boost = profile->GetBoostSlot(slot);
        const QirStoreProduct* product = boost != -1 ? BoostProduct(boost) : nullptr;
        if (!product) continue;
        if (!profile->IsBoostAvailable(boost)) {
            profile->ClearBoostSlot(slot);
        } else if (profile->CanAfford(product->m_costCurrency)) {
            profile->SpendProductCost(product->m_productId);
            profile->AddBoostCost(product->m_productId);
            charged += product->m_costCurrency;
        } else {
            NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Boosts: %s dropped, %d coins do not pay its %d",
                   product->m_productId.c_str(), profile->GetCurrency(), product->m_costCurrency);
            profile->ClearBoostSlot(slot);
            unpaid = true;
        }
    }
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Boosts: %d coins charged for the game, %d left", charged,
           profile->GetCurrency());
    // The flag is set even after a drop: what remains in the slots has been paid for, and a second
    // entry to the screen must not charge it again.
    profile->SetBoostsCharged(true);
    profile->Save();
    GAUpdateStatusBar();
    if (unpaid) ShowBuyCoins();
    return !unpaid;
}

}  // namespace

// Entering the boosts screen: the game's boosts are paid once, however often
// the screen is entered.
void GABoostsChargeForActiveBoosts() {
    GameProfile* profile = Profile();
    if (!profile) return;
    if (profile->AreBoostsCharged())
        GAUpdateStatusBar();
    else
        ChargeEquippedBoosts(profile);
}

bool ChargeBoostsForNewGame(GameProfile* profile, bool boostsScreenFollows) {
    if (!profile) return true;
    // A start refused leaves the game in hand (a restart from the pause menu)
    // as paid as it was.
    const bool wasCharged = profile->AreBoostsCharged();
    profile->SetBoostsCharged(false);
    // With the boosts screen to follow, the flag stays false, which is what makes
    // GABoostsChargeForActiveBoosts charge on entry. Otherwise the charge happens here, and a
    // failure gives back the part already paid.
    if (boostsScreenFollows || ChargeEquippedBoosts(profile)) return true;
    profile->RefundBoostCost();
    profile->SetBoostsCharged(wasCharged);
    GAUpdateStatusBar();
    return false;
}

// The flag keeps boosts paid on the screen from being charged twice. Clearing the running cost
// comes last because charging adds to it; a later RefundBoostCost then finds nothing from this
// game.
void ChargeBoostsBeforePlay(GameProfile* profile) {
    if (!profile) return;
    if (!profile->AreBoostsCharged()) ChargeEquippedBoosts(profile);
    profile->ClearBoostCost();
}

void GABoostsClearSelection() {
    if (GameProfile* profile = Profile()) profile->SetSelectedBoost(-1);
}

// Returns the text of the product's name, or an empty string when the id has no product.
NuvString GAGetBoostDescription(int boost) {
    const QirStoreProduct* product = BoostProduct(boost);
    return product ? TextKey(product->m_nameString) : NuvString();
}

void GABoostSetDefaultDescription() {
    GameProfile* profile = Profile();
    if (!profile) return;
    // The first filled slot decides: with slots holding -1, 4 and 2, boost 4 is shown.
    int boost = -1;
    for (int slot = 0; slot < GameProfile::kBoostSlots; ++slot) {
        if (profile->GetBoostSlot(slot) != -1) {
            boost = profile->GetBoostSlot(slot);
            break;
        }
    }
    // With none equipped, the vacuum; until its rank comes, the first boost
    // the player holds, so that the screen never opens on one it cannot take.
    if (boost == -1) {
        const QirStoreProduct* vacuum = BoostProduct(kDefaultBoost);
        boost = vacuum && IsUnlocked(vacuum) ? kDefaultBoost : -1;
        for (int each = 0; boost == -1 && each < GetBoostCount(); ++each)
            if (const QirStoreProduct* product = BoostProduct(each); product && IsUnlocked(product))
                boost = each;
        // Reached when no boost is unlocked, or the store is missing. The vacuum is then shown
        // with its ordinary description, provided it has a product.
        if (boost == -1) boost = kDefaultBoost;
    }
    if (const QirStoreProduct* product = BoostProduct(boost)) ShowSelected(boost, product, false);
}

void RegisterBoostsScriptFunctions() {
    NuvLuaRegisterFunction("GABoostsOnClickBoost", "void", "NuvObject", &GABoostsOnClickBoost);
    NuvLuaRegisterFunction("GABoostsOnClickActiveBoostSlot", "void", "int", &GABoostsOnClickActiveBoostSlot);
    NuvLuaRegisterFunction("GABoostsChargeForActiveBoosts", "void", "void", &GABoostsChargeForActiveBoosts);
    NuvLuaRegisterFunction("GABoostsClearSelection", "void", "void", &GABoostsClearSelection);
    NuvLuaRegisterFunction("GAGetBoostDescription", "string", "int", &GAGetBoostDescription);
    NuvLuaRegisterFunction("GABoostSetDefaultDescription", "void", "void", &GABoostSetDefaultDescription);
}

// Boosts without a store product are skipped, so the mark is changed just for products the store
// knows.
void ClearBoostNewMarks() {
    QirStoreManager* store = Store();
    if (!store) return;
    for (int id = 0; id < GetBoostCount(); ++id) {
        const NuvString product(GetBoostDefinition(id).name);
        if (store->GetProduct(product)) store->SetProductNew(product, false);
    }
}
