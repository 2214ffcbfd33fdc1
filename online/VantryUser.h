// One account of the backend as the client knows it: the session a login
// produced and the credentials of the auth service that produced it. Held by
// shared pointer; friends are records of the same kind (one per friend and
// per auth of that friend, without token).
//
//     auto user = std::make_shared<VantryUser>("auth_guid", guid, "");
//     users->LoginUser(user);
//     if (user->IsLoggedIn()) ... user->GetSessionId() ...
#pragma once

#include <memory>
#include <vector>

#include "NuvString.h"

class VantryUser {
public:
    // The app version is the client's at the moment the record is made.
    VantryUser(const NuvString& authServiceName, const NuvString& authServiceId,
               const NuvString& authServiceToken);
    virtual ~VantryUser() = default;

    bool IsLoggedIn() const { return !m_sessionId.empty(); }
    void AddFriend(const std::shared_ptr<VantryUser>& user) { m_friends.push_back(user); }

    NuvString m_userId;  // as the server sent it; empty until a login succeeds
    NuvString m_alias;
    NuvString m_name;
    NuvString m_sessionId;  // empty: not logged in
    NuvString m_authServiceName;
    NuvString m_authServiceId;
    NuvString m_authServiceToken;
    NuvString m_appVersion;
    std::vector<std::shared_ptr<VantryUser>> m_friends;
};
