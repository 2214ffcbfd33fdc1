/*
 * Gives the scripts access to the community features: daily goal and daily level, the player's
 * team, and loading tips. The lookups go from QirApplication to the profile and on to its
 * services, and a missing link makes a call do nothing or answer false. A paid team change runs
 * from GAChangeTeam through ApplyTeam, which stores the team and opens a loading popup; the popup
 * then calls GALoadTeamAssets to swap the effects and close it. The two register functions connect
 * all this to Lua, to the populator manager and to the window-changed event.
 */
#include "CommunityScriptFunctions.h"

#include "CommunityGoalService.h"
#include "CommunityServiceManager.h"
#include "CommunityStatusMenu.h"
#include "DailyGoalService.h"
#include "DailyGoalTimerUpdatableNode.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "GameScriptSupport.h"
#include "LoadingTips.h"
#include "MainFlowNode.h"
#include "NuvAny.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUINode.h"
#include "PopupChangeTeamsPopulator.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirStorePlatform.h"
#include "QirUIPopulatorManager.h"
#include "QirWindowSystem.h"
#include "UnlockManager.h"

namespace {

// Where the team loading popup's spinner turns, under its text.
constexpr float kTeamLoadingSpinnerHeight = 0.6f;

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

CommunityServiceManager* Services() {
    GameProfile* profile = Profile();
    return profile ? profile->GetCommunityServices() : nullptr;
}

DailyGoalService* DailyGoal() {
    return Services() ? Services()->GetDailyGoalService() : nullptr;
}

// Accepts an int or a text holding one, so "12" gives 12. The fallback covers a missing node, a
// missing property and other types; text that is no number gives atoi's 0 instead.
int IntProperty(NuvUINode* node, const char* name, int fallback) {
    NuvAny* value = node ? node->GetProperty(name) : nullptr;
    if (!value) return fallback;
    if (const int* number = value->Get<int>()) return *number;
    if (const NuvString* text = value->Get<NuvString>()) return atoi(text->c_str());
    return fallback;
}

void GAClearCommunityNewGoalFlag() {
    if (Services() && Services()->GetCommunityGoalService())
        Services()->GetCommunityGoalService()->ClearNewGoal();
}

// Node needs a constructor taking the UI node and the daily goal service. The service is passed on
// as found, null included, when there is no profile or no community services.
template <class Node>
void BindDailyGoalNode(NuvObject* object) {
    NuvUINode* node = NuvCast<NuvUINode>(object);
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (!node || !windows) return;
    windows->AddUpdatableNode(new Node(node, DailyGoal()));
}

bool GAIsDailyLevelViewed() {
    return Services() && Services()->IsDailyLevelViewed();
}

void GASetDailyLevelViewed(bool viewed) {
    if (Services()) Services()->SetDailyLevelViewed(viewed);
}

void GADailyStandingsTooltipViewed() {
    if (GameProfile* profile = Profile()) {
        profile->SetDailyStandingsTooltipViewed(true);
        profile->SetDirty();
    }
}

void GAClaimDailyReward() {
    ClaimDailyLevelReward();
}

// A window that opens with a loading tip (a loading screen) shows a new tip.
void ShowLoadingTipOf(const NuvUINode* root) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    // Called on each change of the current window. Windows without a "loading_tip" node are left
    // alone; for the others, populating the node again is what brings up the new tip.
    NuvUINode* tip = root ? root->GetFirstChildWithTag(NuvString("loading_tip")) : nullptr;
    if (tip && windows && windows->GetPopulatorManager())
        windows->GetPopulatorManager()->PopulateNode(tip, 0);
}

}  // namespace

// Needs the "team_selection" unlock as well as a waiting reward, so a player who cannot choose a
// team yet is not offered one. HasData is asked before IsRewardPending.
bool HasPendingDailyLevelReward() {
    GameProfile* profile = Profile();
    UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    DailyLevelService* daily = Services() ? Services()->GetDailyLevelService() : nullptr;
    return unlocks && unlocks->IsUnlocked(NuvString("team_selection")) && daily && daily->HasData() &&
           daily->IsRewardPending();
}

void ClaimDailyLevelReward() {
    // The check has already walked through Services() and the daily level service, so neither can
    // be null in the call that follows it.
    if (HasPendingDailyLevelReward()) Services()->GetDailyLevelService()->CollectParticipationReward();
}

void GARefreshCommunityStatus() {
    if (Services()) Services()->RefreshAll();
}

bool GAHasCommunityStatusFailed() {
    auto* flow = dynamic_cast<MainFlowNode*>(GetActiveGameFlowNode());
    CommunityStatusMenu* menu = flow ? flow->GetCommunityStatusMenu() : nullptr;
    return menu && menu->HasFailedRequest();
}

namespace {

// The team changes, its effects load behind the loading popup.
void ApplyTeam(GameProfile* profile, int team) {
    // The old team must be read before SetTeam overwrites it: the effects switch and the
    // TeamChanged event both need the pair.
    const int oldTeam = profile->GetTeam();
    profile->SetTeam(team);
    if (team != 0 && team != 1) return;
    NuvObject* popup = GAShowLoadingPopup(
        "popup_loading_change_teams",
        team == 0 ? "[ID_POPUP_LOADING_CHANGE_TO_RAINBOW]" : "[ID_POPUP_LOADING_CHANGE_TO_INFERNO]",
        "GALoadTeamAssets");
    if (popup) {
        // The popup runs the loading once it is on screen (GALoadTeamAssets);
        // the spinner turns until the loading is done.
        popup->SetProperty("old_team", NuvAny(oldTeam));
        // GALoadTeamAssets reads both values back from the popup by these names, so a renamed
        // property would make it fall back to its default of 2.
        popup->SetProperty("new_team", NuvAny(team));
        ShowActivityIndicator(true, kTeamLoadingSpinnerHeight);
    } else if (auto* flow = dynamic_cast<MainFlowNode*>(GetActiveGameFlowNode())) {
        // No popup to wait behind: the effects load at once.
        flow->SwitchTeamEffects(oldTeam, team);
    }
    // With a popup open, listeners hear of the change before the new effects are loaded, since the
    // loading waits for the popup. The profile already holds the new team by then.
    QirApplication* application = QirApplication::Get();
    if (application && application->m_eventsManager)
        application->m_eventsManager->TeamChanged.Fire(oldTeam, team);
}

}  // namespace

// Any number goes: 0 and 1 load their effects behind the loading popup and
// tell the hub, the others only change the profile. The scripts choose the
// first team through it (ZovChooseTeam, which asks GAGetTeam first); a paid
// change goes through GAChangeTeam.
void GASetTeam(int team) {
    if (GameProfile* profile = Profile()) ApplyTeam(profile, team);
}

bool GAChangeTeam(NuvObject* button) {
    GameProfile* profile = Profile();
    if (!profile || !gamescript::OfferedNow(MainFlowNode::Offer::TeamChange)) return false;
    NuvUINode* node = NuvCast<NuvUINode>(button);
    // A button without a team gives -1 and is refused below, while one without a cost counts as
    // free.
    const int team = IntProperty(node, "team", -1);
    const int cost = IntProperty(node, "cost", 0);
    if ((team != GameProfile::TEAM_RAINBOW && team != GameProfile::TEAM_METAL) || cost < 0) return false;
    QirWindowSystem* windows = QirWindowSystem::Get();
    // The current foreground window is closed before the coins are compared, so that the
    // not-enough-currency popup or the loading popup opens after it has gone. A cost equal to the
    // balance is accepted: 500 coins pay for 500.
    if (windows) windows->SetForegroundWindow(nullptr, 1);
    if (cost > profile->GetCurrency()) {
        GARaiseNotEnoughCurrencyPopup();
        return false;
    }
    if (cost > 0) profile->SpendCurrency(cost);
    ApplyTeam(profile, team);
    return true;
}

// Second half of ApplyTeam's popup route. The effects are switched first, so the popup covers the
// wait; popup and spinner are then removed even when the active flow node is not a MainFlowNode,
// or the player would be stuck behind them.
void GALoadTeamAssets(NuvObject* popup, NuvObject*) {
    NuvUINode* node = NuvCast<NuvUINode>(popup);
    if (auto* flow = dynamic_cast<MainFlowNode*>(GetActiveGameFlowNode()))
        flow->SwitchTeamEffects(IntProperty(node, "old_team", 2), IntProperty(node, "new_team", 2));
    if (QirWindowSystem* windows = QirWindowSystem::Get())
        windows->DismissPopUp("popup_loading_change_teams");
    ShowActivityIndicator(false, kTeamLoadingSpinnerHeight);
}

void RegisterCommunityScriptFunctions() {
    NuvLuaRegisterFunction("GAClearCommunityNewGoalFlag", "void", "void", &GAClearCommunityNewGoalFlag);
    NuvLuaRegisterFunction("GABindDailyGoalTimerNode", "void", "NuvObject",
                           &BindDailyGoalNode<DailyGoalTimerUpdatableNode>);
    NuvLuaRegisterFunction("GABindDailyGoalExpiredNode", "void", "NuvObject",
                           &BindDailyGoalNode<DailyGoalExpiredUpdatableNode>);
    NuvLuaRegisterFunction("GARefreshCommunityStatus", "void", "void", &GARefreshCommunityStatus);
    NuvLuaRegisterFunction("GAHasCommunityStatusFailed", "bool", "void", &GAHasCommunityStatusFailed);
    NuvLuaRegisterFunction("GAIsDailyLevelViewed", "bool", "void", &GAIsDailyLevelViewed);
    NuvLuaRegisterFunction("GASetDailyLevelViewed", "void", "bool", &GASetDailyLevelViewed);
    NuvLuaRegisterFunction("GASetTeam", "void", "int", &GASetTeam);
    NuvLuaRegisterFunction("GAChangeTeam", "bool", "NuvObject", &GAChangeTeam);
    // ApplyTeam hands this name to the loading popup as a string, so the two must be changed
    // together.
    NuvLuaRegisterFunction("GALoadTeamAssets", "void", "NuvObject,NuvObject", &GALoadTeamAssets);
    NuvLuaRegisterFunction("GADailyStandingsTooltipViewed", "void", "void", &GADailyStandingsTooltipViewed);
    NuvLuaRegisterFunction("DGHasPendingDailyReward", "bool", "void", &HasPendingDailyLevelReward);
    NuvLuaRegisterFunction("DGClaimDailyReward", "void", "void", &GAClaimDailyReward);
    NuvLuaRegisterFunction("LTGetLoadingTipCount", "int", "void", &GetLoadingTipCount);
    NuvLuaRegisterFunction("LTGetLoadingTipImageNode", "string", "int", &GetLoadingTipImageNode);
    NuvLuaRegisterFunction("LTGetLoadingTipStringID", "string", "int", &GetLoadingTipStringId);
    NuvLuaRegisterFunction("LTGetRandomLoadingTip", "int", "void", &GetRandomLoadingTip);
}

void RegisterCommunityPopulators(QirUIPopulatorManager* populators) {
    if (!populators) return;
    populators->Register(NuvString("loading_tip_populator"), new LoadingTipPopulator());
    populators->Register(NuvString("community_status_menu_populator"), new CommunityStatusMenuPopulator());
    populators->Register(NuvString("change_teams_populator"), new PopupChangeTeamsPopulator());
    populators->Register(NuvString("community_reward_populator"), new CommunityRewardPopulator());
    QirApplication* application = QirApplication::Get();
    if (QirEventsManager* hub = application ? application->m_eventsManager : nullptr) {
        // Removing before adding keeps the listener single if registration runs again; otherwise
        // one window change would draw several tips.
        hub->CurrentWindowChanged.RemoveFunction(&ShowLoadingTipOf);
        hub->CurrentWindowChanged.AddFunction(&ShowLoadingTipOf);
    }
}
