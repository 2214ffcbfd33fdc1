// Remote settings: asks the backend for the application's settings
// ("/settings/get", no user) once per run, on the first network-state report
// and again whenever the root's refresh event fires, and writes every
// received setting into the client's storage under its own name, where any
// part of the game can read it. The storage also keeps the configuration
// version the backend returned ("previous_version_num"), sent with the next
// request. Settings never replace the keys the client itself keeps there.
//
//     NuvString value;
//     client.GetKeyValueStorage()->GetString("some_setting", value);
//
// Main thread, except Start.
#pragma once

#include <memory>

#include "NuvString.h"
#include "VantryNetworkStateService.h"
#include "VantryOnlineService.h"

class VantryKeyValueStorage;
class VantryRequest;
class VantryServer;

class VantrySettingsService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantrySettingsService, VantryOnlineService)
public:
    static constexpr const char* kVersionKey = "previous_version_num";
    static constexpr const char* kSettingsVersion = "1.0";

    // Takes the server and the storage and follows the network state and the
    // root's refresh event from here (main thread), so that no report is
    // missed before the worker starts.
    explicit VantrySettingsService(VantryOnlineServices* root);
    ~VantrySettingsService() override;

    void FetchSettings();
    // A key the client keeps for itself in its storage (sign-in, friends,
    // push registration, state sync, this service's version).
    static bool IsReservedKey(const NuvString& key);

    bool HasReceived() const { return m_received; }

private:
    void OnNetworkState(VantryNetworkStateService::NetworkState state);
    void OnRefresh();
    void OnSettingsReceived(VantryRequest& request);

    VantryOnlineServices* m_root;
    std::shared_ptr<VantryServer> m_server;
    std::shared_ptr<VantryKeyValueStorage> m_storage;
    std::shared_ptr<VantryNetworkStateService> m_networkState;
    bool m_received = false;
};
