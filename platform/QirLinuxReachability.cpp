#include "QirLinuxReachability.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "NuvLog.h"
#include "NuvOwnConnections.h"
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

// The game's server and the state of its host name's lookup. Lookups run on
// detached threads, which may outlive everything else: the state is never
// freed.
struct ServiceTarget {
    std::mutex lock;
    std::string host;
    int port = 0;
    bool local = false;  // embedded, or on a loopback address
    std::function<bool(const std::string&)> lookup;
    QirLinuxReachability::LookupState state = QirLinuxReachability::LOOKUP_PENDING;
    bool running = false;
    double lastStarted = -1e9;
    unsigned serial = 0;  // a new target drops the answers for the old one
};

ServiceTarget& Target() {
    static ServiceTarget* target = new ServiceTarget();
    return *target;
}

// A found name is looked up again now and then; a failed one at every reading.
constexpr double kFoundLookupSeconds = 30.0;
constexpr int kLoopbackTimeoutMs = 250;

// An IPv6 host without its zone ("::1%lo" is "::1").
std::string WithoutZone(const std::string& host) {
    return host.substr(0, host.find('%'));
}

bool IsLoopbackHost(const std::string& host) {
    const std::string address = WithoutZone(host);
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

void StartLookup(ServiceTarget& target, double now) {
    // Called with the lock held.
    target.running = true;
    target.lastStarted = now;
    const std::string host = target.host;
    const unsigned serial = target.serial;
    std::thread([&target, host, serial] {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found;
        if (found) freeaddrinfo(found);
        std::lock_guard<std::mutex> hold(target.lock);
        if (serial != target.serial) return;
        target.running = false;
        target.state = ok ? QirLinuxReachability::LOOKUP_FOUND : QirLinuxReachability::LOOKUP_FAILED;
        if (!ok)
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirLinuxReachability: no address for %s", host.c_str());
    }).detach();
}

// The machine's flags as the game's server makes them.
uint32_t TargetFlags(uint32_t machine, double now) {
    ServiceTarget& target = Target();
    std::unique_lock<std::mutex> hold(target.lock);
    if (target.host.empty()) return machine;
    if (target.local) {
        const std::string host = target.host;
        const int port = target.port;
        hold.unlock();
        const bool answers = QirLinuxReachability::LoopbackAnswers(host, port, kLoopbackTimeoutMs);
        return QirLinuxReachability::ServiceFlags(machine, true, answers,
                                                  QirLinuxReachability::LOOKUP_PENDING);
    }
    if (target.lookup) {
        target.state = target.lookup(target.host) ? QirLinuxReachability::LOOKUP_FOUND
                                                  : QirLinuxReachability::LOOKUP_FAILED;
    } else if (!target.running) {
        const double wait = target.state == QirLinuxReachability::LOOKUP_FOUND
                                ? kFoundLookupSeconds
                                : QirLinuxReachability::kPollSeconds;
        if (now - target.lastStarted >= wait) StartLookup(target, now);
    }
    return QirLinuxReachability::ServiceFlags(machine, false, false, target.state);
}

}  // namespace

uint32_t QirLinuxReachability::CurrentMachineFlags() {
    SharedSource& source = Source();
    if (source.overridden) return source.overrideFlags;
    const double now = NuvTimeGetSeconds();
    if (now - source.lastRead >= kPollSeconds) {
        source.lastRead = now;
        source.flags =
            TargetFlags(ReadMachineFlags("/proc/net/route", "/proc/net/ipv6_route", "/etc/resolv.conf"), now);
    }
    return source.flags;
}

uint32_t QirLinuxReachability::ServiceFlags(uint32_t machineFlags, bool localServer, bool answers,
                                            LookupState lookup) {
    if (localServer) return answers ? (kReachable | kIsLocalAddress | kIsDirect) : 0;
    return lookup == LOOKUP_FAILED ? 0 : machineFlags;
}

bool QirLinuxReachability::LoopbackAnswers(const std::string& host, int port, int timeoutMs) {
    if (port <= 0 || port > 65535) return false;
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
    if (WithoutZone(host) == "::1") {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        v6->sin6_addr = in6addr_loopback;
        length = sizeof(*v6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        if (host == "localhost" || inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1)
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(*v4);
    }
    // Opened as the game's own connection: the embedded server never counts
    // the probe against the bounds other local clients share.
    const int fd = NuvOwnConnections::OpenSocket(family, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        const int ready = poll(&wait, 1, timeoutMs);
        int error = 0;
        socklen_t size = sizeof(error);
        // On loopback a port nobody listens on refuses at once. A connection
        // still under way has met a listener whose queue is full (other local
        // processes flooding the server): it is there and takes it on later.
        connected = ready == 0 ||
                    (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0);
    }
    NuvOwnConnections::CloseSocket(fd);
    return connected;
}

void QirLinuxReachability::SetServiceTarget(const std::string& host, int port, bool embedded) {
    {
        ServiceTarget& target = Target();
        std::lock_guard<std::mutex> hold(target.lock);
        target.host = host;
        target.port = port;
        target.local = !host.empty() && (embedded || IsLoopbackHost(host));
        target.state = LOOKUP_PENDING;
        target.running = false;
        target.lastStarted = -1e9;
        ++target.serial;
    }
    SharedSource& source = Source();
    source.lastRead = -1e9;
    ++source.generation;
}

void QirLinuxReachability::SetHostLookup(std::function<bool(const std::string& host)> lookup) {
    ServiceTarget& target = Target();
    std::lock_guard<std::mutex> hold(target.lock);
    target.lookup = std::move(lookup);
    target.state = LOOKUP_PENDING;
    target.running = false;
    target.lastStarted = -1e9;
    ++target.serial;
    Source().lastRead = -1e9;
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
