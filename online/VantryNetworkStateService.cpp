/*
 * Turns the probe's flag words into one of three states and announces changes. Poll lets the probe
 * report through the static callback, which recovers the service from its context pointer and
 * passes the flags to OnFlags; there they are logged, reduced to a state and compared with the
 * last one.
 */
#include "VantryNetworkStateService.h"

#include "NuvLog.h"

VantryNetworkStateService::VantryNetworkStateService()
    : VantryOnlineService("networkstate", 0x1), m_probe(kProbeHost) {
    if (!m_probe.IsScheduled() && m_probe.SetCallback(&ProbeCallback, this)) m_probe.Schedule();
}

VantryNetworkStateService::~VantryNetworkStateService() {
    m_probe.Unschedule();
    NetworkStateChanged.Clear();
}

void VantryNetworkStateService::Poll() {
    m_probe.Poll();
}

void VantryNetworkStateService::ProbeCallback(uint32_t flags, void* context) {
    static_cast<VantryNetworkStateService*>(context)->OnFlags(flags);
}

NuvString VantryNetworkStateService::DescribeFlags(uint32_t flags) {
    struct Flag {
        uint32_t bit;
        char letter;
    };
    // The table's order fixes each letter's column, with '-' for a clear bit: reachable and direct
    // together give "-R------d reachable".
    static const Flag kFlags[] = {
        {QirLinuxReachability::kIsWWAN, 'W'},
        {QirLinuxReachability::kReachable, 'R'},
        {QirLinuxReachability::kTransientConnection, 't'},
        {QirLinuxReachability::kConnectionRequired, 'c'},
        {QirLinuxReachability::kConnectionOnTraffic, 'C'},
        {QirLinuxReachability::kInterventionRequired, 'i'},
        {QirLinuxReachability::kConnectionOnDemand, 'D'},
        {QirLinuxReachability::kIsLocalAddress, 'l'},
        {QirLinuxReachability::kIsDirect, 'd'},
    };
    NuvString text;
    for (const Flag& flag : kFlags) text += (flags & flag.bit) ? flag.letter : '-';
    if (flags & QirLinuxReachability::kReachable) text += " reachable";
    if (flags & QirLinuxReachability::kIsWWAN) text += " cellular";
    return text;
}

VantryNetworkStateService::NetworkState VantryNetworkStateService::StateOfFlags(uint32_t flags) {
    // The cellular bit counts only after this test, so a cellular link that is not reachable is
    // still NOT_REACHABLE.
    if (!QirLinuxReachability::IsReachable(flags)) return NOT_REACHABLE;
    return (flags & QirLinuxReachability::kIsWWAN) ? REACHABLE_CELLULAR : REACHABLE;
}

void VantryNetworkStateService::OnFlags(uint32_t flags) {
    const NetworkState state = StateOfFlags(flags);
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "[VantryNetworkState] changed %s : %d",
           DescribeFlags(flags).c_str(), int(state));
    // The state starts at 0, so a first report of "not reachable" fires nothing.
    if (state == m_lastState) return;
    // Stored before the event fires, so a handler that calls GetLastState sees the new state.
    m_lastState = state;
    NetworkStateChanged.Fire(state);
}
