/*
 * Ties three application events to the end-of-game windows: a currency refresh refills the bar, a
 * skipped rank raises the profile's rank and refits the texts, and a shared score hides the reward
 * label. The constructor subscribes to the hub and the destructor unsubscribes, so the hub has to
 * outlive the updater. The free functions at the end act on the same windows without needing an
 * updater.
 */
#include "ResultsUpdater.h"

#include "CountdownDigits.h"
#include "GameProfile.h"
#include "MainFlowNode.h"
#include "NuvUIAnimationManager.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirEventsManager.h"
#include "QirUIPopulatorManager.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

namespace {
// Shared by all updaters. While it is null, StartGoalsSequence does nothing.
ResultsUpdater::GoalsSequenceStarter s_goalsSequence = nullptr;

NuvUINode* RootOf(QirWindow* window) {
    return window ? window->GetRootNode() : nullptr;
}

QirWindowSystem* AppWindows() {
    return QirWindowSystem::Get();
}
}  // namespace

void ResultsUpdater::SetGoalsSequenceStarter(GoalsSequenceStarter starter) {
    s_goalsSequence = starter;
}

ResultsUpdater::ResultsUpdater(MainFlowNode* owner, NuvUIManager* ui, const NuvString& windowPath,
                               QirEventsManager* hub, QirWindowSystem* windows)
    : m_owner(owner), m_ui(ui), m_windowPath(windowPath), m_windows(windows) {
    QirApplication* app = QirApplication::Get();
    // A hub passed in wins over the application's. With neither, the object is still usable but
    // hears no events.
    m_hub = hub ? hub : (app ? app->m_eventsManager : nullptr);
    if (!m_hub) return;
    m_hub->CurrencyBarRefresh.AddMethod(this, &ResultsUpdater::OnCurrencyBarRefresh);
    m_hub->RankSkipped.AddMethod(this, &ResultsUpdater::OnSkipRank);
    m_hub->TwitterScoreShared.AddMethod(this, &ResultsUpdater::OnTwitterRewardGranted);
}

// Every AddMethod in the constructor needs its RemoveMethod here, or the hub would call into a
// deleted object. The stored m_hub is used, so it is the same hub that was subscribed to.
ResultsUpdater::~ResultsUpdater() {
    if (!m_hub) return;
    m_hub->CurrencyBarRefresh.RemoveMethod(this, &ResultsUpdater::OnCurrencyBarRefresh);
    m_hub->RankSkipped.RemoveMethod(this, &ResultsUpdater::OnSkipRank);
    m_hub->TwitterScoreShared.RemoveMethod(this, &ResultsUpdater::OnTwitterRewardGranted);
}

// Looked up on each call when none was passed in, so a window system created after the updater is
// still found.
QirWindowSystem* ResultsUpdater::Windows() const {
    return m_windows ? m_windows : AppWindows();
}

void ResultsUpdater::StartGoalsSequence() {
    if (s_goalsSequence) s_goalsSequence(*this);
}

void ResultsUpdater::OnCurrencyBarRefresh() {
    QirWindowSystem* windows = Windows();
    NuvUINode* bar =
        ChildAt(RootOf(windows ? windows->GetCurrentWindow() : nullptr), "CurrencyBar/currency_container");
    QirUIPopulatorManager* populators = windows ? windows->GetPopulatorManager() : nullptr;
    if (bar && populators) populators->PopulateNode(bar, 0);
}

// The rank is raised before windows are looked at, so the skip counts even without a window
// system. Sizing comes after LateUpdate to work on the texts as that update leaves them.
void ResultsUpdater::OnSkipRank(NuvUINode*) {
    GameProfile* profile = m_owner ? m_owner->GetProfile() : nullptr;
    if (profile) profile->RankUp();
    QirWindowSystem* windows = Windows();
    if (!windows) return;
    windows->LateUpdate();
    if (NuvUINode* root = RootOf(windows->GetCurrentWindow())) windows->AutosizeTextNodeRecursive(root);
}

void ResultsUpdater::OnTwitterRewardGranted() {
    QirWindowSystem* windows = Windows();
    if (!windows) return;
    // A foreground popup takes precedence over the menu window behind it.
    QirWindow* window =
        windows->GetForegroundWindow() ? windows->GetForegroundWindow() : windows->GetCurrentWindow();
    NuvUINode* root = RootOf(window);
    if (!root) return;
    // The label's tag depends on the window; under any other root nothing is hidden.
    const char* label = root->GetNodeName() == "ResultsWish"   ? "value"
                        : root->GetNodeName() == "PopupRankUp" ? "ItemReward"
                                                               : nullptr;
    if (!label) return;
    if (NuvUINode* node = Tagged(Tagged(root, "TwitterButton"), label)) node->SetVisible(false);
}

void DismissStorePopup() {
    QirWindowSystem* windows = AppWindows();
    if (NuvUINode* popup =
            ChildAt(RootOf(windows ? windows->GetCurrentWindow() : nullptr), "Buttons_GameOver/popup_store"))
        popup->SetVisible(false);
}

void ToggleConsumablesTooltip(int activeWish) {
    QirWindowSystem* windows = AppWindows();
    if (!windows) return;
    NuvUINode* tooltip = ChildAt(RootOf(windows->GetCurrentWindow()),
                                 "Carousel/ResultsSummary/container_consumableicons/consumable_tooltip_0");
    if (activeWish == 4) {
        if (tooltip) tooltip->SetVisible(false);
        windows->LaunchPopUp("popup_buy_consumables");
        return;
    }
    if (!tooltip) return;
    // Read once, before anything changes, so the clip and the new visibility agree: a hidden
    // tooltip plays "tooltip_popin" and becomes visible. Without an animation manager it still
    // toggles.
    const bool shown = tooltip->IsVisible();
    if (NuvUIAnimationManager* animations = windows->GetAnimationManager())
        animations->PlayAnimation(tooltip, shown ? "tooltip_popout" : "tooltip_popin", true);
    tooltip->SetVisible(!shown);
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent("ZOV2Audio/master/sfx/goal_screen/goal_popup");
}
