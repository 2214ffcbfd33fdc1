// Public user states: one short text per backend user that other clients may
// read. States read through GetStates are cached for 30 minutes in the
// service's own database ("storage:public_user_state.db": "u:<user id>" holds
// the fetch time "t" and the state "s"; "r" the own state the server last
// accepted). After a login, and when the network comes back, the user's own
// cached state is published again when it differs from "r"; otherwise a
// login refreshes it from the server.
//
//     struct Show : VantryPublicUserStateService::StateCallback {
//         void OnState() override { ... m_userIdText, m_state ... }
//     };
//     service->GetStates(ids, new Show());   // answered from the cache or the server
//
// The database is opened by the constructor, also when the client then drops
// the service. Main thread.
#pragma once

#include <memory>

#include "NuvKeyValueStorage.h"
#include "NuvString.h"
#include "NuvVector.h"
#include "VantryNetworkStateService.h"
#include "VantryOnlineService.h"
#include "VantryUserService.h"

class VantryRequest;
class VantryServer;

class VantryPublicUserStateService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryPublicUserStateService, VantryOnlineService)
public:
    static constexpr const char* kDatabasePath = "storage:public_user_state.db";
    static constexpr int64_t kFreshSeconds = 1800;

    // Filled for one user at a time, then OnState is called.
    class StateCallback {
    public:
        virtual ~StateCallback() = default;
        virtual void OnState() = 0;

        int64_t m_userId = 0;
        NuvString m_userIdText;
        NuvString m_state;
    };

    explicit VantryPublicUserStateService(VantryOnlineServices* root);
    ~VantryPublicUserStateService() override;

    void Stop(VantryOnlineServices* root) override;

    // Takes the callback (may be null); fresh entries answer at once, the
    // others are asked for in one request.
    void GetStates(const NuvVector<NuvString>& userIds, StateCallback* callback);
    void UpdateState(const NuvString& state);

    // The cached state of the current user, empty when none.
    NuvString GetOwnCachedState();
    // Publishes the own cached state when it differs from the last accepted one.
    bool PushOwnState();
    void RequestOwnState();

    NuvKeyValueStorage& GetDatabase() { return *m_database; }

private:
    void OnLoginStatus(const std::shared_ptr<VantryUser>& user, VantryUserService::LoginStatus status);
    void OnNetworkStateChanged(VantryNetworkStateService::NetworkState state);
    void OnStatesResponse(VantryRequest& request, const std::shared_ptr<StateCallback>& callback);
    static void Answer(StateCallback& callback, const NuvString& userId, const NuvString& state);

    std::shared_ptr<VantryServer> m_server;
    std::shared_ptr<VantryUserService> m_users;
    std::shared_ptr<VantryNetworkStateService> m_networkState;
    std::unique_ptr<NuvKeyValueStorage> m_database;
    bool m_following = false;
};
