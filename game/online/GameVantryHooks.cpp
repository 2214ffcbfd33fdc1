/*
 * Carries the online manager's requests to the game's window system, leaderboards and script
 * helpers. The calls that go through the boards or the window system look them up anew each time
 * and do nothing while they do not exist. The class keeps no state, so the one shared instance can
 * be handed out at any time.
 */
#include "GameVantryHooks.h"

#include "CountdownDigits.h"
#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "LeaderboardManager.h"
#include "LeaderboardUpdater.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirStorePlatform.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

namespace {
LeaderboardManager* Boards() {
    return LeaderboardManager::Get();
}

NuvUINode* CurrentRoot() {
    return CurrentMenuWindowRoot();
}
}  // namespace

GameVantryHooks& GameVantryHooks::Instance() {
    // Made on the first call and kept until the process ends, so a pointer given to the manager
    // stays valid.
    static GameVantryHooks hooks;
    return hooks;
}

bool GameVantryHooks::GetCurrentWindowName(NuvString& out) {
    NuvUINode* root = CurrentRoot();
    if (!root) return false;
    out = root->GetNodeName();
    return true;
}

void GameVantryHooks::ShowLoginMessage(const NuvString& text) {
    // The notices' window lies over every other window, popups included;
    // it opens with its first notice.
    QirWindow* notices = QirWindowSystem::FindWindowOrWarn("RootCursorWindow/Notices");
    // Without the window or the tagged node nothing is activated.
    NuvUINode* login = notices ? Tagged(notices->GetRootNode(), "VantryLogin") : nullptr;
    if (!login) return;
    notices->SetActive(true);
    // A missing or non-text child gives null; the animation then still runs with the old text.
    if (auto* line = dynamic_cast<NuvUITextInterface*>(ChildAt(login, "Rectangle/TextLine")))
        line->SetText(text);
    RestartAnimation(QirWindowSystem::Get(), login, "VantryLoginAnimation");
}

void GameVantryHooks::SubmitBestScore(int scoreType) {
    if (LeaderboardManager* boards = Boards()) boards->SubmitBestScore(scoreType);
}

void GameVantryHooks::RegisterLeaderboards() {
    if (LeaderboardManager* boards = Boards()) boards->RegisterLeaderboards();
}

void GameVantryHooks::HideActivityIndicator() {
    ShowActivityIndicator(false, 0.0f);
}

void GameVantryHooks::RefreshLeaderboard() {
    GARefreshLeaderboard();
}

void GameVantryHooks::LaunchPopUp(const char* name) {
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->LaunchPopUp(name);
}

void GameVantryHooks::DismissPopUp(const char* name) {
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->DismissPopUp(name);
}

void GameVantryHooks::UpdateStatusBar() {
    GAUpdateStatusBar();
}
