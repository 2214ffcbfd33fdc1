/*
 * Lets the menu scripts read and change the player's currencies, raise the related popups and buy
 * products. The balances live in the profile, and most functions are thin calls on it that do
 * nothing, or answer 0, when there is none. Purchases through PurchaseStoreProduct go to the
 * boosts code or the app store, while the rank-up popup's buy button pays in coins by itself and
 * equips the part at once. Status bars are repopulated separately by GAUpdateStatusBar.
 */
#include "CurrencyScriptFunctions.h"

#include "BoostsScriptFunctions.h"
#include "CustomisationManager.h"
#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "GameScriptSupport.h"
#include "NuvAny.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUINode.h"
#include "QirHUDUpdater.h"
#include "QirLocaliseCurrency.h"
#include "QirReachabilityObserver.h"
#include "QirStoreManager.h"
#include "QirStorePlatform.h"
#include "QirStoreProduct.h"
#include "QirUIPopulatorManager.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "ScreenNodes.h"
#include "StoreGameLinks.h"

using namespace gamescript;

namespace {

// The window roots under which names are looked up; popups shown through ShowNotificationWindow
// belong to the notification root.
constexpr const char* kMenuRoot = "RootMenuWindow";
constexpr const char* kNotificationRoot = "RootNotificationWindow";

void ShowNotificationWindow(const char* name) {
    if (Windows()) Windows()->SetNotificationWindowByName(WindowPath(kNotificationRoot, name).c_str(), 1);
}

void RefreshPopulated(NuvUINode* node) {
    QirUIPopulatorManager* populators = Windows() ? Windows()->GetPopulatorManager() : nullptr;
    if (node && populators) populators->PopulateNode(node, 0);
}

// The node is populated before its children are walked, and the child count is read again on each
// round, so children that a populator adds or removes are taken into account.
void RefreshPopulatedRecursive(NuvUINode* node) {
    if (!node) return;
    RefreshPopulated(node);
    for (int i = 0; i < node->GetNumChildren(); ++i) RefreshPopulatedRecursive(node->GetChildByIndex(i));
}

// A text property of the node, or "" when it has none.
NuvString TextProperty(const NuvUINode* node, const char* name) {
    const NuvAny* value = node ? node->GetProperty(name) : nullptr;
    const NuvString* text = value ? value->Get<NuvString>() : nullptr;
    return text ? *text : NuvString();
}

void GARaiseNotEnoughPremiumCurrencyPopup() {
    ShowNotificationWindow("PopupNotEnoughPremiumCurrency");
}

void GAHideBuyCurrencyPopup() {
    // Clears the notification window whatever popup it holds, not just the currency one.
    if (Windows()) Windows()->SetNotificationWindow(nullptr, 1);
}

void GABuyCoinIAP(NuvObject* button) {
    // The product id is a property of the button itself here, unlike the rank-up buttons, which
    // read it from their grandparent. A button without one buys nothing.
    const NuvString id = TextProperty(AsNode(button), "product_id");
    if (!id.empty()) PurchaseStoreProduct(id.c_str());
}

void GABuyFourthWish() {
    PurchaseStoreProduct("feature_fourth_wish");
}

void GABuyCoinDoubler() {
    PurchaseStoreProduct("coin_doubler");
}

int GetGamesSinceUpsellShown() {
    // Without a profile the counter reads 0, and the setter below drops its value.
    return Profile() ? Profile()->GetGamesSinceUpsell() : 0;
}

void SetGamesSinceUpsellShown(int games) {
    if (Profile()) Profile()->SetGamesSinceUpsell(games);
}

int GetUpsellGameDelayCount() {
    return Profile() ? Profile()->GetUpsellGameDelay() : 0;
}

void SetUpsellGameDelayCount(int games) {
    if (Profile()) Profile()->SetUpsellGameDelay(games);
}

// The rank-up buttons sit two levels below the node that carries "product_id". A missing level
// gives null, which TextProperty turns into an empty id.
NuvUINode* Grandparent(NuvObject* button) {
    NuvUINode* node = AsNode(button);
    NuvUINode* parent = node ? node->GetParent() : nullptr;
    return parent ? parent->GetParent() : nullptr;
}

void EquipAndRefresh(const NuvString& productId) {
    if (Profile() && Profile()->GetCustomisationManager())
        Profile()->GetCustomisationManager()->EquipPart(productId);
    // The whole foreground window is repopulated, so that its other nodes can show the new part
    // too. This happens even when there was no customisation manager to equip it.
    RefreshPopulatedRecursive(Windows() ? RootOf(Windows()->GetForegroundWindow()) : nullptr);
}

// Buys a part for coins. Every refusal comes before the first change: an unknown product, no
// profile, no current offer, a part already owned, or too few coins. Only the last raises a popup.
void GARankUpBuyButtonOnClick(NuvObject* button) {
    const NuvString id = TextProperty(Grandparent(button), "product_id");
    QirStoreManager* store = QirStoreManager::Get();
    QirStoreProduct* product = (!id.empty() && store) ? store->GetProduct(id) : nullptr;
    GameProfile* profile = Profile();
    if (!product || !profile) return;
    // Sold only under the rank-up popup, and never twice.
    if (!OfferedNow(MainFlowNode::Offer::RankUpBuy)) return;
    // A second press after a completed purchase ends here, so the coins are not taken twice; the
    // refusal is logged if a main flow node is active.
    if (store->IsProductOwned(id)) {
        if (MainFlowNode* node = ActiveMainFlowNode())
            node->LogRefusal(MainFlowNode::Offer::RankUpBuy, "the part is owned already");
        return;
    }
    if (!profile->CanAfford(product->m_costCurrency)) {
        GARaiseNotEnoughCurrencyPopup();
        return;
    }
    // The results of these steps are not tested, so a new condition for the sale belongs above
    // this line. The unlock comes before the equip at the end, which uses the same id.
    store->GrantProductUnlocks(id);
    profile->SpendProductCost(id);
    screens::PlaySound(kSpendSound);
    EquipAndRefresh(id);
}

void GARankUpEquipButtonOnClick(NuvObject* button) {
    const NuvString id = TextProperty(Grandparent(button), "product_id");
    if (!id.empty()) EquipAndRefresh(id);
}

}  // namespace

// Starts a purchase in one of two ways: a product with a coin price that the app store does not
// sell goes to the boosts code, and anything else goes to the store. A product the store does not
// know takes the second way as well.
void PurchaseStoreProduct(const char* productId) {
    QirStoreManager* store = QirStoreManager::Get();
    // A product priced in coins is no payment: a boost is paid and equipped
    // as the boosts screen does it.
    const QirStoreProduct* product = store && productId ? store->GetProduct(NuvString(productId)) : nullptr;
    if (product && !product->IsSoldThroughAppStore() && product->m_costCurrency > 0) {
        // If the boosts code turns it down, only a warning is logged; the purchase is not passed
        // on to the app store.
        if (!BuyBoostForCoins(product->m_productId))
            NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "PurchaseStoreProduct: %s is sold for coins elsewhere",
                   productId);
        return;
    }
    // Checked after the coin branch, so coin purchases do not depend on the store being available.
    if (!store || !store->IsStoreAvailable()) {
        ShowStoreConnectionErrorAlert();
        return;
    }
    // The popup is raised and the windows are updated before the purchase call, so the window
    // system has handled the popup by the time the purchase starts.
    store->ShowContactingPopup(false);
    if (Windows()) Windows()->LateUpdate();
    store->PurchaseProduct(NuvString(productId));
    // The sound follows the request without a look at its outcome, so it does not mean the payment
    // went through.
    screens::PlaySound(kSpendSound);
}

// Three windows can show a status bar at the same time, the current, the foreground and the
// notification one, so each is repopulated in turn.
void GAUpdateStatusBar() {
    QirWindowSystem* windows = Windows();
    if (!windows) return;
    if (QirWindow* current = windows->GetCurrentWindow()) {
        RefreshPopulated(Tagged(RootOf(current), "StatusBar"));
        // The game window shows its amounts in the HUD as well, which is refreshed by its own
        // call.
        if (current == WindowAt(kMenuRoot, "GameWindow")) {
            MainFlowNode* node = ActiveMainFlowNode();
            if (node && node->GetHUD()) node->GetHUD()->RefreshCurrencyTexts();
        }
    }
    RefreshPopulated(Tagged(RootOf(windows->GetForegroundWindow()), "StatusBar"));
    RefreshPopulated(Tagged(RootOf(windows->GetNotificationWindow()), "StatusBar"));
    // The coin and premium texts of the store's status bars.
    StoreGameLinks::UpdateStatusBar();
}

int GAGetCurrency() {
    return Profile() ? Profile()->GetCurrency() : 0;
}

void GAIncreaseCurrency(int amount) {
    if (Profile()) Profile()->AddCurrency(amount);
}

void GADecreaseCurrency(int amount) {
    // The script gets no answer, so one that depends on the coins being enough has to compare with
    // GAGetCurrency first.
    if (Profile()) Profile()->SpendCurrency(amount);
}

NuvString GALocaliseCurrency(int amount) {
    return QirLocaliseCurrency(amount);
}

int GAGetPremiumCurrency() {
    return Profile() ? Profile()->GetPremiumCurrency() : 0;
}

void GAIncreasePremiumCurrency(int amount) {
    if (Profile()) Profile()->AddPremiumCurrency(amount);
}

void GADecreasePremiumCurrency(int amount) {
    if (Profile()) Profile()->SpendPremiumCurrency(amount);
}

void GARaiseNotEnoughCurrencyPopup() {
    ShowNotificationWindow("PopupNotEnoughCoins");
}

void GARaiseBuyCurrencyPopup() {
    // Offline, a different popup takes the place of the currency popup, and it is launched by name
    // rather than by window path.
    if (!QirIsNetworkReachable()) {
        if (Windows()) Windows()->LaunchPopUp("popup_store_offline");
        return;
    }
    ShowNotificationWindow("PopupCurrency");
}

// Binds the names the scripts call. The two strings after each name give the return and argument
// types, and must be kept in step with the C++ signature when a function changes.
void RegisterCurrencyScriptFunctions() {
    NuvLuaRegisterFunction("GAUpdateStatusBar", "void", "void", &GAUpdateStatusBar);
    NuvLuaRegisterFunction("GAGetCurrency", "int", "void", &GAGetCurrency);
    NuvLuaRegisterFunction("GAIncreaseCurrency", "void", "int", &GAIncreaseCurrency);
    NuvLuaRegisterFunction("GADecreaseCurrency", "void", "int", &GADecreaseCurrency);
    NuvLuaRegisterFunction("GALocaliseCurrency", "string", "int", &GALocaliseCurrency);
    NuvLuaRegisterFunction("GAGetPremiumCurrency", "int", "void", &GAGetPremiumCurrency);
    NuvLuaRegisterFunction("GAIncreasePremiumCurrency", "void", "int", &GAIncreasePremiumCurrency);
    NuvLuaRegisterFunction("GADecreasePremiumCurrency", "void", "int", &GADecreasePremiumCurrency);
    NuvLuaRegisterFunction("GARaiseNotEnoughCurrencyPopup", "void", "void", &GARaiseNotEnoughCurrencyPopup);
    NuvLuaRegisterFunction("GARaiseNotEnoughPremiumCurrencyPopup", "void", "void",
                           &GARaiseNotEnoughPremiumCurrencyPopup);
    NuvLuaRegisterFunction("GARaiseBuyCurrencyPopup", "void", "void", &GARaiseBuyCurrencyPopup);
    NuvLuaRegisterFunction("GAHideBuyCurrencyPopup", "void", "void", &GAHideBuyCurrencyPopup);
    NuvLuaRegisterFunction("GABuyCoinIAP", "void", "NuvObject", &GABuyCoinIAP);
    NuvLuaRegisterFunction("GABuyFourthWish", "void", "void", &GABuyFourthWish);
    NuvLuaRegisterFunction("GABuyCoinDoubler", "void", "void", &GABuyCoinDoubler);
    NuvLuaRegisterFunction("GetGamesSinceUpsellShown", "int", "void", &GetGamesSinceUpsellShown);
    NuvLuaRegisterFunction("SetGamesSinceUpsellShown", "void", "int", &SetGamesSinceUpsellShown);
    NuvLuaRegisterFunction("GetUpsellGameDelayCount", "int", "void", &GetUpsellGameDelayCount);
    NuvLuaRegisterFunction("SetUpsellGameDelayCount", "void", "int", &SetUpsellGameDelayCount);
    NuvLuaRegisterFunction("GARankUpBuyButtonOnClick", "void", "NuvObject", &GARankUpBuyButtonOnClick);
    NuvLuaRegisterFunction("GARankUpEquipButtonOnClick", "void", "NuvObject", &GARankUpEquipButtonOnClick);
}
