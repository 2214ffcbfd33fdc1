/*
 * Sends login and bind requests for a sign-in service and passes the answers to the user service.
 * SendTokenAuth fills in a token login and goes through SendAuthRequest, whose completion hands
 * over both request and user. LoadStoredUser rebuilds a user from storage, and LogOutToDevice logs
 * out and starts the relogin through the user service.
 */
#include "VantryAuthService.h"

#include "VantryKeyValueStorage.h"
#include "VantryOnlineServices.h"
#include "VantryRequest.h"
#include "VantryServer.h"
#include "VantryUserService.h"

VantryAuthService::VantryAuthService(const char* name, uint64_t featureBits, VantryOnlineServices* root)
    : VantryOnlineService(name, featureBits),
      m_root(root),
      m_server(root->GetServer()),
      m_storage(root->GetKeyValueStorage()) {}

VantryAuthService::~VantryAuthService() = default;

// The registry does not change after construction, so the lookup is safe on
// the main thread at any time (also before the worker ran Start).
std::shared_ptr<VantryUserService> VantryAuthService::GetUserService() const {
    return m_root->GetService<VantryUserService>();
}

uint64_t VantryAuthService::SendAuthRequest(bool bind, const std::shared_ptr<VantryUser>& user,
                                            const std::function<void(NuvDataTree&)>& fill,
                                            const char* identityMember) {
    auto request = bind ? std::make_shared<VantryRequest>("/user/bind", user)
                        : std::make_shared<VantryRequest>("/user/login");
    // fill runs here, before the send, and is not kept, so a caller's lambda may capture its
    // locals by reference.
    fill(request->GetBody().GetOrAddChild("login"));
    std::shared_ptr<VantryUser> target = user;
    // The completion shares ownership of the user but holds this and identityMember as bare
    // pointers, so both must outlive the request; a string literal does.
    request->SetCompletion([this, target, identityMember](VantryRequest& answered) {
        std::shared_ptr<VantryUser> user = target;
        // The id is stored before the user service sees the answer; on an error the user keeps the
        // old one. With an identityMember the user must not be null.
        if (identityMember && answered.GetError() == 0) {
            NuvString id;
            if (answered.GetResponse().FindChild(identityMember).FindChild("id").GetString(id))
                user->m_authServiceId = id;
        }
        std::shared_ptr<VantryRequest> request = answered.shared_from_this();
        if (std::shared_ptr<VantryUserService> users = GetUserService())
            users->OnLoginResponse(request, user);
    });
    return m_server->Send(request);
}

uint64_t VantryAuthService::SendTokenAuth(bool bind, const std::shared_ptr<VantryUser>& user,
                                          const char* type, const char* tokenMember) {
    // type serves twice, as the login's type and as the answer's member that holds the id.
    const NuvString token = user->m_authServiceToken;
    return SendAuthRequest(
        bind, user,
        [&](NuvDataTree& login) {
            if (!bind) login.GetOrAddChild("platform").SetValue("ios");
            login.GetOrAddChild("type").SetValue(type);
            login.GetOrAddChild(tokenMember).SetValue(token);
        },
        type);
}

void VantryAuthService::LogOutToDevice(const std::shared_ptr<VantryRequest>& request) {
    std::shared_ptr<VantryUserService> users = GetUserService();
    if (!users) return;
    users->Logout();
    users->ReloginAfterError(VantryUserService::kSessionExpired, request);
}

bool VantryAuthService::LoadStoredUser(std::shared_ptr<VantryUser>& out, bool requireId) {
    NuvString id, token;
    m_storage->GetString("auth_service_id", id);
    m_storage->GetString("auth_service_token", token);
    // On failure out is left untouched; a missing id matters only when requireId is set.
    if (token.empty() || (requireId && id.empty())) return false;
    out = std::make_shared<VantryUser>(GetName(), id, token);
    return true;
}
