#include "NuvOwnConnections.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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
    length = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port)
                             : ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

// The socket's local port; 0 when it is no bound internet socket (closed,
// or its number now belongs to something else).
uint16_t LocalPort(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return 0;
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

bool NuvOwnConnections::Contains(uint16_t port) {
    Registry& registry = Shared();
    std::lock_guard<std::mutex> hold(registry.lock);
    // A socket closed without CloseSocket must not lend its port to whoever
    // takes it next: each entry is checked against the socket itself.
    auto [from, to] = registry.socketsOn.equal_range(port);
    std::vector<int> stale;
    bool open = false;
    for (auto at = from; at != to && !open; ++at) {
        open = LocalPort(at->second) == port;
        if (!open) stale.push_back(at->second);
    }
    for (int socket : stale) registry.Forget(socket);
    return open;
}
