/*
 * Drives the community panel from the daily level service's events. A hub event changes the menu's
 * state, then the panel is repopulated; the populator finds the menu again through the main flow
 * node, reads that state and passes it to Fill, which picks the view. The state must therefore be
 * set before the panel is repopulated. The texts and bars are written by Fill, while
 * UpdateTimeText writes the remaining time on its own.
 */
#include "CommunityStatusMenu.h"

#include "CommunityServiceManager.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "MainFlowNode.h"
#include "NuvFlowControlManager.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirReachabilityObserver.h"
#include "QirUIPopulatorManager.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "QirWorldDefinition.h"

namespace {

// Null in gives null out, so look-ups can be nested and a missing parent simply leaves its
// children unfound.
NuvUINode* Tagged(NuvUINode* root, const char* tag) {
    return root ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

// A null node, or one that holds no text, fails the cast and is left alone.
void SetText(NuvUINode* node, const NuvString& text) {
    if (auto* textNode = dynamic_cast<NuvUITextInterface*>(node)) textNode->SetText(text);
}

void Show(NuvUINode* node, bool on) {
    if (node) node->SetVisible(on);
}

// Gives null when the window, its root or the panel is missing. The constructor is the one caller,
// so a menu built before the main menu window exists keeps a null panel and its own refreshes do
// nothing.
NuvUINode* FindPanel() {
    QirWindow* window = QirWindowSystem::FindWindow("RootMenuWindow/MainMenu");
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    NuvUINode* panel = root ? root->GetChildByContext(NuvString("ResultsCommunity")) : nullptr;
    return Tagged(panel, "MainContent");
}

}  // namespace

CommunityStatusMenu::CommunityStatusMenu(QirEventsManager* hub, CommunityServiceManager* services)
    : m_hub(hub), m_services(services) {
    // The hub is given pointers to this object, so each method added here needs its matching
    // removal in the destructor.
    if (m_hub) {
        m_hub->CommunityRequestStarted.AddMethod(this, &CommunityStatusMenu::OnCommunityUpdateStarted);
        m_hub->CommunityRequestCompleted.AddMethod(this, &CommunityStatusMenu::OnCommunityInfoUpdated);
        m_hub->CommunityRequestFailed.AddMethod(this, &CommunityStatusMenu::OnCommunityUpdateFailed);
        m_hub->NetworkReachabilityChanged.AddMethod(this, &CommunityStatusMenu::OnReachabilityChanged);
    }
    m_mainContent = FindPanel();
    Repopulate();
}

CommunityStatusMenu::~CommunityStatusMenu() {
    // Without these removals the hub would go on calling into a destroyed menu.
    if (!m_hub) return;
    m_hub->CommunityRequestStarted.RemoveMethod(this, &CommunityStatusMenu::OnCommunityUpdateStarted);
    m_hub->CommunityRequestCompleted.RemoveMethod(this, &CommunityStatusMenu::OnCommunityInfoUpdated);
    m_hub->CommunityRequestFailed.RemoveMethod(this, &CommunityStatusMenu::OnCommunityUpdateFailed);
    m_hub->NetworkReachabilityChanged.RemoveMethod(this, &CommunityStatusMenu::OnReachabilityChanged);
}

void CommunityStatusMenu::Repopulate() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (m_mainContent && windows && windows->GetPopulatorManager())
        windows->GetPopulatorManager()->PopulateNode(m_mainContent, 0);
}

// Swaps the result nodes for the loading node in place, without running the populator. It does not
// touch m_state; the callers set that.
void CommunityStatusMenu::ShowLoading(bool loading) {
    Show(Tagged(m_mainContent, "ResultsBar"), !loading);
    Show(Tagged(m_mainContent, "Info"), !loading);
    Show(Tagged(m_mainContent, "Loading"), loading);
}

void CommunityStatusMenu::OnCommunityUpdateStarted(CommunityService* service) {
    // Starts of other services are ignored. The cast makes both sides the same pointer type for
    // the comparison.
    if (!m_services || service != (CommunityService*)m_services->GetDailyLevelService()) return;
    ShowLoading(true);
    m_state = STATE_LOADING;
    // A new request clears the earlier failure, so HasFailedRequest answers false while this one
    // is running.
    m_failedRequest = false;
}

// Finishes a request, but only once the service holds data. If the first request fails with no
// data, this returns early: m_state stays STATE_LOADING and the loading nodes stay as they are.
// The failure is still known, because the caller has already set m_failedRequest.
void CommunityStatusMenu::Ended(int state) {
    DailyLevelService* daily = m_services ? m_services->GetDailyLevelService() : nullptr;
    if (!daily || !daily->HasData()) return;
    // Set before Repopulate, since the populator reads it back through GetState.
    m_state = state;
    ShowLoading(false);
    Repopulate();
}

void CommunityStatusMenu::OnCommunityInfoUpdated(CommunityService* service) {
    // The failure flag follows the daily level's requests alone, whereas Ended below runs
    // whichever service reported.
    if (m_services && service == (CommunityService*)m_services->GetDailyLevelService())
        m_failedRequest = false;
    Ended(STATE_UPDATED);
}

void CommunityStatusMenu::OnCommunityUpdateFailed(CommunityService* service, const NuvString&) {
    if (m_services && service == (CommunityService*)m_services->GetDailyLevelService())
        m_failedRequest = true;
    Ended(STATE_FAILED);
}

void CommunityStatusMenu::OnReachabilityChanged() {
    // The state needs no change, as Fill asks for the reachability itself and puts the offline
    // view first.
    Repopulate();
}

void CommunityStatusMenu::UpdateTimeText() {
    // The text node is looked up on each call, so a panel without "TimeText" costs a search and
    // changes nothing.
    DailyLevelService* daily = m_services ? m_services->GetDailyLevelService() : nullptr;
    if (daily) SetText(Tagged(m_mainContent, "TimeText"), daily->GetRemainingTimeText());
}

// ---------------------------------------------------------------------------
// Populator

void CommunityStatusMenuPopulator::Fill(NuvUINode* panel, int state, CommunityServiceManager* services,
                                        int team, int world) {
    if (!panel) return;
    DailyLevelService* daily = services ? services->GetDailyLevelService() : nullptr;
    // All direct children are hidden first, so that a view left from an earlier fill cannot stay
    // visible beside the new one.
    for (NuvUINode* child : panel->GetChildren()) child->SetVisible(false);
    const char* message = nullptr;
    // The order decides: a failed state or an unreachable network shows the offline text even
    // while a request is loading.
    if (state == CommunityStatusMenu::STATE_FAILED || !QirIsNetworkReachable())
        message = "[ID_COMMUNITY_MENU_OFFLINE]";
    else if (state == CommunityStatusMenu::STATE_LOADING || !daily || !daily->IsUpdated())
        message = "[ID_COMMUNITY_MENU_RETRIEVING_DATA]";
    // Both messages use the same node and differ only in text. Past this block daily is not null,
    // because a null service has picked one of the two messages.
    if (message) {
        NuvUINode* offline = Tagged(panel, "OfflineNode");
        Show(offline, true);
        SetText(Tagged(offline, "text_description"), NuvString(message));
        return;
    }
    Show(Tagged(panel, "OnlineNode"), true);
    NuvUINode* bar = Tagged(panel, "ResultsBar");
    // The share of team 0. With f = 0.75 the camp bar is scaled to 0.75, the metal bar to 0.25 and
    // the line is anchored at x = 0.25, so the three must be changed together.
    const float f = daily->GetRainbowFraction();
    if (NuvUINode* line = Tagged(bar, "ResultsLine")) {
        NuvVector3 anchor = line->GetAnchor();
        anchor.x = 1.0f - f;
        line->SetAnchor(anchor);
    }
    if (NuvUINode* camp = Tagged(bar, "ResultsBarCamp")) {
        NuvVector3 scale = camp->GetScale();
        scale.x = f;
        camp->SetScale(scale);
    }
    if (NuvUINode* metal = Tagged(bar, "ResultsBarMetal")) {
        NuvVector3 scale = metal->GetScale();
        scale.x = 1.0f - f;
        metal->SetScale(scale);
    }
    SetText(Tagged(bar, "ScoreCamp"), daily->GetTeamScoreText(0));
    SetText(Tagged(bar, "ScoreMetal"), daily->GetTeamScoreText(1));
    // Team 0 is the camp side and team 1 the metal side. A team value that is neither shows both
    // join buttons and no "your team" mark.
    Show(Tagged(bar, "JoinTeamCampButton"), team != 0);
    Show(Tagged(bar, "JoinTeamMetalButton"), team != 1);
    Show(Tagged(bar, "YourTeamCamp"), team == 0);
    Show(Tagged(bar, "YourTeamMetal"), team == 1);

    NuvUINode* info = Tagged(panel, "Info");
    const QirWorldDefinition* worldRow = GetWorldDefinition(world);
    NuvString key;
    // The world's name key is itself a format, filled with 0 before it is translated; the
    // translated name and the level name are then joined with a space.
    NuvString::Format(key, DailyLevelService::GetLevelNameKey(worldRow), 0);
    NuvString worldName;
    NuvTranslationManager::Translate(worldName, nullptr, key.c_str());
    NuvString level;
    NuvString::Format(level, "%s %s", worldName.c_str(), daily->FormatLevelName(worldRow).c_str());
    SetText(Tagged(info, "DailyLevel"), level);
    SetText(Tagged(info, "RewardText"), daily->GetRewardText());
}

void CommunityStatusMenuPopulator::Populate(NuvUINode* node, uint32_t) {
    QirApplication* application = QirApplication::Get();
    // This fallback gives the offline view when the flow node or its menu cannot be found.
    int state = CommunityStatusMenu::STATE_FAILED;
    MainFlowNode* flow =
        (application && application->m_flowControlManager)
            ? NuvCast<MainFlowNode>(application->m_flowControlManager->FindNode("MainFlowNode"))
            : nullptr;
    if (flow && flow->GetCommunityStatusMenu()) state = flow->GetCommunityStatusMenu()->GetState();
    GameProfile* profile = application ? application->m_gameProfile : nullptr;
    // Without a profile Fill gets null services, which it answers with one of the two message
    // views.
    Fill(node, state, profile ? profile->GetCommunityServices() : nullptr,
         profile ? profile->GetTeam() : GameProfile::TEAM_NONE, profile ? profile->GetWorld() : 0);
}

void CommunityStatusMenuPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    if (!node) return;
    Populate(node, userValue);
    if (QirWindowSystem* windows = QirWindowSystem::Get()) {
        // The labels that must fit their frames are sized to the new texts.
        windows->AutosizeTextNodeRecursive(node);
        windows->OnWindowContentChanged();
    }
}
