/*
 * Carries out what the menu's Lua scripts ask of the game flow, mostly by passing calls on to the
 * main flow node, the window system and the profile. The node is reached in two ways: by name,
 * whether or not it is active, for flags and screens, and as the active node for actions that make
 * sense only while it runs. Buying a world spans several functions: GAShowUnlockWorldPopup fills
 * in the price and brings the popup forward, GAUnlockWorld accepts the purchase only while that
 * popup is in front, and a purchase with game currency ends in GAChangeLevel.
 * RegisterFlowScriptFunctions must run before scripts can call any of this.
 */
#include "FlowScriptFunctions.h"

#include <string>
#include <utility>

#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "GameScriptSupport.h"
#include "MusicPlayer.h"
#include "MusicStore.h"
#include "NuvAny.h"
#include "NuvApplicationParameters.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "QirMusicTrack.h"
#include "QirReachabilityObserver.h"
#include "QirStoreManager.h"
#include "QirStorePlatform.h"
#include "QirStoreProduct.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirUILuaLibrary.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "QirWorldDefinition.h"
#include "RanksResource.h"
#include "ScreenNodes.h"
#include "TranslatedFormat.h"
#include "UnicornInputManager.h"
#include "UnlockManager.h"

using namespace gamescript;

namespace {

constexpr const char* kForegroundRoot = "RootForegroundMenuWindow";

void SetForegroundWindow(const char* name) {
    if (Windows()) Windows()->SetForegroundWindow(WindowAt(kForegroundRoot, name), 1);
}

// A null window empties the foreground instead of putting another window there.
void ClearForegroundWindow() {
    if (Windows()) Windows()->SetForegroundWindow(nullptr, 1);
}

void GAResizeSplashScreen(NuvObject* object) {
    NuvUINode* node = AsNode(object);
    NuvUINode* splash =
        node ? node->GetChildByContext(NuvString("placement_node/quenlo_splash_screen")) : nullptr;
    if (!splash) return;
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    // The splash is made square, with the virtual screen's width used for both sides: a screen
    // from 0 to 768 gives 768 by 768. Without parameters the side is 640.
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

// False without the node, so a script that asks too early skips the full intro.
bool GAShouldShowFullIntro() {
    MainFlowNode* node = NamedMainFlowNode();
    return node && node->GetShowFullIntro();
}

void GAClearShouldShowFullIntro() {
    if (MainFlowNode* node = NamedMainFlowNode()) node->ClearShowFullIntro();
}

// Needs the main flow node to be active. The scheme is loaded before the notification, so whoever
// reacts to it sees the new scheme and not the old one.
void GARefreshInputScheme() {
    MainFlowNode* node = ActiveMainFlowNode();
    UnicornInputManager* input = node ? node->GetInputManager() : nullptr;
    if (!input) return;
    input->LoadInputScheme(App() ? App()->m_profileStore : nullptr);
    input->NotifySchemeChanged();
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

}  // namespace

bool GAIsInGame() {
    MainFlowNode* node = NamedMainFlowNode();
    // The named node can exist while another node is active, so finding it is not enough: it must
    // also be the active one.
    return node && Flow()->GetActiveNode() == node;
}

// Without an active main flow node no game starts; the offer is still asked for, and its answer is
// dropped.
void GAStartGame() {
    // PLAY on the main menu (StartGame asks for its offer).
    if (MainFlowNode* node = ActiveMainFlowNode())
        node->StartGame();
    else
        OfferedNow(MainFlowNode::Offer::Start);
}

bool GARestartGame() {
    MainFlowNode* node = NamedMainFlowNode();
    return node && node->RestartGame();
}

void GASetFlowNode(const char* name) {
    if (Flow() && name) Flow()->SetActiveNode(name);
}

void GAQueueMusicStorePopup(bool showButton) {
    GameProfile* profile = Profile();
    if (!profile) return;
    // Either flag is enough to hold the popup back, so a player who has already been to the store
    // or had the popup is not shown it again.
    if (!profile->IsMusicStorePopupViewed() && !profile->IsMusicStoreViewed()) {
        if (Windows()) Windows()->GetForegroundWindowQueue()->Push("popup_morvessa");
        NuvUINode* root = RootOf(WindowAt(kForegroundRoot, "popup_morvessa"));
        if (NuvUINode* button = Tagged(root, "music_button")) button->SetVisible(showButton);
        // Marked as viewed when it is queued, not when the player closes it, and saved at once so
        // that a restart does not bring it back.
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
    // A negative number means the profile's current world: with world 2 in the profile,
    // GAChangeLevel(-1) acts as GAChangeLevel(2). Without a profile it means world 0.
    if (world < 0) world = profile ? profile->GetWorld() : 0;
    const QirWorldDefinition* row = GetWorldDefinition(world);
    if (!row) return;
    UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    // A world without a short name gets an empty id, which below stands for having no unlock.
    const NuvString unlockId(row->shortName ? row->shortName : "");
    // The first visit to a newly unlocked world, other than world 0, switches the menu music to
    // that world's own. The unlocks come from the profile, so profile is not null inside this
    // branch.
    if (row->index >= 1 && unlocks && unlocks->IsNew(unlockId) && row->menuMusicId) {
        const NuvString musicId(row->menuMusicId);
        profile->SetMusic(musicId);
        if (App() && App()->m_musicStore) App()->m_musicStore->EquipMusic(musicId, false);
        // The track is played straight away as well as equipped: the id leads to a table index,
        // the index to the track, and the track to its menu event path.
        if (App() && App()->m_musicPlayer)
            App()->m_musicPlayer->Play(GetMenuMusicEventPath(GetMusicTrack(FindMusicTrackIndex(musicId))));
    }
    // The new mark is cleared only after the music test above has read it. Cleared earlier, it
    // would keep the music from ever switching; left set, it would switch the music on each visit.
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
    // Sold only under its own buy popup on the main menu, and never twice.
    using Offer = MainFlowNode::Offer;
    // Both the active node and its offer are required, so a script call from any other screen buys
    // nothing.
    MainFlowNode* node = ActiveMainFlowNode();
    if (!node || !node->CheckOffered(Offer::WorldUnlock)) return;
    NuvString popup;
    // A world named "harbour" would have the popup "popup_buy_harbour". GAShowUnlockWorldPopup
    // builds the name the same way, and the two must stay in step.
    NuvString::Format(popup, "popup_buy_%s", world->name);
    QirWindow* front = Windows() ? Windows()->GetForegroundWindow() : nullptr;
    // The null test comes first, so that no front window and a popup that was not found do not
    // pass as a match.
    if (!front || front != WindowAt(kForegroundRoot, popup.c_str())) {
        node->LogRefusal(Offer::WorldUnlock, "its popup is not in front");
        return;
    }
    UnlockManager* unlocks = profile->GetUnlockManager();
    // The sky world (no unlock id) is always open.
    if (!world->shortName || (unlocks && unlocks->IsUnlocked(NuvString(world->shortName)))) {
        node->LogRefusal(Offer::WorldUnlock, "the world is owned already");
        return;
    }
    // Products of any type but "WorldPurchase" are paid for with the game's own currency, and the
    // whole purchase is settled here. "WorldPurchase" goes on to the platform store below.
    if (product->m_type != "WorldPurchase") {
        // Checked before anything is logged, granted or spent, so a refusal leaves the profile as
        // it was.
        if (!profile->CanAffordProduct(productId)) {
            GARaiseNotEnoughCurrencyPopup();
            return;
        }
        NuvString path, event;
        NuvString::Format(path, "game_plays/worlds/%s_bought", world->name);
        NuvUINode* current = Windows() ? RootOf(Windows()->GetCurrentWindow()) : nullptr;
        const NuvString window = current ? current->GetNodeName() : NuvString();
        // The event names the window under the popup in lower case: "from_mainmenu" when the
        // current window's root is "MainMenu".
        NuvString::Format(event, "from_%s", NuvString::ToLower(window).c_str());
        // Logged before the cost is spent, so the currency reported is the balance before the
        // purchase.
        QirAnalytics::LogEvent(path, event, profile->GetCurrency(), QirAnalytics::ANALYTICS_RANK);
        store->GrantProductUnlocks(productId);
        profile->SpendProductCost(productId);
        // Saved after both the grant and the spending, so the stored profile holds the world and
        // its price together.
        profile->Save();
        screens::PlaySound(kSpendSound);
        ClearForegroundWindow();
        node->SetUIEffectSlot(nullptr, 2, 0);
        // The new world is entered through the ordinary change of level, which also deals with its
        // new mark and its music.
        GAChangeLevel(world->index);
        return;
    }
    // The network is tested before the store, so a player who is offline gets the offline popup
    // and not the store's connection error.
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
    // The windows get their late update here, ahead of the purchase call, so the popup and the
    // activity indicator do not have to wait for the next one.
    if (Windows()) Windows()->LateUpdate();
    // Unlike the currency branch, nothing is granted, saved or entered after this call.
    store->PurchaseProduct(productId);
    screens::PlaySound(kSpendSound);
    node->SetUIEffectSlot(nullptr, 2, 0);
    ClearForegroundWindow();
}

void GASetWorldRankUnlockText(NuvObject* object, const char* worldName) {
    const QirWorldDefinition* world = GetWorldDefinitionByName(worldName);
    NuvUINode* node = AsNode(object);
    // Nodes that cannot show text are left alone, as are unknown world names.
    if (!world || !dynamic_cast<NuvUITextInterface*>(node)) return;
    const RanksResource* ranks = Profile() ? Profile()->GetRanks() : nullptr;
    // A world without a short name has no unlock to look for, so it has no rank and its text stays
    // unchanged.
    const RankDefinition* rank =
        (ranks && world->shortName) ? ranks->FindRankByUnlock(NuvString(world->shortName)) : nullptr;
    if (!rank) return;
    // The number shown is the rank's id plus 2, so id 3 reads as 5.
    SetNodeText(node, FormatTranslatedText(screens::Translate("[ID_BOOSTS_LOCKED_RANK_PLACEHOLDER]"),
                                           {rank->id + 2}));
}

void GAShowWorldSelectScreen() {
    MainFlowNode* node = NamedMainFlowNode();
    if (!node) return;
    SetCurrentMenuWindow("WorldSelect");
    node->ShowWorldSelect();
}

// Hands the popup's node back so that the calling script can go on working with it; null when
// there is no window system or no popup name.
NuvObject* GAShowLoadingPopup(const char* popup, const char* text, const char* startLoading) {
    if (!Windows() || !popup) return nullptr;
    NuvUINode* node = Windows()->LaunchPopUpWithText(popup, text ? text : "");
    // Set even when the argument is null, as an empty string, so an earlier value does not linger
    // on the popup.
    if (node) node->SetProperty("start_loading", NuvAny(NuvString(startLoading ? startLoading : "")));
    return node;
}

void GAContinueGame() {
    CallActive<&MainFlowNode::ContinueGame>();
}

void GAResumeGame() {
    CallActive<&MainFlowNode::ResumeGame>();
}

// Game flow nodes other than the main one have no PauseGame to call here, so they are paused
// through their flags.
void GAPauseGame() {
    if (MainFlowNode* node = ActiveMainFlowNode())
        node->PauseGame();
    else if (QirGameFlowNode* other = GetActiveGameFlowNode())
        other->SetFlags(1, 1);
}

bool GAIsOffered(const char* what) {
    MainFlowNode::Offer offer;
    // The offer variable is filled in by FindOffer, so an unknown name has to return before it is
    // read. A null name is logged as an empty one.
    if (!MainFlowNode::FindOffer(what, offer)) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "GAIsOffered: no offer named '%s'", what ? what : "");
        return false;
    }
    return OfferedNow(offer);
}

void GAExitGame() {
    // The pause menu's quit and the goals screen's way out.
    MainFlowNode* node = ActiveMainFlowNode();
    // The script's request alone does not end a game: the node must be offering Quit at this
    // moment.
    if (node && node->CheckOffered(MainFlowNode::Offer::Quit)) node->RequestExit();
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
    // Only ASCII letters are changed, whatever the locale, because the result is part of a text
    // key: "harbour" becomes "[ID_POPUP_HARBOUR_UNLOCK_COST]".
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    NuvString::Format(costId, "[ID_POPUP_%s_UNLOCK_COST]", upper.c_str());
    QirStoreProduct* product = store->GetProduct(NuvString(world->featureKey));
    // Without a product there is no price to show, so the popup is not opened at all.
    if (!product) return;
    NuvString text;
    // A price in game currency goes into the world's translated cost text. A store product shows
    // the store's localised price, or the plain buy label while that price is still empty.
    if (product->m_type != "WorldPurchase")
        text = FormatTranslatedText(screens::Translate(costId.c_str()),
                                    {GALocaliseCurrency(product->m_costCurrency)});
    else
        text = product->m_localisedPriceString.empty() ? NuvString("[ID_STORE_BUTTON_BUY]")
                                                       : product->m_localisedPriceString;
    NuvUINode* root = FindUINode(WindowPath(kForegroundRoot, popup.c_str()).c_str());
    // The price is written before the window comes to the front, so the popup does not appear with
    // an old text.
    SetNodeText(Tagged(root, "ItemCost"), text);
    SetForegroundWindow(popup.c_str());
}

void GAWorldSelectFadeIn() {
    CallNamed<&MainFlowNode::WorldSelectFadeIn>();
}

void GAWorldSelectFadeOut() {
    MainFlowNode* node = NamedMainFlowNode();
    if (!node) return;
    // The node starts its fade first, and then the main menu becomes the current window.
    node->WorldSelectFadeOut();
    SetCurrentMenuWindow("MainMenu");
}

// The names are what the menu scripts call. The strings after them give the return and parameter
// types and must match the function, with "string&" standing for a NuvString reference.
void RegisterFlowScriptFunctions() {
    NuvLuaRegisterFunction("GAResizeSplashScreen", "void", "NuvObject", &GAResizeSplashScreen);
    NuvLuaRegisterFunction("GAIsInGame", "bool", "void", &GAIsInGame);
    NuvLuaRegisterFunction("GAStartGame", "void", "void", &GAStartGame);
    NuvLuaRegisterFunction("GARestartGame", "bool", "void", &GARestartGame);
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
    // The template turns a member function of the node into a plain function, so simple forwards
    // need no wrapper of their own.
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
    NuvLuaRegisterFunction("GAIsOffered", "bool", "const char*", &GAIsOffered);
    NuvLuaRegisterFunction("GAExitGame", "void", "void", &GAExitGame);
    NuvLuaRegisterFunction("GARefreshInputScheme", "void", "void", &GARefreshInputScheme);
    NuvLuaRegisterFunction("GAStartCreditsSequence", "void", "void", &CallNamed<&MainFlowNode::StartCredits>);
    NuvLuaRegisterFunction("GAEndCreditsSequence", "void", "void", &CallNamed<&MainFlowNode::EndCredits>);
    NuvLuaRegisterFunction("GAShowCommonBackground", "void", "void",
                           &CallNamed<&MainFlowNode::ShowCommonBackground>);
    NuvLuaRegisterFunction("GAIsUnlockableUnlocked", "bool", "string&", &GAIsUnlockableUnlocked);
    NuvLuaRegisterFunction("GACanAffordWorld", "bool", "const char*", &GACanAffordWorld);
    NuvLuaRegisterFunction("GAShowUnlockWorldPopup", "void", "const char*", &GAShowUnlockWorldPopup);
    NuvLuaRegisterFunction("GAExitApp", "void", "void", &GAExitApp);
    NuvLuaRegisterFunction("GAWorldSelectFadeIn", "void", "void", &GAWorldSelectFadeIn);
    NuvLuaRegisterFunction("GAWorldSelectFadeOut", "void", "void", &GAWorldSelectFadeOut);
    NuvLuaRegisterFunction("GAShouldShowWorldSelect", "bool", "void", &GAShouldShowWorldSelect);
    NuvLuaRegisterFunction("GASetShouldShowWorldSelect", "void", "bool", &GASetShouldShowWorldSelect);
}
