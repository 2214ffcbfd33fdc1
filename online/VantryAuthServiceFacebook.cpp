/*
 * Signs a player in with a Facebook token. MakeUser wraps the token in a user without an id, Login
 * and Bind send it through the shared token path, and LoadCredentials restores a user only once an
 * id has been stored with it.
 */
#include "VantryAuthServiceFacebook.h"

#include "VantryServer.h"

VantryAuthServiceFacebook::VantryAuthServiceFacebook(VantryOnlineServices* root)
    : VantryAuthService("facebook", 0x800003, root) {}

VantryAuthServiceFacebook::~VantryAuthServiceFacebook() {
    // There is no Stop here, so the handler, which points at this object, is taken back before the
    // object goes.
    m_server->RemoveErrorHandler(
        kTokenRejected, VantryServer::ErrorHandler(this, &VantryAuthServiceFacebook::OnTokenRejected));
    TokenRejected.Clear();
}

void VantryAuthServiceFacebook::Start(VantryOnlineServices*) {
    m_server->AddErrorHandler(kTokenRejected,
                              VantryServer::ErrorHandler(this, &VantryAuthServiceFacebook::OnTokenRejected));
}

bool VantryAuthServiceFacebook::LoadCredentials(std::shared_ptr<VantryUser>& out, VantryOnlineServices*) {
    return LoadStoredUser(out, true);
}

std::shared_ptr<VantryUser> VantryAuthServiceFacebook::MakeUser(const NuvString& token) const {
    return std::make_shared<VantryUser>(GetName(), NuvString(), token);
}

uint64_t VantryAuthServiceFacebook::Login(std::shared_ptr<VantryUser>& user) {
    return SendTokenAuth(false, user, "facebook", "token");
}

uint64_t VantryAuthServiceFacebook::Bind(std::shared_ptr<VantryUser>& user) {
    return SendTokenAuth(true, user, "facebook", "token");
}

void VantryAuthServiceFacebook::OnTokenRejected(int64_t, std::shared_ptr<VantryRequest> request) {
    // Without a user service there is nobody to log out, but the listeners
    // still hear of the rejection.
    LogOutToDevice(request);
    // The user comes from the request because the logout above may already have changed the
    // current one.
    TokenRejected.Fire(request->GetUser());
}
