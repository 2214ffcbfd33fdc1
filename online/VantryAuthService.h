// A kind of account a player signs in with. Each turns its credentials into a
// VantryUser, sends the backend's login and bind requests for such users and
// hands every answer to the user service, which owns the current user and
// decides whether a sign-in is a login or a bind.
//
// Login requests go without a user (no session); bind requests are made for
// the user being bound, which already carries the current session. The auth
// object always sits under "login", for binds too.
#pragma once

#include <functional>
#include <memory>

#include "NuvDataTree.h"
#include "VantryOnlineService.h"
#include "VantryUser.h"

class VantryKeyValueStorage;
class VantryRequest;
class VantryServer;
class VantryUserService;

class VantryAuthService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryAuthService, VantryOnlineService)
public:
    // Takes the server and the storage from the root.
    VantryAuthService(const char* name, uint64_t featureBits, VantryOnlineServices* root);
    ~VantryAuthService() override;

    // A not yet logged-in user from what the service has stored or can
    // obtain; false when it has nothing. Main thread.
    virtual bool LoadCredentials(std::shared_ptr<VantryUser>& out, VantryOnlineServices* root) = 0;
    // The request id, 0 when nothing was sent. Main thread.
    virtual uint64_t Login(std::shared_ptr<VantryUser>& user) = 0;
    virtual uint64_t Bind(std::shared_ptr<VantryUser>& user) = 0;

protected:
    // Main thread: the root's user service (empty when it is not registered).
    std::shared_ptr<VantryUserService> GetUserService() const;
    // Sends "/user/login" (no user) or "/user/bind" (for the user) with the
    // "login" object that fill writes. The answer's identityMember object
    // ("facebook" -> "id"), when named and present, gives the user's auth
    // service id before the user service sees the answer.
    uint64_t SendAuthRequest(bool bind, const std::shared_ptr<VantryUser>& user,
                             const std::function<void(NuvDataTree&)>& fill,
                             const char* identityMember = nullptr);
    // A token sign-in (Facebook, Google): the login object holds "platform"
    // (logins only), "type" and the token under tokenMember; the answer's
    // object named by the type gives the auth service id.
    uint64_t SendTokenAuth(bool bind, const std::shared_ptr<VantryUser>& user, const char* type,
                           const char* tokenMember);
    // A rejected token: logout, then the device account logs in again.
    void LogOutToDevice(const std::shared_ptr<VantryRequest>& request);
    // The user stored by the last login or bind ("auth_service_id" and
    // "auth_service_token") under this service's name; requireId: an empty id
    // means nothing is stored.
    bool LoadStoredUser(std::shared_ptr<VantryUser>& out, bool requireId);

    VantryOnlineServices* m_root;
    std::shared_ptr<VantryServer> m_server;
    std::shared_ptr<VantryKeyValueStorage> m_storage;
};
