/*
 * Signs a player in through Game Center. Login works from the id and token held in the user, while
 * Bind takes the id and alias from the local player and only the token from the user. Between
 * Start and Stop, error 40001 from the server is passed on as PlayerError.
 */
#include "VantryAuthServiceGameCenter.h"

#include "VantryServer.h"

VantryAuthServiceGameCenter::VantryAuthServiceGameCenter(VantryOnlineServices* root)
    : VantryAuthService("auth_gamecenter", 0x400003, root), m_player(this) {}

VantryAuthServiceGameCenter::~VantryAuthServiceGameCenter() {
    PlayerAuthenticated.Clear();
    PlayerChanged.Clear();
    PlayerError.Clear();
}

void VantryAuthServiceGameCenter::Start(VantryOnlineServices*) {
    m_server->AddErrorHandler(kPlayerError,
                              VantryServer::ErrorHandler(this, &VantryAuthServiceGameCenter::OnPlayerError));
}

void VantryAuthServiceGameCenter::Stop(VantryOnlineServices*) {
    m_server->RemoveErrorHandler(
        kPlayerError, VantryServer::ErrorHandler(this, &VantryAuthServiceGameCenter::OnPlayerError));
}

bool VantryAuthServiceGameCenter::LoadCredentials(std::shared_ptr<VantryUser>& out, VantryOnlineServices*) {
    // Checked before the storage, so a stored user is not restored while there is no local player.
    if (!m_player.IsAvailable()) return false;
    return LoadStoredUser(out, true);
}

uint64_t VantryAuthServiceGameCenter::Login(std::shared_ptr<VantryUser>& user) {
    const VantryUser record = *user;
    return SendAuthRequest(false, user, [&record](NuvDataTree& login) {
        login.GetOrAddChild("type").SetValue("gamecenter");
        login.GetOrAddChild("platform").SetValue("ios");
        login.GetOrAddChild("id").SetValue(record.m_authServiceId);
        login.GetOrAddChild("token").SetValue(record.m_authServiceToken);
    });
}

uint64_t VantryAuthServiceGameCenter::Bind(std::shared_ptr<VantryUser>& user) {
    const NuvString token = user->m_authServiceToken;
    // Read now, not taken from the user, so the account being bound is that of the present local
    // player.
    const NuvString id = m_player.GetPlayerId();
    const NuvString alias = m_player.GetAlias();
    return SendAuthRequest(true, user, [&](NuvDataTree& login) {
        login.GetOrAddChild("type").SetValue("gamecenter");
        login.GetOrAddChild("id").SetValue(id);
        login.GetOrAddChild("token").SetValue(token);
        login.GetOrAddChild("alias").SetValue(alias);
    });
}

void VantryAuthServiceGameCenter::OnPlayerError(int64_t, std::shared_ptr<VantryRequest>) {
    // Only tells the listeners; the current user is not logged out here.
    PlayerError.Fire();
}
