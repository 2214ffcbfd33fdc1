/*
 * Exchanges the game's state texts with the backend. Owners report changes through IsDirty, hand
 * over their texts through CollectState and receive the server's through ApplyState. A login
 * starts the exchange: the account synchronised last sends its state, a different one asks for the
 * server's. The stored version tells whether an answer is newer, and m_inFlight counts unanswered
 * requests.
 */
#include "VantryUserStateService.h"

#include "VantryKeyValueStorage.h"
#include "VantryOnlineServices.h"
#include "VantryRequest.h"
#include "VantryServer.h"

VantryUserStateService::VantryUserStateService(VantryOnlineServices* root)
    : VantryOnlineService("user_state", 0x100003),
      m_server(root->GetServer()),
      m_users(root->GetService<VantryUserService>()),
      m_storage(root->GetKeyValueStorage()) {
    if (m_users) m_users->LoginStatusChanged.AddMethod(this, &VantryUserStateService::OnLoginStatus);
    m_server->AddErrorHandler(kConflict,
                              VantryServer::ErrorHandler(this, &VantryUserStateService::OnSyncError));
}

VantryUserStateService::~VantryUserStateService() {
    m_server->RemoveErrorHandler(kConflict,
                                 VantryServer::ErrorHandler(this, &VantryUserStateService::OnSyncError));
    if (m_users) m_users->LoginStatusChanged.RemoveMethod(this, &VantryUserStateService::OnLoginStatus);
}

int32_t VantryUserStateService::GetVersion() {
    return m_storage->GetInt32(kVersionKey, 0);
}

void VantryUserStateService::SetVersion(int32_t version) {
    m_storage->SetInt32(kVersionKey, version);
}

bool VantryUserStateService::Collect(VantryUserState& state) {
    bool dirty = false;
    // The listeners share this one flag, so one with nothing to send must leave it alone; writing
    // false would cancel another's true.
    IsDirty.Fire(dirty);
    if (!dirty) return false;
    CollectState.Fire(state);
    return true;
}

void VantryUserStateService::OnLoginStatus(const std::shared_ptr<VantryUser>& user,
                                           VantryUserService::LoginStatus status) {
    if (status != VantryUserService::LOGGED_IN || !user) return;
    // With nothing stored, last stays the user's own id and the login syncs. With 41 stored and 42
    // signing in, Resolve(true) keeps the local texts of 41 out of the request.
    NuvString last = user->m_userId;
    m_storage->GetString(kUserKey, last);
    if (last != user->m_userId)
        Resolve(true);
    else
        SyncClient(true);
    m_storage->SetString(kUserKey, user->m_userId);
}

void VantryUserStateService::SyncClient(bool force) {
    if (!m_users || !m_users->IsLoggedIn()) return;
    if (m_inFlight > 0 && !force) return;
    VantryUserState state;
    // A forced sync goes out even with nothing dirty and then carries only the version.
    if (!Collect(state) && !force) return;
    Send("/user/sync/client", state, false);
}

void VantryUserStateService::Resolve(bool skipLocalState) {
    VantryUserState state;
    if (!skipLocalState) Collect(state);
    Send("/user/resolve", state, true);
}

void VantryUserStateService::Send(const char* path, const VantryUserState& state, bool resolve) {
    ++m_inFlight;
    auto request = std::make_shared<VantryRequest>(
        path, m_users ? m_users->GetCurrentUser() : std::shared_ptr<VantryUser>());
    NuvDataTree& user = request->GetBody().GetOrAddChild("user");
    // A key added twice keeps its later value, since GetOrAddChild finds the first child again.
    for (const std::pair<NuvString, NuvString>& pair : state.GetPairs())
        user.GetOrAddChild(pair.first).SetValue(pair.second);
    user.GetOrAddChild("version").SetInt(GetVersion());
    if (resolve) {
        // The backend's member name is spelled so.
        user.GetOrAddChild("resilve").SetValue("server");
        request->SetCompletion([this](VantryRequest& r) { OnResolveResponse(r); });
    } else {
        request->SetCompletion([this](VantryRequest& r) { OnSyncResponse(r); });
    }
    m_server->Send(request);
}

bool VantryUserStateService::IsCurrentUser(const VantryRequest& request) const {
    return m_users && request.GetUser() == m_users->GetCurrentUser();
}

void VantryUserStateService::OnSyncResponse(VantryRequest& request) {
    // Lowered before any return, so a failed answer does not block later unforced syncs.
    --m_inFlight;
    const NuvDataTree& user = request.GetResponse().FindChild("user");
    if (!user.IsValid() || !IsCurrentUser(request)) return;
    const NuvDataTree& versionNode = user.FindChild("version");
    if (!versionNode.IsValid()) return;
    int64_t version = 0;
    if (!versionNode.GetInt64(version)) version = 0;
    // With 7 stored, version 8 is applied and 7 ignored, unless "force_sync" is present, whatever
    // its value.
    if (version > int64_t(GetVersion()) || user.FindChild("force_sync").IsValid()) {
        // Stored before ApplyState, so a sync started by a listener already sends the new version.
        SetVersion(int32_t(uint32_t(uint64_t(version))));
        ApplyState.Fire(user);
        Synced.Fire();
    }
}

void VantryUserStateService::OnResolveResponse(VantryRequest& request) {
    if (!IsCurrentUser(request)) {
        // OnSyncResponse lowers the count on the other path; each answer must pass exactly one of
        // the two.
        --m_inFlight;
        return;
    }
    ResolveReceived.Fire();
    OnSyncResponse(request);
    Resolved.Fire();
}

void VantryUserStateService::OnSyncError(int64_t, std::shared_ptr<VantryRequest> request) {
    // The handler runs after the request's own completion, so zero means no other request is still
    // unanswered.
    if (request && IsCurrentUser(*request) && m_inFlight == 0) Conflict.Fire();
}
