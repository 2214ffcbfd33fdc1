// Synchronises the user's game state with the backend's versioned copy. After
// every login it uploads the local state ("/user/sync/client"; the same user
// as last time on this device, "user_state_user") or asks the server to
// resolve in its own favour ("/user/resolve"; another user). An answer whose
// version is newer than the local one ("userstate_version"), or that carries
// "force_sync", is applied. The service does not know the state: its owners
// (profile, wallet) take part through the events.
//
//     state->IsDirty.AddMethod(this, &Owner::OnQueryDirty);        // bool&
//     state->CollectState.AddMethod(this, &Owner::OnCollect);      // VantryUserState&
//     state->ApplyState.AddMethod(this, &Owner::OnApply);          // the server's "user"
//
// Main thread. The events fire from login answers and from the owners' calls,
// never from the worker.
#pragma once

#include <cstdint>
#include <memory>

#include "NuvDataTree.h"
#include "NuvEvent.h"
#include "VantryOnlineService.h"
#include "VantryUserService.h"
#include "VantryUserState.h"

class VantryKeyValueStorage;
class VantryRequest;
class VantryServer;

class VantryUserStateService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryUserStateService, VantryOnlineService)
public:
    static constexpr const char* kVersionKey = "userstate_version";
    static constexpr const char* kUserKey = "user_state_user";
    // The server refused a state request.
    static constexpr int64_t kConflict = 30001;

    // Takes the storage, the server and the user service and follows the
    // login status from here (main thread).
    explicit VantryUserStateService(VantryOnlineServices* root);
    ~VantryUserStateService() override;

    void SyncClient(bool force);
    void Resolve(bool skipLocalState);

    int32_t GetVersion();
    void SetVersion(int32_t version);
    int GetInFlightCount() const { return m_inFlight; }

    // An owner of a state section takes part with its four handlers:
    // OnQueryDirty(bool&), OnCollect(VantryUserState&), OnApply(const
    // NuvDataTree&) and OnResolveReceived().
    template <class Owner>
    void AddOwner(Owner* owner) {
        IsDirty.AddMethod(owner, &Owner::OnQueryDirty);
        CollectState.AddMethod(owner, &Owner::OnCollect);
        ApplyState.AddMethod(owner, &Owner::OnApply);
        ResolveReceived.AddMethod(owner, &Owner::OnResolveReceived);
    }
    template <class Owner>
    void RemoveOwner(Owner* owner) {
        IsDirty.RemoveMethod(owner, &Owner::OnQueryDirty);
        CollectState.RemoveMethod(owner, &Owner::OnCollect);
        ApplyState.RemoveMethod(owner, &Owner::OnApply);
        ResolveReceived.RemoveMethod(owner, &Owner::OnResolveReceived);
    }

    NuvEvent<VantryUserState&> CollectState;
    NuvEvent<bool&> IsDirty;
    NuvEvent<const NuvDataTree&> ApplyState;
    NuvEvent<> ResolveReceived;
    NuvEvent<> Conflict;
    NuvEvent<> Resolved;
    NuvEvent<> Synced;

private:
    // False when no owner is dirty (the state is then left empty).
    bool Collect(VantryUserState& state);
    void Send(const char* path, const VantryUserState& state, bool resolve);
    void OnLoginStatus(const std::shared_ptr<VantryUser>& user, VantryUserService::LoginStatus status);
    void OnSyncResponse(VantryRequest& request);
    void OnResolveResponse(VantryRequest& request);
    void OnSyncError(int64_t code, std::shared_ptr<VantryRequest> request);
    bool IsCurrentUser(const VantryRequest& request) const;

    std::shared_ptr<VantryServer> m_server;
    std::shared_ptr<VantryUserService> m_users;
    std::shared_ptr<VantryKeyValueStorage> m_storage;
    int m_inFlight = 0;
};
