/*
 * Signs a player in with a Google token sent as "access_token". Start must run before a rejected
 * token can lead back to the device account through OnTokenRejected.
 */
#include "VantryAuthServiceGoogle.h"

#include "VantryServer.h"

VantryAuthServiceGoogle::VantryAuthServiceGoogle(VantryOnlineServices* root)
    : VantryAuthService("google", 0x2000003, root) {}

VantryAuthServiceGoogle::~VantryAuthServiceGoogle() {
    // The handler points at this object and no Stop removes it, so it has to go here, while
    // m_server is still held.
    m_server->RemoveErrorHandler(kTokenRejected,
                                 VantryServer::ErrorHandler(this, &VantryAuthServiceGoogle::OnTokenRejected));
}

void VantryAuthServiceGoogle::Start(VantryOnlineServices*) {
    m_server->AddErrorHandler(kTokenRejected,
                              VantryServer::ErrorHandler(this, &VantryAuthServiceGoogle::OnTokenRejected));
}

bool VantryAuthServiceGoogle::LoadCredentials(std::shared_ptr<VantryUser>& out, VantryOnlineServices*) {
    return LoadStoredUser(out, false);
}

uint64_t VantryAuthServiceGoogle::Login(std::shared_ptr<VantryUser>& user) {
    return SendTokenAuth(false, user, "google", "access_token");
}

uint64_t VantryAuthServiceGoogle::Bind(std::shared_ptr<VantryUser>& user) {
    return SendTokenAuth(true, user, "google", "access_token");
}

void VantryAuthServiceGoogle::OnTokenRejected(int64_t, std::shared_ptr<VantryRequest> request) {
    LogOutToDevice(request);
}
