#include "GameVantryHooks.h"

#include "CountdownDigits.h"
#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "LeaderboardManager.h"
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
    QirApplication* application = QirApplication::Get();
    GameProfile* profile = application ? application->m_gameProfile : nullptr;
    return profile ? profile->GetLeaderboardManager() : nullptr;
}

NuvUINode* CurrentRoot() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = windows ? windows->GetCurrentWindow() : nullptr;
    return window ? window->GetRootNode() : nullptr;
}
}  // namespace

GameVantryHooks& GameVantryHooks::Instance() {
    static GameVantryHooks hooks;
    return hooks;
}

bool GameVantryHooks::GetCurrentWindowName(NuvString& out) {
    NuvUINode* root = CurrentRoot();
    if (!root) return false;
    out = root->GetName();
    return true;
}

void GameVantryHooks::ShowLoginMessage(const NuvString& text) {
    NuvUINode* login = Tagged(CurrentRoot(), "VantryLogin");
    if (!login) return;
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
    QirApplication* application = QirApplication::Get();
    if (application && application->m_eventsManager) application->m_eventsManager->LeaderboardUpdated.Fire();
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
