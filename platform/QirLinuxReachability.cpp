#include "QirLinuxReachability.h"

#include <fstream>
#include <sstream>

#include "NuvLog.h"
#include "NuvTime.h"

namespace {

bool HasDefaultRoute(const std::string& routeFile) {
    // Columns: interface, destination (hex), gateway, flags, ...; destination 0 is the default route.
    std::ifstream in(routeFile);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string interface, destination;
        if (fields >> interface >> destination && destination == "00000000" && interface != "lo") return true;
    }
    return false;
}

bool HasDefaultRoute6(const std::string& routeFile) {
    // Columns: destination, prefix length, ..., interface last; ::/0 through a real interface.
    std::ifstream in(routeFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, word, interface;
        if (!(fields >> destination >> prefix)) continue;
        while (fields >> word) interface = word;
        if (destination == std::string(32, '0') && prefix == "00" && interface != "lo") return true;
    }
    return false;
}

bool HasResolver(const std::string& resolverFile) {
    std::ifstream in(resolverFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, address;
        if (fields >> key >> address && key == "nameserver") return true;
    }
    return false;
}

struct SharedSource {
    bool overridden = false;
    uint32_t overrideFlags = 0;
    uint32_t flags = 0;
    double lastRead = -1e9;
    unsigned generation = 1;  // changes with every override, so probes re-read at once
};

SharedSource& Source() {
    static SharedSource source;
    return source;
}

}  // namespace

uint32_t QirLinuxReachability::CurrentMachineFlags() {
    SharedSource& source = Source();
    if (source.overridden) return source.overrideFlags;
    const double now = NuvTimeGetSeconds();
    if (now - source.lastRead >= kPollSeconds) {
        source.lastRead = now;
        source.flags = ReadMachineFlags("/proc/net/route", "/proc/net/ipv6_route", "/etc/resolv.conf");
    }
    return source.flags;
}

void QirLinuxReachability::OverrideMachineFlags(uint32_t flags) {
    SharedSource& source = Source();
    source.overridden = true;
    source.overrideFlags = flags;
    ++source.generation;
}

void QirLinuxReachability::ClearMachineOverride() {
    SharedSource& source = Source();
    source.overridden = false;
    source.lastRead = -1e9;
    ++source.generation;
}

QirLinuxReachability::QirLinuxReachability(const char* host) : m_host(host ? host : "") {}

QirLinuxReachability::~QirLinuxReachability() {
    Unschedule();
}

bool QirLinuxReachability::SetCallback(Callback callback, void* context) {
    m_callback = callback;
    m_context = context;
    return callback != nullptr;
}

bool QirLinuxReachability::Schedule() {
    if (!m_callback) return false;
    m_scheduled = true;
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirLinuxReachability::Schedule() watching %s", m_host.c_str());
    return true;
}

void QirLinuxReachability::Unschedule() {
    m_scheduled = false;
}

void QirLinuxReachability::InjectFlags(uint32_t flags) {
    m_injected = true;
    m_injectedFlags = flags;
    m_lastRead = -1e9;
}

uint32_t QirLinuxReachability::ReadMachineFlags(const std::string& routeFile, const std::string& route6File,
                                                const std::string& resolverFile) {
    if (!HasDefaultRoute(routeFile) && !HasDefaultRoute6(route6File)) return 0;
    uint32_t flags = kReachable;
    if (!HasResolver(resolverFile)) flags |= kConnectionRequired;
    return flags;
}

void QirLinuxReachability::Poll() {
    if (!m_scheduled || !m_callback) return;
    const double now = NuvTimeGetSeconds();
    const unsigned generation = Source().generation;
    if (now - m_lastRead < kPollSeconds && generation == m_sourceGeneration) return;
    m_lastRead = now;
    m_sourceGeneration = generation;
    const uint32_t flags = m_injected ? m_injectedFlags : CurrentMachineFlags();
    if (m_reported && flags == m_flags) return;
    m_reported = true;
    m_flags = flags;
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirLinuxReachability::Poll() flags 0x%x", flags);
    m_callback(flags, m_context);
}
