/*
 * Keeps one current account signed in and carries its alias, friends and further sign-ins along. A
 * login goes out through the auth service named in the user record, and its answer comes to
 * OnLoginResponse, which stores the credentials and then sends what needed a session: the pending
 * alias, the queued binds and the refused requests. Session errors lead back into LoginUser.
 * Credentials, an unconfirmed alias and the friend records are kept in storage. Alias and friends
 * answers may arrive after the account has changed, so they are compared with m_currentUser before
 * they touch it.
 */
#include "VantryUserService.h"

#include "NuvLog.h"
#include "VantryAuthService.h"
#include "VantryClock.h"
#include "VantryKeyValueStorage.h"
#include "VantryOnlineServices.h"
#include "VantryRequest.h"
#include "VantryServer.h"

namespace {
const char* const kDeviceAuth = "auth_guid";
const char* const kFriendPrefix = "us_f_";
// Written in this order by a successful login or bind, removed by logout.
const char* const kCredentialKeys[] = {"user_id",           "user_alias",      "user_name",
                                       "auth_service_name", "auth_service_id", "auth_service_token"};

// Both lists are read with one index, so their order must agree: index 3 is "auth_service_name"
// there and m_authServiceName here. A key added to one needs its value at the same place in the
// other.
const NuvString* CredentialValue(const VantryUser& user, size_t index) {
    const NuvString* values[] = {&user.m_userId,          &user.m_alias,         &user.m_name,
                                 &user.m_authServiceName, &user.m_authServiceId, &user.m_authServiceToken};
    return values[index];
}
}  // namespace

VantryUserService::VantryUserService(VantryOnlineServices* root)
    : VantryOnlineService("users", 0x3),
      m_root(root),
      m_server(root->GetServer()),
      m_storage(root->GetKeyValueStorage()) {
    // Comes before the subscription below, so that the first network report already finds the
    // restored user to log in.
    LoadSavedUser();
    m_networkState = root->GetService<VantryNetworkStateService>();
    if (m_networkState)
        m_networkState->NetworkStateChanged.AddMethod(this, &VantryUserService::OnNetworkStateChanged);
}

VantryUserService::~VantryUserService() {
    m_server->RemoveErrorHandler(kSessionExpired,
                                 VantryServer::ErrorHandler(this, &VantryUserService::ReloginAfterError));
    m_server->RemoveErrorHandler(kSessionInvalid,
                                 VantryServer::ErrorHandler(this, &VantryUserService::ReloginAfterError));
    m_server->RemoveErrorHandler(kAccountUnavailable,
                                 VantryServer::ErrorHandler(this, &VantryUserService::FallBackToDeviceUser));
    if (m_networkState)
        m_networkState->NetworkStateChanged.RemoveMethod(this, &VantryUserService::OnNetworkStateChanged);
    LoginStatusChanged.Clear();
    LoggedOut.Clear();
    AliasChanged.Clear();
    FriendsUpdated.Clear();
}

void VantryUserService::Start(VantryOnlineServices*) {
    // An expired or invalid session is answered by a new login of the same user, while an
    // unavailable account needs a different user, hence the separate handler.
    m_server->AddErrorHandler(kSessionExpired,
                              VantryServer::ErrorHandler(this, &VantryUserService::ReloginAfterError));
    m_server->AddErrorHandler(kSessionInvalid,
                              VantryServer::ErrorHandler(this, &VantryUserService::ReloginAfterError));
    m_server->AddErrorHandler(kAccountUnavailable,
                              VantryServer::ErrorHandler(this, &VantryUserService::FallBackToDeviceUser));
}

std::shared_ptr<VantryAuthService> VantryUserService::FindAuthService(const NuvString& name) const {
    for (const std::shared_ptr<VantryOnlineService>& service : m_root->GetServices()) {
        // The type is tested along with the name because the static cast does no check of its own;
        // another kind of service with the same name is passed over.
        if (service->GetName() == name && service->IsA(VantryAuthService::GetStaticTypeToken()))
            return std::static_pointer_cast<VantryAuthService>(service);
    }
    return nullptr;
}

void VantryUserService::LoadSavedUser() {
    if (m_currentUser) return;
    // The default serves a storage without a saved name, so a first run tries the device account.
    NuvString name = kDeviceAuth;
    m_storage->GetString("auth_service_name", name);
    std::shared_ptr<VantryAuthService> auth = FindAuthService(name);
    if (!auth) return;
    std::shared_ptr<VantryUser> user;
    if (auth->LoadCredentials(user, m_root)) m_currentUser = user;
}

bool VantryUserService::LoadDeviceUser(std::shared_ptr<VantryUser>& out) {
    std::shared_ptr<VantryAuthService> device = FindAuthService(kDeviceAuth);
    return device && device->LoadCredentials(out, m_root);
}

void VantryUserService::OnNetworkStateChanged(VantryNetworkStateService::NetworkState state) {
    if (state == VantryNetworkStateService::NOT_REACHABLE) return;
    // A failed login (3) waits for an error handler, the game or a new start.
    if ((m_status == NOT_LOGGED_IN || m_status == LOGGING_IN) && m_currentUser) LoginUser(m_currentUser);
    // Does not wait for the login started above: without a session it returns at once, and the
    // alias is then sent by OnLoginResponse. For a user already logged in, this is the retry after
    // a network change.
    SendPendingAlias();
}

void VantryUserService::LoginUser(std::shared_ptr<VantryUser> user) {
    if (!user) return;
    // Users are compared by pointer. A second record of the same account therefore becomes a bind,
    // while passing the current record again, as ReloginAfterError does, sends a new login.
    if (m_currentUser && m_currentUser != user) {
        BindUser(user);
        return;
    }
    // Set before the request goes out, so a sign-in started while the login is under way is queued
    // as a bind and does not replace this user.
    m_currentUser = user;
    if (std::shared_ptr<VantryAuthService> auth = FindAuthService(user->m_authServiceName)) auth->Login(user);
}

void VantryUserService::BindUser(std::shared_ptr<VantryUser> user) {
    if (!user) return;
    // The two methods hand over to each other without looping: this one turns to LoginUser only
    // when there is no current user, and LoginUser turns here only when there is one.
    if (!m_currentUser) {
        LoginUser(user);
        return;
    }
    if (!m_currentUser->IsLoggedIn()) {
        m_pendingBinds.push_back(user);
        return;
    }
    if (std::shared_ptr<VantryAuthService> auth = FindAuthService(user->m_authServiceName)) {
        // Bind is given nothing but the new record, so the session of the signed-in account has to
        // travel in it.
        user->m_sessionId = m_currentUser->m_sessionId;
        auth->Bind(user);
    }
}

void VantryUserService::OnLoginResponse(std::shared_ptr<VantryRequest>& request,
                                        std::shared_ptr<VantryUser>& user) {
    const NuvDataTree& response = request->GetResponse();
    const NuvDataTree* answer = &response.FindChild("login");
    if (!answer->IsValid()) {
        // A bind's answer (or a failure without "login"): its user is now current.
        answer = &response.FindChild("bind");
        m_currentUser = user;
    }
    NuvString userId, name, alias, sessionId;
    // All four values must be readable. They go into locals first, so an answer with error 0 but
    // no session_id ends as LOGIN_FAILED without half-filling the account record or the stored
    // credentials.
    const bool complete =
        answer->FindChild("user_id").GetString(userId) && answer->FindChild("name").GetString(name) &&
        answer->FindChild("alias").GetString(alias) && answer->FindChild("session_id").GetString(sessionId);
    if (request->GetError() == 0 && complete && m_currentUser) {
        NuvString storedUserId;
        // Must be read before the loop below overwrites "user_id". A missing id counts as a change
        // too: nothing stored, or 41 stored and 42 received, leads to a flush; 42 in both does
        // not.
        const bool userChanged = !m_storage->GetString("user_id", storedUserId) || storedUserId != userId;
        m_currentUser->m_userId = userId;
        m_currentUser->m_name = name;
        m_currentUser->m_alias = alias;
        m_currentUser->m_sessionId = sessionId;
        for (size_t i = 0; i < std::size(kCredentialKeys); ++i)
            m_storage->SetString(kCredentialKeys[i], *CredentialValue(*m_currentUser, i));
        // Another account than the stored one: on disk at once, not at the next timed write.
        if (userChanged) m_storage->Flush();
        m_status = LOGGED_IN;
        // Cached friends are merged in before the event, so its listeners already find them on the
        // user; RequestFriends asks for fresh ones afterwards.
        LoadFriends();
        LoginStatusChanged.Fire(m_currentUser, LOGGED_IN);
        SendPendingAlias();
        RequestFriends();
        std::vector<std::shared_ptr<VantryUser>> binds;
        // Moved out first because BindUser can append to m_pendingBinds, which would otherwise
        // change while the loop walks it.
        binds.swap(m_pendingBinds);
        for (std::shared_ptr<VantryUser>& bind : binds) {
            bind->m_sessionId = sessionId;
            BindUser(bind);
        }
        SendAwaitingSignIn();
        return;
    }
    // Only the refused requests are dropped. The pending binds stay queued for the next successful
    // login, unless a logout clears them first.
    m_awaitingSignIn.clear();
    m_status = LOGIN_FAILED;
    LoadFriends();
    LoginStatusChanged.Fire(m_currentUser, LOGIN_FAILED);
}

void VantryUserService::Logout() {
    // Fires before anything is removed, so listeners can still read the user and the stored
    // credentials. Without a current user it fires with null. The logout is local: this method
    // sends no request.
    LoggedOut.Fire(m_currentUser);
    for (const char* key : kCredentialKeys) m_storage->Remove(key);
    m_status = NOT_LOGGED_IN;
    m_pendingBinds.clear();
    m_awaitingSignIn.clear();
    m_currentUser.reset();
}

// Keeping the request and signing in are decided separately: a request that is unmarked or belongs
// to another user is not queued, yet its error still starts a login.
void VantryUserService::ReloginAfterError(int64_t, std::shared_ptr<VantryRequest> request) {
    // The mark goes with the first refusal: a command refused again after the
    // new sign-in is not sent a third time.
    if (request && m_currentUser && request->GetUser() == m_currentUser &&
        (request->GetFlags() & VantryRequest::AFTER_SIGN_IN)) {
        request->SetFlags(request->GetFlags() & ~VantryRequest::AFTER_SIGN_IN);
        m_awaitingSignIn.push_back(request);
    }
    if (m_currentUser) {
        LoginUser(m_currentUser);
        return;
    }
    // No user is current, for example when the error arrives after a logout, so the device account
    // signs in instead. Without device credentials nothing is sent.
    std::shared_ptr<VantryUser> device;
    if (LoadDeviceUser(device)) LoginUser(device);
}

void VantryUserService::SendAwaitingSignIn() {
    std::vector<std::shared_ptr<VantryRequest>> waiting;
    // A request refused during the loop would be added to the emptied member list and not to the
    // one being walked.
    waiting.swap(m_awaitingSignIn);
    for (const std::shared_ptr<VantryRequest>& request : waiting) {
        // Another account signed in meanwhile: the command was the old one's.
        if (!m_currentUser || request->GetUser() != m_currentUser) continue;
        // The body may still hold the session that was refused; GetOrAddChild reuses that child,
        // so the new id replaces it.
        request->GetBody().GetOrAddChild("session_id").SetValue(m_currentUser->m_sessionId);
        m_server->Send(request);
    }
}

void VantryUserService::FallBackToDeviceUser(int64_t, std::shared_ptr<VantryRequest>) {
    // The device account is itself the fallback, so an error on it ends here and does not start
    // the same login again.
    if (!m_currentUser || m_currentUser->m_authServiceName == kDeviceAuth) return;
    std::shared_ptr<VantryUser> previous = m_currentUser;
    // Clears the current user so that LoginUser below really logs in; with the old user still
    // current it would bind the device account to it. The copy in previous keeps the old record
    // alive.
    Logout();
    std::shared_ptr<VantryUser> device;
    if (!LoadDeviceUser(device)) return;
    LoginUser(device);
    // Waits in the pending binds until the device login succeeds.
    BindUser(previous);
}

NuvString VantryUserService::SanitiseAlias(const NuvString& alias) {
    NuvString text;
    // The sequence goes first, while its semicolon is still there: "a--;b" becomes "ab", whereas
    // removing ";" first would leave "a--b".
    NuvString::Replace(text, alias, "--;", "");
    for (const char* character : {"'", "\"", ";", "[", "]"}) {
        NuvString rest;
        NuvString::Replace(rest, text, character, "");
        text = rest;
    }
    return text;
}

void VantryUserService::GetPendingAlias(NuvString& out) {
    // Cleared so that the caller's earlier text cannot pass for a pending alias when none is
    // stored.
    out.clear();
    m_storage->GetString("change_alias", out);
}

void VantryUserService::SendPendingAlias() {
    if (!IsLoggedIn()) return;
    NuvString alias;
    // The stored text is sanitised a second time without effect, since its quotes, semicolons and
    // brackets are already gone.
    if (m_storage->GetString("change_alias", alias)) ChangeAlias(alias);
}

void VantryUserService::ChangeAlias(const NuvString& text) {
    const NuvString alias = SanitiseAlias(text);
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "new alias:%s, old alias:%s", alias.c_str(),
           m_currentUser ? m_currentUser->m_alias.c_str() : "");
    // Stored before sending, so that a failed request leaves something to retry.
    m_storage->SetString("change_alias", alias);
    // The record shows the new alias at once, while "user_alias" and AliasChanged wait for the
    // server's answer.
    if (m_currentUser) m_currentUser->m_alias = alias;
    auto request = std::make_shared<VantryRequest>("/user/alias", m_currentUser);
    request->GetBody().GetOrAddChild("alias").SetValue(alias);
    // The answer is matched against the user it was sent for, as another may be current by then.
    std::shared_ptr<VantryUser> user = m_currentUser;
    request->SetCompletion([this, user](VantryRequest& answered) { OnAliasResponse(answered, user); });
    m_server->Send(request);
}

void VantryUserService::OnAliasResponse(VantryRequest& request, const std::shared_ptr<VantryUser>& user) {
    // A failed change keeps "change_alias" for the next login or network change.
    if (request.GetError() != 0) return;
    // Error 0 settles the change even if the answer has no alias or the user has changed, so the
    // key goes before those checks; otherwise the next login would send it again.
    m_storage->Remove("change_alias");
    NuvString alias;
    if (!request.GetResponse().FindChild("alias").GetString(alias)) return;
    if (!m_currentUser || m_currentUser != user) return;
    m_currentUser->m_alias = alias;
    m_storage->SetString("user_alias", alias);
    AliasChanged.Fire(alias);
}

void VantryUserService::RequestFriends() {
    if (!m_currentUser) return;
    const NuvString& auth = m_currentUser->m_authServiceName;
    if (auth != "facebook" && auth != "google") return;
    auto request = std::make_shared<VantryRequest>("/user/friends", m_currentUser);
    request->GetBody().GetOrAddChild("friends").SetValue("");
    request->SetCompletion([this](VantryRequest& answered) { OnFriendsResponse(answered); });
    m_server->Send(request);
}

void VantryUserService::OnFriendsResponse(VantryRequest& request) {
    if (!m_currentUser || request.GetUser() != m_currentUser) return;
    const NuvDataTree& friends = request.GetResponse().FindChild("friends");
    // An answer without a list must stop here, because SaveFriends rewrites the cached records.
    if (!friends.IsValid()) return;
    for (size_t i = 0; i < friends.GetChildCount(); ++i) {
        const NuvDataTree& element = friends.GetChild(i);
        NuvString userId, alias;
        const NuvDataTree& auths = element.FindChild("auths");
        // An entry needs an id, an alias and at least one auth; the user's own entry is left out.
        if (!element.FindChild("user_id").GetString(userId) || !element.FindChild("alias").GetString(alias) ||
            !auths.IsValid() || auths.GetChildCount() == 0 || userId == m_currentUser->m_userId)
            continue;
        for (size_t a = 0; a < auths.GetChildCount(); ++a) {
            NuvString authId, authType;
            if (auths.GetChild(a).FindChild("auth_id").GetString(authId) &&
                auths.GetChild(a).FindChild("auth_type").GetString(authType))
                AddFriend(userId, alias, authType, authId);
        }
    }
    SaveFriends();
    FriendsUpdated.Fire(m_currentUser);
}

void VantryUserService::AddFriend(const NuvString& userId, const NuvString& alias, const NuvString& authName,
                                  const NuvString& authId) {
    // Needs a current user, which both callers check. LoadFriends runs on each login answer, so
    // without this match every new login would add the cached friends again.
    for (const std::shared_ptr<VantryUser>& known : m_currentUser->m_friends) {
        if (known->m_userId == userId && known->m_authServiceName == authName) {
            known->m_alias = alias;
            known->m_authServiceId = authId;
            return;
        }
    }
    auto record = std::make_shared<VantryUser>(authName, authId, NuvString());
    record->m_userId = userId;
    record->m_alias = alias;
    m_currentUser->AddFriend(record);
}

void VantryUserService::SaveFriends() {
    VantryKeyValueStorage::Accumulator<NuvString>::List stored;
    VantryKeyValueStorage::Accumulator<NuvString> collect(stored);
    // Collected first and removed afterwards, so the storage does not change during its own
    // enumeration.
    m_storage->Enumerate(kFriendPrefix, collect);
    for (const auto& entry : stored) m_storage->Remove(entry.first);
    if (m_currentUser) {
        for (const std::shared_ptr<VantryUser>& buddy : m_currentUser->m_friends) {
            const char* id = buddy->m_userId.c_str();
            const char* auth = buddy->m_authServiceName.c_str();
            // Friend 7 with facebook gives us_f_id_7, us_f_7_auths_facebook, us_f_7_facebook_alias
            // and us_f_7_facebook_auth. LoadFriends builds the same names, so both must change
            // together. A second auth of 7 rewrites the first key with the same value.
            m_storage->SetString(NuvString(256, "us_f_id_%s", id), buddy->m_userId);
            m_storage->SetString(NuvString(256, "us_f_%s_auths_%s", id, auth), buddy->m_authServiceName);
            m_storage->SetString(NuvString(256, "us_f_%s_%s_alias", id, auth), buddy->m_alias);
            m_storage->SetString(NuvString(256, "us_f_%s_%s_auth", id, auth), buddy->m_authServiceId);
        }
    }
    uint8_t when[8];
    const int64_t now = VantryClock::Now();
    // Lowest byte first, whatever the machine's byte order: 258 is stored as 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i) when[i] = uint8_t(uint64_t(now) >> (8 * i));
    m_storage->Set("us_f_updated", when, sizeof(when));
}

void VantryUserService::LoadFriends() {
    if (!m_currentUser) return;
    VantryKeyValueStorage::Accumulator<NuvString>::List ids;
    VantryKeyValueStorage::Accumulator<NuvString> collectIds(ids);
    m_storage->Enumerate("us_f_id_", collectIds);
    for (const auto& id : ids) {
        // Ids and auth names are taken from the stored values, so no key has to be split apart.
        const NuvString& userId = id.second;
        VantryKeyValueStorage::Accumulator<NuvString>::List auths;
        VantryKeyValueStorage::Accumulator<NuvString> collectAuths(auths);
        m_storage->Enumerate(NuvString(256, "us_f_%s_auths_", userId.c_str()), collectAuths);
        for (const auto& auth : auths) {
            const NuvString base(256, "us_f_%s_%s", userId.c_str(), auth.second.c_str());
            NuvString alias, authId;
            m_storage->GetString(base + "_alias", alias);
            m_storage->GetString(base + "_auth", authId);
            AddFriend(userId, alias, auth.second, authId);
        }
    }
}
