#include "NuvOwnConnections.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "NuvLog.h"

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<int, uint16_t> portOf;          // socket -> local port
    std::unordered_multimap<uint16_t, int> socketsOn;  // local port -> sockets

    void Forget(int socket) {
        auto found = portOf.find(socket);
        if (found == portOf.end()) return;
        auto [from, to] = socketsOn.equal_range(found->second);
        for (auto at = from; at != to; ++at) {
            if (at->second == socket) {
                socketsOn.erase(at);
                break;
            }
        }
        portOf.erase(found);
    }
};

Registry& Shared() {
    static Registry* registry = new Registry();  // outlives every static owner of a socket
    return *registry;
}

// An internet address as the server compares it: the family, the address's
// bytes and the port, a v4-mapped IPv6 address taken as the IPv4 one (a
// dual-stack socket's IPv4 peer reads so).
struct Endpoint {
    int family = AF_UNSPEC;
    uint8_t address[16] = {};
    uint16_t port = 0;

    bool operator==(const Endpoint& other) const {
        return family == other.family && port == other.port &&
               std::memcmp(address, other.address, sizeof(address)) == 0;
    }
};

// False when the address is of no internet family (or shorter than its own).
bool EndpointOf(const sockaddr* address, socklen_t length, Endpoint& endpoint) {
    endpoint = Endpoint();
    if (!address) return false;
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        endpoint.family = AF_INET;
        std::memcpy(endpoint.address, &v4->sin_addr, sizeof(v4->sin_addr));
        endpoint.port = ntohs(v4->sin_port);
        return true;
    }
    if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        endpoint.port = ntohs(v6->sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            endpoint.family = AF_INET;
            std::memcpy(endpoint.address, v6->sin6_addr.s6_addr + 12, 4);
        } else {
            endpoint.family = AF_INET6;
            std::memcpy(endpoint.address, v6->sin6_addr.s6_addr, 16);
        }
        return true;
    }
    return false;
}

// The socket's local address now; false when it is no internet socket
// (closed, or its number now belongs to something else).
bool LocalEndpoint(int socket, Endpoint& endpoint) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    return EndpointOf(reinterpret_cast<const sockaddr*>(&address), length, endpoint);
}

// The port the kernel gave the socket bound to port 0 of the family's
// wildcard address, or 0 when it could not be bound.
uint16_t BindAnyPort(int socket, int family) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof(*v4);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_any;
        length = sizeof(*v6);
    }
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0) return 0;
    Endpoint bound;
    return LocalEndpoint(socket, bound) ? bound.port : 0;
}

curl_socket_t OpenForCurl(void*, curlsocktype, curl_sockaddr* address) {
    const int socket = NuvOwnConnections::OpenSocket(address->family, address->socktype, address->protocol);
    return socket < 0 ? CURL_SOCKET_BAD : socket;
}

int CloseForCurl(void*, curl_socket_t socket) {
    return NuvOwnConnections::CloseSocket(socket) == 0 ? 0 : 1;
}

}  // namespace

void NuvOwnConnections::Track(CURL* easy) {
    // No per-transfer data: a connection libcurl keeps for reuse may be
    // closed after its transfer's handle is gone.
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenForCurl);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CloseForCurl);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, nullptr);
}

int NuvOwnConnections::OpenSocket(int family, int type, int protocol) {
    const int socket = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (socket < 0) return -1;
    const bool internet = family == AF_INET || family == AF_INET6;
    if (!internet || (type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC)) != SOCK_STREAM) return socket;
    const uint16_t port = BindAnyPort(socket, family);
    if (port == 0) {
        // An unbound socket still connects (the kernel picks its port then);
        // a fresh one, as a failed bind may leave the socket half set up.
        const int error = errno;
        ::close(socket);
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "NuvOwnConnections: no free local port (%s)",
               strerror(error));
        return ::socket(family, type | SOCK_CLOEXEC, protocol);
    }
    Registry& registry = Shared();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.Forget(socket);  // a number closed behind the registry's back
    registry.portOf[socket] = port;
    registry.socketsOn.emplace(port, socket);
    return socket;
}

int NuvOwnConnections::CloseSocket(int socket) {
    {
        Registry& registry = Shared();
        std::lock_guard<std::mutex> hold(registry.lock);
        // Forgotten before the descriptor is released: a socket opened on
        // another thread may get the same number as soon as it is closed.
        registry.Forget(socket);
    }
    return ::close(socket);
}

bool NuvOwnConnections::Contains(const sockaddr* peer, socklen_t length) {
    Endpoint wanted;
    if (!EndpointOf(peer, length, wanted)) return false;
    Registry& registry = Shared();
    std::lock_guard<std::mutex> hold(registry.lock);
    // The sockets bound to the peer's port, each asked for the address it
    // has now: one not yet connected is on the wildcard address, one
    // connected elsewhere on another, and neither is the peer. One no longer
    // on its port was closed without CloseSocket (its number may be another
    // socket's by now) and is forgotten.
    auto [from, to] = registry.socketsOn.equal_range(wanted.port);
    std::vector<int> stale;
    bool own = false;
    for (auto at = from; at != to && !own; ++at) {
        Endpoint local;
        if (!LocalEndpoint(at->second, local) || local.port != wanted.port) {
            stale.push_back(at->second);
            continue;
        }
        own = local == wanted;
    }
    for (int socket : stale) registry.Forget(socket);
    return own;
}
