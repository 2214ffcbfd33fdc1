// Publishes whether the device can reach the internet: 0 not reachable,
// 1 reachable, 2 reachable over the cellular network. The network-state event
// fires on the main thread, only when the state changes.
#pragma once

#include <memory>

#include "NuvEvent.h"
#include "NuvString.h"
#include "QirLinuxReachability.h"
#include "VantryOnlineService.h"

class VantryNetworkStateService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryNetworkStateService, VantryOnlineService)
public:
    enum NetworkState { NOT_REACHABLE = 0, REACHABLE = 1, REACHABLE_CELLULAR = 2 };

    // The host whose reachability is watched.
    static constexpr const char* kProbeHost = "www.debian.org";

    VantryNetworkStateService();
    ~VantryNetworkStateService() override;

    // Main thread, every frame (the client's pump): lets the probe report.
    void Poll();

    // The platform's report: logs the flags and fires the event on a change.
    void OnFlags(uint32_t flags);

    // "WR------- reachable cellular" for reachable | is-WWAN.
    static NuvString DescribeFlags(uint32_t flags);
    static NetworkState StateOfFlags(uint32_t flags);

    NuvEvent<NetworkState> NetworkStateChanged;
    QirLinuxReachability& GetProbe() { return m_probe; }
    int GetLastState() const { return m_lastState; }

private:
    static void ProbeCallback(uint32_t flags, void* context);

    QirLinuxReachability m_probe;
    int m_lastState = 0;
};
