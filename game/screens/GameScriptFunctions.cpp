#include "GameScriptFunctions.h"
#include "SocialScriptFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CommunityScriptFunctions.h"
#include "CustomisationManager.h"
#include "DebugScriptFunctions.h"
#include "GameContinuePopup.h"
#include "GameProfile.h"
#include "VantryUserService.h"
#include "VantryUser.h"
#include "QirVantryManager.h"
#include "NuvUIImage.h"
#include "LeaderboardManager.h"
#include "LeaderboardUpdater.h"
#include "MainFlowNode.h"
#include "MusicPlayer.h"
#include "MusicStore.h"
#include "NuvAny.h"
#include "NuvApplicationParameters.h"
#include "NuvDateTime.h"
#include "NuvFlowControlManager.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirHUDUpdater.h"
#include "QirLocaliseCurrency.h"
#include "QirMenuLua.h"
#include "QirMusicTrack.h"
#include "QirProfileStore.h"
#include "QirReachabilityObserver.h"
#include "QirStoreManager.h"
#include "QirStorePlatform.h"
#include "QirStoreProduct.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirUILuaLibrary.h"
#include "QirUIPopulatorManager.h"
#include "BoostsScriptFunctions.h"
#include "DailyRewardsPopulator.h"
#include "ProgressionScriptFunctions.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "QirWorldDefinition.h"
#include "RanksResource.h"
#include "ResultsUpdater.h"
#include "ResultsWishScreen.h"
#include "SocialScreenshot.h"
#include "StoreGameLinks.h"
#include "TranslatedFormat.h"
#include "AdsScriptFunctions.h"
#include "UnicornInputManager.h"
#include "UnlockManager.h"
#include "ScreenNodes.h"

namespace {

constexpr const char* kSpendSound = "ZOV2Audio/master/sfx/store/spend_cash";
constexpr const char* kMenuRoot = "RootMenuWindow";
constexpr const char* kForegroundRoot = "RootForegroundMenuWindow";
constexpr const char* kNotificationRoot = "RootNotificationWindow";

QirApplication* App() {
    return QirApplication::Get();
}

NuvFlowControlManager* Flow() {
    return App() ? App()->m_flowControlManager : nullptr;
}

GameProfile* Profile() {
    return App() ? App()->m_gameProfile : nullptr;
}

QirWindowSystem* Windows() {
    return QirWindowSystem::Get();
}

// The main flow node by its registered name, active or not.
MainFlowNode* NamedMainFlowNode() {
    return Flow() ? NuvCast<MainFlowNode>(Flow()->FindNode("MainFlowNode")) : nullptr;
}

// The active game flow node when it is the main flow node.
MainFlowNode* ActiveMainFlowNode() {
    return NuvCast<MainFlowNode>(GetActiveGameFlowNode());
}

void PlaySound(const char* path) {
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(path);
}

NuvString WindowPath(const char* root, const char* name) {
    NuvString path;
    NuvString::Format(path, "%s/%s", root, name);
    return path;
}

QirWindow* WindowAt(const char* root, const char* name) {
    return QirWindowSystem::FindWindow(WindowPath(root, name).c_str());
}

NuvUINode* RootOf(QirWindow* window) {
    return window ? window->GetRootNode() : nullptr;
}

NuvUINode* Tagged(NuvUINode* root, const char* tag) {
    return root ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

NuvUINode* AsNode(NuvObject* object) {
    return NuvCast<NuvUINode>(object);
}

void SetNodeText(NuvUINode* node, const NuvString& text) {
    if (auto* textNode = dynamic_cast<NuvUITextInterface*>(node)) textNode->SetText(text);
}

void SetForegroundWindow(const char* name) {
    if (Windows()) Windows()->SetForegroundWindow(WindowAt(kForegroundRoot, name), 1);
}

void ClearForegroundWindow() {
    if (Windows()) Windows()->SetForegroundWindow(nullptr, 1);
}

void ShowNotificationWindow(const char* name) {
    if (Windows()) Windows()->SetNotificationWindowByName(WindowPath(kNotificationRoot, name).c_str(), 1);
}

void RefreshPopulated(NuvUINode* node) {
    QirUIPopulatorManager* populators = Windows() ? Windows()->GetPopulatorManager() : nullptr;
    if (node && populators) populators->PopulateNode(node, 0);
}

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

// ---- game flow ----------------------------------------------------------------

void GAResizeSplashScreen(NuvObject* object) {
    NuvUINode* node = AsNode(object);
    NuvUINode* splash =
        node ? node->GetChildByContext(NuvString("placement_node/quenlo_splash_screen")) : nullptr;
    if (!splash) return;
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    const float width =
        parameters ? float(parameters->m_virtualScreen.right - parameters->m_virtualScreen.left) : 640.0f;
    splash->SetDimensions({width, width, 1.0f});
}

void GAGoToMusicStore() {
    SetCurrentMenuWindow("MusicStore");
}

void GAExitMusicStore() {
    if (App() && App()->m_musicPlayer) App()->m_musicPlayer->PlayMenuMusic();
}

bool GAShouldShowFullIntro() {
    MainFlowNode* node = NamedMainFlowNode();
    return node && node->GetShowFullIntro();
}

void GAClearShouldShowFullIntro() {
    if (MainFlowNode* node = NamedMainFlowNode()) node->ClearShowFullIntro();
}

template <void (MainFlowNode::*Operation)()>
void CallNamed() {
    if (MainFlowNode* node = NamedMainFlowNode()) (node->*Operation)();
}

template <void (MainFlowNode::*Operation)()>
void CallActive() {
    if (MainFlowNode* node = ActiveMainFlowNode()) (node->*Operation)();
}

void GARefreshInputScheme() {
    MainFlowNode* node = ActiveMainFlowNode();
    UnicornInputManager* input = node ? node->GetInputManager() : nullptr;
    if (!input) return;
    input->LoadInputScheme(App() ? App()->m_profileStore : nullptr);
    input->NotifySchemeChanged();
}

// ---- settings: language, profile keys, audio ------------------------------------

QirProfileStore* ProfileStore() {
    return App() ? App()->m_profileStore : nullptr;
}

// The string tables of a language load at the start: a language chosen in
// the settings takes effect at the next start, so nothing on screen changes
// before (not the numbers and names alone, which would mix two languages).
void GASetLanguage(const char* code) {
    QirMenuLua::StoreLanguageChoice(code);
}

const char* GAGetCurrentLanguageName() {
    return QirMenuLua::GetLanguageName();
}

bool GAHasLanguageSelected() {
    return QirMenuLua::GetLocale() != nullptr;
}

const char* GAGetSelectedLanguagePrefix() {
    return QirMenuLua::GetLanguagePrefix();
}

// A key the store does not hold reads as the type's zero.
template <class T, T (QirProfileStore::*Get)(const NuvString&)>
T GetProfileValue(const char* key) {
    QirProfileStore* store = ProfileStore();
    if (!store || !key || !store->HasKey(key)) return T();
    // A key the game profile keeps (coins, team, ...) is read as it holds it now.
    if (GameProfile* profile = Profile()) profile->ExportKey(key);
    return (store->*Get)(key);
}

template <class T, void (QirProfileStore::*Set)(const NuvString&, T, bool)>
void SetProfileValue(const char* key, T value) {
    QirProfileStore* store = ProfileStore();
    if (!store || !key) return;
    (store->*Set)(key, value, false);
    // ...and written into it, or its next save would write the old value back.
    if (GameProfile* profile = Profile()) profile->ImportKey(key);
}

void GASetProfileString(const char* key, const NuvString& value) {
    SetProfileValue<const NuvString&, &QirProfileStore::SetString>(key, value);
}

void GASaveProfile() {
    if (Profile()) Profile()->Save();
}

void GAUpdateAudioSettings() {
    if (QirAudio* audio = QirAudio::Get()) audio->ApplyVolumeSettings();
}

void PlayGameSound(int id) {
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(QirAudio::GetSoundEventPath(id).c_str());
}

void GAPopupOpenSound() {
    PlayGameSound(15);
}

void GAPopupCloseSound() {
    PlayGameSound(16);
}

void GAExitApp() {
    if (Flow()) Flow()->SetActiveNode("ExitFlowNode");
}

bool GAShouldShowWorldSelect() {
    MainFlowNode* node = NamedMainFlowNode();
    return node && node->GetShowWorldSelect();
}

void GASetShouldShowWorldSelect(bool show) {
    if (MainFlowNode* node = NamedMainFlowNode()) node->SetShowWorldSelect(show);
}

// ---- wishes and results ----------------------------------------------------------

int GAGetActiveWish() {
    MainFlowNode* node = ActiveMainFlowNode();
    return node ? node->GetActiveWish() : 0;
}

bool GACanContinueGame() {
    return GAGetActiveWish() < 3;
}

int GAGetWishScoreInt(int wish) {
    MainFlowNode* node = ActiveMainFlowNode();
    return node ? node->GetWishScore(wish) : 0;
}

int GAGetTotalScoreInt() {
    MainFlowNode* node = ActiveMainFlowNode();
    return node ? node->GetTotalScore(4) : 0;
}

int GAGetMaxWishes() {
    return 4;
}

NuvString GAGetWishScore(int wish) {
    return ActiveMainFlowNode() ? GALocaliseCurrency(GAGetWishScoreInt(wish)) : NuvString();
}

NuvString GAGetTotalScore() {
    return ActiveMainFlowNode() ? GALocaliseCurrency(GAGetTotalScoreInt()) : NuvString();
}

void GADismissStorePopup() {
    if (ActiveMainFlowNode()) DismissStorePopup();
}

void GABoostsTooltip() {
    if (ActiveMainFlowNode()) ToggleConsumablesTooltip(GAGetActiveWish());
}

NuvString GARandomiseResultsSpiel() {
    if (!ActiveMainFlowNode()) return NuvString();
    return screens::Translate(NuvString(32, "[ID_RESULTS_SPIEL_%02d]", std::rand() % 7 + 1).c_str());
}

void GAStartWishEndAnimation() {
    if (MainFlowNode* node = ActiveMainFlowNode()) node->PlayWishTransition(1);
}

void GAStartWishStartAnimation() {
    if (MainFlowNode* node = ActiveMainFlowNode()) node->PlayWishTransition(2);
}

// ---- currencies and store ----------------------------------------------------------

void GARaiseNotEnoughPremiumCurrencyPopup() {
    ShowNotificationWindow("PopupNotEnoughPremiumCurrency");
}

void GAHideBuyCurrencyPopup() {
    if (Windows()) Windows()->SetNotificationWindow(nullptr, 1);
}

void GABuyCoinIAP(NuvObject* button) {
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

NuvUINode* Grandparent(NuvObject* button) {
    NuvUINode* node = AsNode(button);
    NuvUINode* parent = node ? node->GetParent() : nullptr;
    return parent ? parent->GetParent() : nullptr;
}

void EquipAndRefresh(const NuvString& productId) {
    if (Profile() && Profile()->GetCustomisationManager())
        Profile()->GetCustomisationManager()->EquipPart(productId);
    RefreshPopulatedRecursive(Windows() ? RootOf(Windows()->GetForegroundWindow()) : nullptr);
}

void GARankUpBuyButtonOnClick(NuvObject* button) {
    const NuvString id = TextProperty(Grandparent(button), "product_id");
    QirStoreManager* store = QirStoreManager::Get();
    QirStoreProduct* product = (!id.empty() && store) ? store->GetProduct(id) : nullptr;
    GameProfile* profile = Profile();
    if (!product || !profile) return;
    if (!profile->CanAfford(product->m_costCurrency)) {
        GARaiseNotEnoughCurrencyPopup();
        return;
    }
    store->GrantProductUnlocks(id);
    profile->SpendProductCost(id);
    PlaySound(kSpendSound);
    EquipAndRefresh(id);
}

void GARankUpEquipButtonOnClick(NuvObject* button) {
    const NuvString id = TextProperty(Grandparent(button), "product_id");
    if (!id.empty()) EquipAndRefresh(id);
}

}  // namespace

// ---- shared ----------------------------------------------------------------------

QirGameFlowNode* GetActiveGameFlowNode() {
    return Flow() ? NuvCast<QirGameFlowNode>(Flow()->GetActiveNode()) : nullptr;
}

void PurchaseStoreProduct(const char* productId) {
    QirStoreManager* store = QirStoreManager::Get();
    // A product priced in coins is no payment: a boost is paid and equipped
    // as the boosts screen does it.
    const QirStoreProduct* product = store && productId ? store->GetProduct(NuvString(productId)) : nullptr;
    if (product && !product->IsSoldThroughAppStore() && product->m_costCurrency > 0) {
        if (!BuyBoostForCoins(product->m_productId))
            NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "PurchaseStoreProduct: %s is sold for coins elsewhere",
                   productId);
        return;
    }
    if (!store || !store->IsStoreAvailable()) {
        ShowStoreConnectionErrorAlert();
        return;
    }
    store->ShowContactingPopup(false);
    if (Windows()) Windows()->LateUpdate();
    store->PurchaseProduct(NuvString(productId));
    PlaySound(kSpendSound);
}

NuvString FormatLocalisedDate(int day, int month, int year) {
    char number[16];
    NuvString text = screens::Translate("[ID_DATE_FORMAT]");
    std::snprintf(number, sizeof number, "%d", day);
    NuvString::Replace(text, text, "{day}", number);
    NuvString::Replace(text, text, "{month}", NuvDateTime::GetMonthKey(month));
    std::snprintf(number, sizeof number, "%d", year);
    NuvString::Replace(text, text, "{year}", number);
    return text;
}

// ---- game flow ------------------------------------------------------------------

bool GAIsInGame() {
    MainFlowNode* node = NamedMainFlowNode();
    return node && Flow()->GetActiveNode() == node;
}

void GAStartGame() {
    CallNamed<&MainFlowNode::StartGame>();
}

void GARestartGame() {
    if (MainFlowNode* node = NamedMainFlowNode()) node->Reset();
}

void GASetFlowNode(const char* name) {
    if (Flow() && name) Flow()->SetActiveNode(name);
}

void GAQueueMusicStorePopup(bool showButton) {
    GameProfile* profile = Profile();
    if (!profile) return;
    if (!profile->IsMusicStorePopupViewed() && !profile->IsMusicStoreViewed()) {
        if (Windows()) Windows()->GetForegroundWindowQueue()->Push("popup_morvessa");
        NuvUINode* root = RootOf(WindowAt(kForegroundRoot, "popup_morvessa"));
        if (NuvUINode* button = Tagged(root, "music_button")) button->SetVisible(showButton);
        profile->SetMusicStorePopupViewed(true);
        profile->Save();
    }
    profile->SetMusicStoreViewed(true);
}

int GAGetCurrentLevel() {
    return Profile() ? Profile()->GetWorld() : 0;
}

void GAChangeLevel(int world) {
    GameProfile* profile = Profile();
    if (world < 0) world = profile ? profile->GetWorld() : 0;
    const QirWorldDefinition* row = GetWorldDefinition(world);
    if (!row) return;
    UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    const NuvString unlockId(row->shortName ? row->shortName : "");
    if (row->index >= 1 && unlocks && unlocks->IsNew(unlockId) && row->menuMusicId) {
        const NuvString musicId(row->menuMusicId);
        profile->SetMusic(musicId);
        if (App() && App()->m_musicStore) App()->m_musicStore->EquipMusic(musicId, false);
        if (App() && App()->m_musicPlayer)
            App()->m_musicPlayer->Play(GetMenuMusicEventPath(GetMusicTrack(FindMusicTrackIndex(musicId))));
    }
    if (!unlockId.empty() && unlocks) unlocks->SetNew(unlockId, false);
    if (MainFlowNode* node = NamedMainFlowNode()) node->ChangeLevel(row->index);
}

void GAUnlockWorld(const char* worldName) {
    const QirWorldDefinition* world = GetWorldDefinitionByName(worldName);
    QirStoreManager* store = QirStoreManager::Get();
    GameProfile* profile = Profile();
    if (!world || !store || !profile) return;
    const NuvString productId(world->featureKey);
    QirStoreProduct* product = store->GetProduct(productId);
    if (!product) return;
    if (product->m_type != "WorldPurchase") {
        if (!profile->CanAffordProduct(productId)) {
            GARaiseNotEnoughCurrencyPopup();
            return;
        }
        NuvString path, event;
        NuvString::Format(path, "game_plays/worlds/%s_bought", world->name);
        NuvUINode* current = Windows() ? RootOf(Windows()->GetCurrentWindow()) : nullptr;
        const NuvString window = current ? current->GetNodeName() : NuvString();
        NuvString::Format(event, "from_%s", NuvString::ToLower(window).c_str());
        QirAnalytics::LogEvent(path, event, profile->GetCurrency(), QirAnalytics::ANALYTICS_RANK);
        store->GrantProductUnlocks(productId);
        profile->SpendProductCost(productId);
        profile->Save();
        PlaySound(kSpendSound);
        ClearForegroundWindow();
        GAChangeLevel(world->index);
        return;
    }
    if (!QirIsNetworkReachable()) {
        if (Windows()) Windows()->LaunchPopUp("popup_store_offline");
        return;
    }
    if (!store->IsStoreAvailable()) {
        ShowStoreConnectionErrorAlert();
        return;
    }
    if (Windows()) Windows()->LaunchPopUp("popup_generic");
    ShowActivityIndicator(true, 0.55f);
    if (Windows()) Windows()->LateUpdate();
    store->PurchaseProduct(productId);
    PlaySound(kSpendSound);
    ClearForegroundWindow();
}

void GASetWorldRankUnlockText(NuvObject* object, const char* worldName) {
    const QirWorldDefinition* world = GetWorldDefinitionByName(worldName);
    NuvUINode* node = AsNode(object);
    if (!world || !dynamic_cast<NuvUITextInterface*>(node)) return;
    const RanksResource* ranks = Profile() ? Profile()->GetRanks() : nullptr;
    const RankDefinition* rank =
        (ranks && world->shortName) ? ranks->FindRankByUnlock(NuvString(world->shortName)) : nullptr;
    if (!rank) return;
    SetNodeText(node, FormatTranslatedText(screens::Translate("[ID_BOOSTS_LOCKED_RANK_PLACEHOLDER]"),
                                           {rank->id + 2}));
}

void GAShowWorldSelectScreen() {
    MainFlowNode* node = NamedMainFlowNode();
    if (!node) return;
    SetCurrentMenuWindow("WorldSelect");
    node->ShowWorldSelect();
}

NuvObject* GAShowLoadingPopup(const char* popup, const char* text, const char* startLoading) {
    if (!Windows() || !popup) return nullptr;
    NuvUINode* node = Windows()->LaunchPopUpWithText(popup, text ? text : "");
    if (node) node->SetProperty("start_loading", NuvAny(NuvString(startLoading ? startLoading : "")));
    return node;
}

void GAContinueGame() {
    CallActive<&MainFlowNode::ContinueGame>();
}

void GAResumeGame() {
    CallActive<&MainFlowNode::ResumeGame>();
}

void GAPauseGame() {
    if (QirGameFlowNode* node = GetActiveGameFlowNode()) node->SetFlags(1, 1);
}

void GAExitGame() {
    CallActive<&MainFlowNode::RequestExit>();
}

bool GAIsUnlockableUnlocked(const NuvString& id) {
    UnlockManager* unlocks = Profile() ? Profile()->GetUnlockManager() : nullptr;
    return unlocks && unlocks->IsUnlocked(id);
}

bool GACanAffordWorld(const char* worldName) {
    const QirWorldDefinition* world = GetWorldDefinitionByName(worldName);
    if (!world || !Profile()) return false;
    return Profile()->CanAffordProductNamed(world->shortName ? world->shortName : "");
}

void GAShowUnlockWorldPopup(const char* worldName) {
    const QirWorldDefinition* world = GetWorldDefinitionByName(worldName);
    QirStoreManager* store = QirStoreManager::Get();
    if (!world || !store) return;
    NuvString popup, costId;
    NuvString::Format(popup, "popup_buy_%s", world->name);
    std::string upper(world->name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    NuvString::Format(costId, "[ID_POPUP_%s_UNLOCK_COST]", upper.c_str());
    QirStoreProduct* product = store->GetProduct(NuvString(world->featureKey));
    if (!product) return;
    NuvString text;
    if (product->m_type != "WorldPurchase")
        text = FormatTranslatedText(screens::Translate(costId.c_str()),
                                    {GALocaliseCurrency(product->m_costCurrency)});
    else
        text = product->m_localisedPriceString.empty() ? NuvString("[ID_STORE_BUTTON_BUY]")
                                                       : product->m_localisedPriceString;
    NuvUINode* root = FindUINode(WindowPath(kForegroundRoot, popup.c_str()).c_str());
    SetNodeText(Tagged(root, "ItemCost"), text);
    SetForegroundWindow(popup.c_str());
}

void GAWorldSelectFadeIn() {
    CallNamed<&MainFlowNode::WorldSelectFadeIn>();
}

void GAWorldSelectFadeOut() {
    MainFlowNode* node = NamedMainFlowNode();
    if (!node) return;
    node->WorldSelectFadeOut();
    SetCurrentMenuWindow("MainMenu");
}

// ---- currencies -------------------------------------------------------------------

void GAUpdateStatusBar() {
    QirWindowSystem* windows = Windows();
    if (!windows) return;
    if (QirWindow* current = windows->GetCurrentWindow()) {
        RefreshPopulated(Tagged(RootOf(current), "StatusBar"));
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
    if (!QirIsNetworkReachable()) {
        if (Windows()) Windows()->LaunchPopUp("popup_store_offline");
        return;
    }
    ShowNotificationWindow("PopupCurrency");
}

// ---- wishes, results and continues ----------------------------------------------------

constexpr const char* kFourthWishProduct = "feature_fourth_wish";

void GAStartWishTimer() {
    PlaySound(QirAudio::GetSoundEventPath(11).c_str());
    MainFlowNode* node = ActiveMainFlowNode();
    if (ResultsWishScreen* screen = node ? node->GetResultsWishScreen() : nullptr) screen->Start();
}

void GAStopWishTimer() {
    MainFlowNode* node = ActiveMainFlowNode();
    if (ResultsWishScreen* screen = node ? node->GetResultsWishScreen() : nullptr) screen->Finish();
}

void GAStartContinueTimer() {
    if (MainFlowNode* node = ActiveMainFlowNode()) node->GetContinuePopup()->Start();
}

void GAStopContinueTimer() {
    if (MainFlowNode* node = ActiveMainFlowNode()) node->GetContinuePopup()->Stop();
}

void GAPauseContinueTimer(bool paused) {
    if (MainFlowNode* node = ActiveMainFlowNode()) node->GetContinuePopup()->SetPaused(paused);
}

int GAGetRetryWishCost() {
    MainFlowNode* node = ActiveMainFlowNode();
    return node ? node->GetRetryWishCost() : 0;
}

void GASetRetryWishCost(NuvObject* object) {
    if (!ActiveMainFlowNode()) return;
    SetNodeText(AsNode(object), FormatTranslatedText(screens::Translate("[ID_COMMON_COIN_BUTTON_VALUE]"),
                                                     {GALocaliseCurrency(GAGetRetryWishCost())}));
}

bool GACanAffordToRetryWish() {
    return ActiveMainFlowNode() && Profile() && Profile()->GetCurrency() >= GAGetRetryWishCost();
}

QirStoreProduct* FourthWishProduct() {
    QirStoreManager* store = QirStoreManager::Get();
    return store ? store->GetProduct(kFourthWishProduct) : nullptr;
}

bool IsFourthWishOwned() {
    QirStoreManager* store = QirStoreManager::Get();
    return store && store->IsProductOwned(kFourthWishProduct);
}

bool GACanAfford4thWish() {
    QirStoreProduct* product = FourthWishProduct();
    if (!ActiveMainFlowNode() || !product || !Profile()) return false;
    return Profile()->GetCurrency() >= product->m_costCurrency || IsFourthWishOwned();
}

void GASet4thWishCost(NuvObject* object) {
    QirStoreProduct* product = FourthWishProduct();
    if (!ActiveMainFlowNode() || !product) return;
    SetNodeText(AsNode(object), IsFourthWishOwned() ? screens::Translate("[ID_BUTTON_FREE]")
                                                    : FormatTranslatedText(
                                                          screens::Translate("[ID_COMMON_COIN_BUTTON_VALUE]"),
                                                          {GALocaliseCurrency(product->m_costCurrency)}));
}

int GAGetContinueButtonCost() {
    MainFlowNode* node = ActiveMainFlowNode();
    return node ? node->GetContinueCost() : 0;
}

void GASetContinueButtonCost(NuvObject* object) {
    if (!ActiveMainFlowNode()) return;
    SetNodeText(AsNode(object), FormatTranslatedText(screens::Translate("[ID_CONTINUE_YES]"),
                                                     {GALocaliseCurrency(GAGetContinueButtonCost())}));
}

// The rival's or the player's row of the results panel: rank, alias, score
// and the profile picture when one is cached.
void FillFriendRow(NuvUINode* row, int rank, const NuvString& alias, int64_t score, int64_t userId) {
    if (!row) return;
    SetNodeText(Tagged(row, "ItemRank"), GALocaliseCurrency(rank));
    SetNodeText(Tagged(row, "ItemName"), alias);
    SetNodeText(Tagged(row, "ItemScore"), GALocaliseCurrency(int(score)));
    auto* image = dynamic_cast<NuvUIImage*>(Tagged(row->GetParent(), "leaderboard_display_image"));
    if (!image) return;
    QirVantryManager* online = QirVantryManager::GetInstance();
    NuvTextureResource* picture =
        online ? online->GetProfileImage(NuvString(32, "%lld", static_cast<long long>(userId))) : nullptr;
    if (picture) image->SetTextureResource(picture);
    image->SetVisible(picture != nullptr);
}

bool GAIsUserScoreImprovedOnFriends(NuvObject* panelObject) {
    GameProfile* profile = Profile();
    LeaderboardManager* boards = profile ? profile->GetLeaderboardManager() : nullptr;
    if (!ActiveMainFlowNode() || !boards) return false;
    const std::vector<VantryLeaderboardEntry>& board = boards->GetFriendsBoard();
    if (board.size() < 2) return false;
    QirVantryManager* online = QirVantryManager::GetInstance();
    const std::shared_ptr<VantryUser> user =
        online && online->GetUserService() ? online->GetUserService()->GetCurrentUser() : nullptr;
    int64_t userId = -1;
    if (!user || !NuvString::ToInt64(user->m_userId, userId)) userId = -1;
    const int64_t total = GAGetTotalScoreInt();
    int own = -1;
    const int rival = LeaderboardManager::FindOvertakenFriend(board, userId, total, &own);
    if (rival < 0) return false;
    NuvUINode* panel = AsNode(panelObject);
    if (!panel) return true;
    const VantryLeaderboardEntry& beaten = board[size_t(rival)];
    FillFriendRow(Tagged(panel, "PlayerRival"), int(beaten.rank + 1), beaten.alias, beaten.score,
                  beaten.userId);
    FillFriendRow(Tagged(panel, "PlayerMe"), int(beaten.rank), board[size_t(own)].alias, total, userId);
    return true;
}

// ---- screenshot share ---------------------------------------------------------------

void GATakeSocialScreenshot(NuvObject* button) {
    if (SocialScreenshot* screenshot = SocialScreenshot::GetInstance())
        screenshot->RequestScreenshot(AsNode(button));
}

void GAFlashAnimFinished() {
    if (SocialScreenshot* screenshot = SocialScreenshot::GetInstance()) screenshot->ShareScreenshot();
}

// ---- registration -------------------------------------------------------------------

void RegisterGameScriptFunctions() {
    // The order is fixed; functions of groups that are not in the game yet
    // take their places as they come.
    NuvLuaRegisterFunction("GAResizeSplashScreen", "void", "NuvObject", &GAResizeSplashScreen);
    NuvLuaRegisterFunction("GAIsInGame", "bool", "void", &GAIsInGame);
    NuvLuaRegisterFunction("GAStartGame", "void", "void", &GAStartGame);
    NuvLuaRegisterFunction("GARestartGame", "void", "void", &GARestartGame);
    NuvLuaRegisterFunction("GASetFlowNode", "void", "const char*", &GASetFlowNode);
    NuvLuaRegisterFunction("GAGoToMusicStore", "void", "void", &GAGoToMusicStore);
    NuvLuaRegisterFunction("GAQueueMusicStorePopup", "void", "bool", &GAQueueMusicStorePopup);
    NuvLuaRegisterFunction("GAExitMusicStore", "void", "void", &GAExitMusicStore);
    NuvLuaRegisterFunction("GAGetCurrentLevel", "int", "void", &GAGetCurrentLevel);
    NuvLuaRegisterFunction("GAChangeLevel", "void", "int", &GAChangeLevel);
    NuvLuaRegisterFunction("GAUnlockWorld", "void", "const char*", &GAUnlockWorld);
    NuvLuaRegisterFunction("GASetWorldRankUnlockText", "void", "NuvObject,const char*",
                           &GASetWorldRankUnlockText);
    NuvLuaRegisterFunction("GAShowWorldSelectScreen", "void", "void", &GAShowWorldSelectScreen);
    NuvLuaRegisterFunction("GAShouldShowFullIntro", "bool", "void", &GAShouldShowFullIntro);
    NuvLuaRegisterFunction("GAClearShouldShowFullIntro", "void", "void", &GAClearShouldShowFullIntro);
    NuvLuaRegisterFunction("GAShowChangeLevelOnAnim", "void", "void",
                           &CallNamed<&MainFlowNode::PlayChangeWorldIntro>);
    NuvLuaRegisterFunction("GAShowChangeLevelOffAnim", "void", "void",
                           &CallNamed<&MainFlowNode::PlayChangeWorldOutro>);
    NuvLuaRegisterFunction("GAShowLoadingPopup", "NuvObject", "const char*,const char*,const char*",
                           &GAShowLoadingPopup);
    NuvLuaRegisterFunction("GABoostsContinue", "void", "void", &CallActive<&MainFlowNode::AcceptBoosts>);
    NuvLuaRegisterFunction("GAContinueGame", "void", "void", &GAContinueGame);
    NuvLuaRegisterFunction("GAResumeGame", "void", "void", &GAResumeGame);
    NuvLuaRegisterFunction("GAPauseGame", "void", "void", &GAPauseGame);
    NuvLuaRegisterFunction("GAExitGame", "void", "void", &GAExitGame);
    NuvLuaRegisterFunction("GARefreshInputScheme", "void", "void", &GARefreshInputScheme);
    NuvLuaRegisterFunction("GAGetActiveWish", "int", "void", &GAGetActiveWish);
    NuvLuaRegisterFunction("GAGetMaxWishes", "int", "void", &GAGetMaxWishes);
    NuvLuaRegisterFunction("GACanContinueGame", "bool", "void", &GACanContinueGame);
    NuvLuaRegisterFunction("GAGetWishScore", "string", "int", &GAGetWishScore);
    NuvLuaRegisterFunction("GAGetTotalScore", "string", "void", &GAGetTotalScore);
    NuvLuaRegisterFunction("GAGetTotalScoreInt", "int", "void", &GAGetTotalScoreInt);
    NuvLuaRegisterFunction("GAGetWishScoreInt", "int", "int", &GAGetWishScoreInt);
    NuvLuaRegisterFunction("GAStartWishEndAnimation", "void", "void", &GAStartWishEndAnimation);
    NuvLuaRegisterFunction("GAStartWishStartAnimation", "void", "void", &GAStartWishStartAnimation);
    NuvLuaRegisterFunction("GADismissStorePopup", "void", "void", &GADismissStorePopup);
    NuvLuaRegisterFunction("GABoostsTooltip", "void", "void", &GABoostsTooltip);
    NuvLuaRegisterFunction("GAStartWishTimer", "void", "void", &GAStartWishTimer);
    NuvLuaRegisterFunction("GAStopWishTimer", "void", "void", &GAStopWishTimer);
    NuvLuaRegisterFunction("GAStartContinueTimer", "void", "void", &GAStartContinueTimer);
    NuvLuaRegisterFunction("GAStopContinueTimer", "void", "void", &GAStopContinueTimer);
    NuvLuaRegisterFunction("GAPauseContinueTimer", "void", "bool", &GAPauseContinueTimer);
    // Settings of the progression group (language, profile keys, audio).
    NuvLuaRegisterFunction("GASetLanguage", "void", "const char*", &GASetLanguage);
    NuvLuaRegisterFunction("GAGetCurrentLanguageName", "const char*", "void", &GAGetCurrentLanguageName);
    NuvLuaRegisterFunction("GAHasLanguageSelected", "bool", "void", &GAHasLanguageSelected);
    NuvLuaRegisterFunction("GAGetSelectedLanguagePrefix", "const char*", "void",
                           &GAGetSelectedLanguagePrefix);
    NuvLuaRegisterFunction("GAGetProfileBool", "bool", "const char*",
                           &GetProfileValue<bool, &QirProfileStore::GetBool>);
    NuvLuaRegisterFunction("GAGetProfileInt", "int", "const char*",
                           &GetProfileValue<int, &QirProfileStore::GetInt>);
    NuvLuaRegisterFunction("GAGetProfileFloat", "float", "const char*",
                           &GetProfileValue<float, &QirProfileStore::GetFloat>);
    NuvLuaRegisterFunction("GAGetProfileString", "string", "const char*",
                           &GetProfileValue<NuvString, &QirProfileStore::GetString>);
    NuvLuaRegisterFunction("GASetProfileBool", "void", "const char*,bool",
                           &SetProfileValue<bool, &QirProfileStore::SetBool>);
    NuvLuaRegisterFunction("GASetProfileInt", "void", "const char*,int",
                           &SetProfileValue<int, &QirProfileStore::SetInt>);
    NuvLuaRegisterFunction("GASetProfileFloat", "void", "const char*,float",
                           &SetProfileValue<float, &QirProfileStore::SetFloat>);
    NuvLuaRegisterFunction("GASetProfileString", "void", "const char*,string&", &GASetProfileString);
    NuvLuaRegisterFunction("GASaveProfile", "void", "void", &GASaveProfile);
    NuvLuaRegisterFunction("GAUpdateAudioSettings", "void", "void", &GAUpdateAudioSettings);
    NuvLuaRegisterFunction("GAPopupOpenSound", "void", "void", &GAPopupOpenSound);
    NuvLuaRegisterFunction("GAPopupCloseSound", "void", "void", &GAPopupCloseSound);
    NuvLuaRegisterFunction("GAIsUserScoreImprovedOnFriends", "bool", "NuvObject",
                           &GAIsUserScoreImprovedOnFriends);
    NuvLuaRegisterFunction("GAUpdateStatusBar", "void", "void", &GAUpdateStatusBar);
    NuvLuaRegisterFunction("GAGetCurrency", "int", "void", &GAGetCurrency);
    NuvLuaRegisterFunction("GAIncreaseCurrency", "void", "int", &GAIncreaseCurrency);
    NuvLuaRegisterFunction("GADecreaseCurrency", "void", "int", &GADecreaseCurrency);
    NuvLuaRegisterFunction("GALocaliseCurrency", "string", "int", &GALocaliseCurrency);
    NuvLuaRegisterFunction("GAGetPremiumCurrency", "int", "void", &GAGetPremiumCurrency);
    NuvLuaRegisterFunction("GAIncreasePremiumCurrency", "void", "int", &GAIncreasePremiumCurrency);
    NuvLuaRegisterFunction("GADecreasePremiumCurrency", "void", "int", &GADecreasePremiumCurrency);
    NuvLuaRegisterFunction("GAStartCreditsSequence", "void", "void", &CallNamed<&MainFlowNode::StartCredits>);
    NuvLuaRegisterFunction("GAEndCreditsSequence", "void", "void", &CallNamed<&MainFlowNode::EndCredits>);
    NuvLuaRegisterFunction("GAShowCommonBackground", "void", "void",
                           &CallNamed<&MainFlowNode::ShowCommonBackground>);
    NuvLuaRegisterFunction("GARaiseNotEnoughCurrencyPopup", "void", "void", &GARaiseNotEnoughCurrencyPopup);
    NuvLuaRegisterFunction("GARaiseNotEnoughPremiumCurrencyPopup", "void", "void",
                           &GARaiseNotEnoughPremiumCurrencyPopup);
    NuvLuaRegisterFunction("GARaiseBuyCurrencyPopup", "void", "void", &GARaiseBuyCurrencyPopup);
    NuvLuaRegisterFunction("GAHideBuyCurrencyPopup", "void", "void", &GAHideBuyCurrencyPopup);
    NuvLuaRegisterFunction("GABuyCoinIAP", "void", "NuvObject", &GABuyCoinIAP);
    NuvLuaRegisterFunction("GABuyFourthWish", "void", "void", &GABuyFourthWish);
    NuvLuaRegisterFunction("GABuyCoinDoubler", "void", "void", &GABuyCoinDoubler);
    NuvLuaRegisterFunction("GAIsUnlockableUnlocked", "bool", "string&", &GAIsUnlockableUnlocked);
    NuvLuaRegisterFunction("GACanAffordWorld", "bool", "const char*", &GACanAffordWorld);
    NuvLuaRegisterFunction("GAShowUnlockWorldPopup", "void", "const char*", &GAShowUnlockWorldPopup);
    NuvLuaRegisterFunction("GASetRetryWishCost", "void", "NuvObject", &GASetRetryWishCost);
    NuvLuaRegisterFunction("GACanAffordToRetryWish", "bool", "void", &GACanAffordToRetryWish);
    NuvLuaRegisterFunction("GARetryWish", "void", "void", &CallActive<&MainFlowNode::RetryWish>);
    NuvLuaRegisterFunction("GAPlayFourthWish", "void", "void", &CallActive<&MainFlowNode::PlayFourthWish>);
    NuvLuaRegisterFunction("GACanAfford4thWish", "bool", "void", &GACanAfford4thWish);
    NuvLuaRegisterFunction("GASet4thWishCost", "void", "NuvObject", &GASet4thWishCost);
    NuvLuaRegisterFunction("GAPlayNextWish", "void", "void", &CallActive<&MainFlowNode::PlayNextWish>);
    NuvLuaRegisterFunction("GAGoToGoalScreen", "void", "void", &CallActive<&MainFlowNode::FinishGame>);
    NuvLuaRegisterFunction("GASetContinueButtonCost", "void", "NuvObject", &GASetContinueButtonCost);
    NuvLuaRegisterFunction("GAGetContinueButtonCost", "int", "void", &GAGetContinueButtonCost);
    NuvLuaRegisterFunction("GAContinueYes", "void", "void", &CallActive<&MainFlowNode::ContinueYes>);
    NuvLuaRegisterFunction("GAContinueNo", "void", "void", &CallActive<&MainFlowNode::ContinueNo>);
    NuvLuaRegisterFunction("GARandomiseResultsSpiel", "string", "void", &GARandomiseResultsSpiel);
    NuvLuaRegisterFunction("GetGamesSinceUpsellShown", "int", "void", &GetGamesSinceUpsellShown);
    NuvLuaRegisterFunction("SetGamesSinceUpsellShown", "void", "int", &SetGamesSinceUpsellShown);
    NuvLuaRegisterFunction("GetUpsellGameDelayCount", "int", "void", &GetUpsellGameDelayCount);
    NuvLuaRegisterFunction("SetUpsellGameDelayCount", "void", "int", &SetUpsellGameDelayCount);
    NuvLuaRegisterFunction("GAExitApp", "void", "void", &GAExitApp);
    NuvLuaRegisterFunction("GARankUpBuyButtonOnClick", "void", "NuvObject", &GARankUpBuyButtonOnClick);
    NuvLuaRegisterFunction("GARankUpEquipButtonOnClick", "void", "NuvObject", &GARankUpEquipButtonOnClick);
    NuvLuaRegisterFunction("GATakeSocialScreenshot", "void", "NuvObject", &GATakeSocialScreenshot);
    NuvLuaRegisterFunction("GAFlashAnimFinished", "void", "void", &GAFlashAnimFinished);
    NuvLuaRegisterFunction("GAWorldSelectFadeIn", "void", "void", &GAWorldSelectFadeIn);
    NuvLuaRegisterFunction("GAWorldSelectFadeOut", "void", "void", &GAWorldSelectFadeOut);
    NuvLuaRegisterFunction("GAShouldShowWorldSelect", "bool", "void", &GAShouldShowWorldSelect);
    NuvLuaRegisterFunction("GASetShouldShowWorldSelect", "void", "bool", &GASetShouldShowWorldSelect);
    // The leaderboard popup's selection, refresh and high scores.
    LeaderboardUpdater::RegisterLuaFunctions();
    // Boosts screen, progression and daily rewards.
    RegisterBoostsScriptFunctions();
    RegisterProgressionScriptFunctions();
    RegisterDailyRewardsScriptFunctions();
    RegisterAdsScriptFunctions();
    // The debug menu's functions come right after the game's.
    RegisterDebugScriptFunctions();
    RegisterCommunityScriptFunctions();
    RegisterSocialScriptFunctions();
}
