#include "InGameServices.h"

#include "MainFlowNode.h"
#include "NuvString.h"
#include "QirApplication.h"
#include "QirGameCenter.h"
#include "QirGameCenterAchievements.h"
#include "QirGameCenterLeaderboards.h"
#include "QirReachabilityObserver.h"

namespace {
QirGameCenter* Bridge() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_platform.m_gameCenter : nullptr;
}
}  // namespace

InGameServices::InGameServices(MainFlowNode* game) : m_game(game) {
    if (!IQirInGameServices::Get()) IQirInGameServices::Set(this);
}

InGameServices::~InGameServices() {
    if (IQirInGameServices::Get() == this) IQirInGameServices::Set(nullptr);
}

// The application's shared observer: what every other online feature asks.
bool InGameServices::IsNetworkReachable() {
    return QirIsNetworkReachable();
}

bool InGameServices::HasGameCenter() {
    return Bridge() != nullptr;
}

bool InGameServices::IsGameCenterAvailable() {
    return Bridge() && Bridge()->IsAvailable();
}

bool InGameServices::IsLocalPlayerAuthenticated() {
    return Bridge() && Bridge()->IsAuthenticated();
}

void InGameServices::ShowLeaderboard(const char* category) {
    if (QirGameCenterLeaderboards* boards = Bridge() ? Bridge()->GetLeaderboards() : nullptr)
        boards->ShowLeaderboard(NuvString(category ? category : ""));
}

void InGameServices::ShowAchievements() {
    if (QirGameCenterAchievements* achievements = Bridge() ? Bridge()->GetAchievements() : nullptr)
        achievements->ShowAchievements();
}

void InGameServices::ShowGameCenterAlert() {
    if (QirGameCenter* bridge = Bridge()) bridge->ShowDisabledAlert();
}

void InGameServices::StartCoinTrail(NuvUINode* from, NuvUINode* to) {
    // Only while the game is the active flow node: another one (the store)
    // has the screen, and the game's world under it shows nothing.
    if (m_game && IGameFlow::GetActive() == static_cast<IGameFlow*>(m_game)) m_game->StartCoinTrail(from, to);
}
