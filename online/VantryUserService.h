// The one current user of the client: restored at start from the auth
// service named in storage, logged in when the network comes up, and the
// account that later sign-ins (Facebook, e-mail, Game Center, Google) are bound
// to. Reacts to the backend's session errors, keeps the user's friends
// (cached under "us_f_*" in the client's storage) and changes the alias.
//
//     auto users = client.GetService<VantryUserService>();
//     users->LoginStatusChanged.AddMethod(this, &Game::OnLoginStatus);
//     users->LoginUser(facebookUser);   // a bind when another user is current
//
// Status: 0 not logged in (also after logout), 2 logged in, 3 the last login
// or bind failed. Everything but Start runs on the main thread.
#pragma once

#include <memory>
#include <vector>

#include "NuvEvent.h"
#include "VantryNetworkStateService.h"
#include "VantryOnlineService.h"
#include "VantryUser.h"

class VantryAuthService;
class VantryKeyValueStorage;
class VantryRequest;
class VantryServer;

class VantryUserService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryUserService, VantryOnlineService)
public:
    enum LoginStatus { NOT_LOGGED_IN = 0, LOGGING_IN = 1, LOGGED_IN = 2, LOGIN_FAILED = 3 };

    static constexpr int64_t kSessionInvalid = 1100;
    static constexpr int64_t kSessionExpired = 1101;
    static constexpr int64_t kAccountUnavailable = 50001;

    // Restores the saved user (the auth services are registered before) and
    // follows the network state.
    explicit VantryUserService(VantryOnlineServices* root);
    ~VantryUserService() override;

    // Worker: registers the handlers of 1100, 1101 and 50001.
    void Start(VantryOnlineServices* root) override;

    const std::shared_ptr<VantryUser>& GetCurrentUser() const { return m_currentUser; }
    bool IsLoggedIn() const { return m_currentUser && m_currentUser->IsLoggedIn(); }
    LoginStatus GetLoginStatus() const { return m_status; }
    size_t GetPendingBindCount() const { return m_pendingBinds.size(); }

    // With another user current this becomes a bind.
    void LoginUser(std::shared_ptr<VantryUser> user);
    // Queued while the current user is not logged in; a login without one.
    void BindUser(std::shared_ptr<VantryUser> user);
    void Logout();
    // Completion of every login and bind request of the auth services.
    void OnLoginResponse(std::shared_ptr<VantryRequest>& request, std::shared_ptr<VantryUser>& user);

    // Sanitised, stored under "change_alias" until the server confirms it.
    void ChangeAlias(const NuvString& alias);
    void GetPendingAlias(NuvString& out);
    // "--;" and the characters ' " ; [ ] taken out, in that order.
    static NuvString SanitiseAlias(const NuvString& alias);

    std::shared_ptr<VantryAuthService> FindAuthService(const NuvString& name) const;

    // Server error handlers (after the failed request's own completion).
    // 1100, 1101: the user signs in again; a request marked AFTER_SIGN_IN
    // waits for that sign-in and is sent again, once, with its session (a
    // failed sign-in or a logout drops it).
    void ReloginAfterError(int64_t code, std::shared_ptr<VantryRequest> request);
    size_t GetRequestsAwaitingSignIn() const { return m_awaitingSignIn.size(); }
    void FallBackToDeviceUser(int64_t code, std::shared_ptr<VantryRequest> request);

    NuvEvent<const std::shared_ptr<VantryUser>&, LoginStatus> LoginStatusChanged;
    NuvEvent<const std::shared_ptr<VantryUser>&> LoggedOut;
    NuvEvent<const NuvString&> AliasChanged;
    NuvEvent<const std::shared_ptr<VantryUser>&> FriendsUpdated;

private:
    void LoadSavedUser();
    void OnNetworkStateChanged(VantryNetworkStateService::NetworkState state);
    void SendPendingAlias();
    void OnAliasResponse(VantryRequest& request, const std::shared_ptr<VantryUser>& user);
    void RequestFriends();
    void OnFriendsResponse(VantryRequest& request);
    void SaveFriends();
    void LoadFriends();
    // Adds a friend record unless the current user already has one for the
    // same user and auth (that one takes the new alias and auth id).
    void AddFriend(const NuvString& userId, const NuvString& alias, const NuvString& authName,
                   const NuvString& authId);
    bool LoadDeviceUser(std::shared_ptr<VantryUser>& out);
    // The requests refused for their session, sent again after a sign-in.
    void SendAwaitingSignIn();

    VantryOnlineServices* m_root;
    std::shared_ptr<VantryUser> m_currentUser;
    LoginStatus m_status = NOT_LOGGED_IN;
    std::shared_ptr<VantryServer> m_server;
    std::shared_ptr<VantryKeyValueStorage> m_storage;
    std::shared_ptr<VantryNetworkStateService> m_networkState;
    std::vector<std::shared_ptr<VantryUser>> m_pendingBinds;
    std::vector<std::shared_ptr<VantryRequest>> m_awaitingSignIn;
};
