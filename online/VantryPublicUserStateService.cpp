/*
 * Answers questions about users' states from a local key-value database and asks the server about
 * entries that are absent or too old. GetStates splits the ids between these two paths, and
 * OnStatesResponse writes what the server sends to the database before passing it on. For the
 * user's own state, the login and network events compare the cached text with the one under "r",
 * which a successful UpdateState writes, and send the cached text when they differ. The event
 * handlers stay attached from the constructor until Stop.
 */
#include "VantryPublicUserStateService.h"

#include <cstdlib>

#include "VantryClock.h"
#include "VantryOnlineServices.h"
#include "VantryRequest.h"
#include "VantryServer.h"

namespace {
NuvString EntryKey(const NuvString& userId) {
    // The prefix keeps user entries apart from the single key "r": even a user id "r" becomes
    // "u:r".
    return NuvString("u:") + userId;
}

// Stores the time lowest byte first, whatever the machine's own byte order: 1800 (0x708) becomes
// 08 07 and six zero bytes. TimeOf rebuilds it from byte 7 down, so the two must change together.
NuvKeyValueBuffer TimeBytes(int64_t seconds) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(uint64_t(seconds) >> (8 * i));
    return NuvKeyValueBuffer(bytes, sizeof(bytes));
}

// A missing or short "t" reads as 0.
int64_t TimeOf(const NuvKeyHashMapValue& entry) {
    const NuvKeyValueBuffer bytes = entry.Get("t");
    if (bytes.GetSize() < 8) return 0;
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes.GetData()[i];
    return int64_t(value);
}
}  // namespace

VantryPublicUserStateService::VantryPublicUserStateService(VantryOnlineServices* root)
    : VantryOnlineService("public_user_state", 0x801),
      m_server(root->GetServer()),
      m_users(root->GetService<VantryUserService>()),
      m_networkState(root->GetService<VantryNetworkStateService>()),
      m_database(new NuvKeyValueStorage(NuvString(kDatabasePath), 1)) {
    // Followed from here (main thread), where both events fire.
    if (m_users) m_users->LoginStatusChanged.AddMethod(this, &VantryPublicUserStateService::OnLoginStatus);
    if (m_networkState)
        m_networkState->NetworkStateChanged.AddMethod(this,
                                                      &VantryPublicUserStateService::OnNetworkStateChanged);
    m_following = true;
}

VantryPublicUserStateService::~VantryPublicUserStateService() {
    Stop(nullptr);
}

void VantryPublicUserStateService::Stop(VantryOnlineServices*) {
    // The destructor calls Stop again, so the flag makes a second call do nothing.
    if (!m_following) return;
    if (m_users) m_users->LoginStatusChanged.RemoveMethod(this, &VantryPublicUserStateService::OnLoginStatus);
    if (m_networkState)
        m_networkState->NetworkStateChanged.RemoveMethod(
            this, &VantryPublicUserStateService::OnNetworkStateChanged);
    m_following = false;
}

void VantryPublicUserStateService::Answer(StateCallback& callback, const NuvString& userId,
                                          const NuvString& state) {
    // One callback object serves all the users of a call and its fields are overwritten each time,
    // so OnState must copy what it wants to keep. An id that is not a number gives m_userId 0; the
    // text form stays exact.
    callback.m_userIdText = userId;
    callback.m_userId = atoll(userId.c_str());
    callback.m_state = state;
    callback.OnState();
}

void VantryPublicUserStateService::GetStates(const NuvVector<NuvString>& userIds, StateCallback* callback) {
    // Owned from here on: the completion below holds a copy, so the callback outlives this call
    // when a request is needed and is otherwise deleted on return.
    std::shared_ptr<StateCallback> held(callback);
    const int64_t now = VantryClock::Now();
    NuvVector<NuvString> fetch;
    for (const NuvString& id : userIds) {
        std::shared_ptr<NuvKeyHashMapValue> entry = m_database->GetHash(EntryKey(id));
        // An entry fetched at 1000 still answers at 2800 and is fetched again from 2801 on. One
        // without a time reads as 0 and so counts as old.
        if (entry && TimeOf(*entry) + kFreshSeconds >= now) {
            if (held) Answer(*held, id, entry->Get("s").ToString());
        } else {
            fetch.push_back(id);
        }
    }
    if (fetch.empty()) return;
    auto request = std::make_shared<VantryRequest>("/public/user/state/get");
    NuvDataTree& users = request->GetBody().GetOrAddChild("users");
    for (const NuvString& id : fetch) users.AddArrayElement().SetValue(id);
    request->SetCompletion([this, held](VantryRequest& r) { OnStatesResponse(r, held); });
    m_server->Send(request);
}

void VantryPublicUserStateService::OnStatesResponse(VantryRequest& request,
                                                    const std::shared_ptr<StateCallback>& callback) {
    // After a failure the cached entries stay as they are and the callback is not called for the
    // ids that were asked for.
    if (request.GetError() != 0) return;
    const int64_t now = VantryClock::Now();
    const NuvDataTree& states = request.GetResponse().FindChild("states");
    for (size_t i = 0; i < states.GetChildCount(); ++i) {
        NuvString id, state;
        const NuvDataTree& element = states.GetChild(i);
        // An element lacking either text is skipped without losing the rest.
        if (!element.FindChild("id").GetString(id) || !element.FindChild("state").GetString(state)) continue;
        NuvKeyValueHash fields;
        fields["t"] = TimeBytes(now);
        fields["s"] = NuvKeyValueBuffer(state);
        m_database->SetHash(EntryKey(id), fields);
        if (callback) Answer(*callback, id, state);
    }
}

void VantryPublicUserStateService::UpdateState(const NuvString& state) {
    if (!m_users) return;
    auto request = std::make_shared<VantryRequest>("/public/user/state/update", m_users->GetCurrentUser());
    request->GetBody().GetOrAddChild("state").SetValue(state);
    request->SetCompletion([this, state](VantryRequest& r) {
        // "r" changes only once the server has accepted the text, so a failed push leaves the
        // difference in place for the next login or network event.
        if (r.GetError() == 0) m_database->Set(NuvString("r"), NuvKeyValueBuffer(state));
    });
    m_server->Send(request);
}

NuvString VantryPublicUserStateService::GetOwnCachedState() {
    if (!m_users || !m_users->GetCurrentUser()) return NuvString();
    std::shared_ptr<NuvKeyHashMapValue> entry =
        m_database->GetHash(EntryKey(m_users->GetCurrentUser()->m_userId));
    return entry ? entry->Get("s").ToString() : NuvString();
}

// True means that a publish was started, not that it succeeded. With "busy" cached and "away"
// under "r", "busy" is sent; once accepted, the next call returns false. Without an "r" there is
// nothing to compare with, and nothing is sent.
bool VantryPublicUserStateService::PushOwnState() {
    std::shared_ptr<NuvKeySingleValue> accepted = m_database->GetSingle(NuvString("r"));
    if (!accepted) return false;
    const NuvString own = GetOwnCachedState();
    if (own == accepted->Get().ToString()) return false;
    UpdateState(own);
    return true;
}

void VantryPublicUserStateService::RequestOwnState() {
    if (!m_users || !m_users->GetCurrentUser()) return;
    NuvVector<NuvString> ids;
    ids.push_back(m_users->GetCurrentUser()->m_userId);
    // The null callback makes this a pure cache refresh, and an entry that is still fresh causes
    // no request.
    GetStates(ids, nullptr);
}

void VantryPublicUserStateService::OnLoginStatus(const std::shared_ptr<VantryUser>&,
                                                 VantryUserService::LoginStatus status) {
    if (status != VantryUserService::LOGGED_IN) return;
    // The push goes first because a refresh could overwrite the cached text before it is compared
    // and sent.
    if (!PushOwnState()) RequestOwnState();
}

void VantryPublicUserStateService::OnNetworkStateChanged(VantryNetworkStateService::NetworkState state) {
    if (state != VantryNetworkStateService::NOT_REACHABLE && m_users && m_users->GetCurrentUser())
        PushOwnState();
}
