// The game's own connections as the server on the other end sees them: the
// peer address of every connection the online client and the HTTP transfers
// open is known to the process while the connection is open and forgotten
// once it is closed; another client's connection is not among them, nor any
// other address on a port of the game's.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AnswerWait.h"
#include "LoopbackListen.h"
#include "NuvHttpTransfer.h"
#include "NuvMainRunLoop.h"
#include "NuvOwnConnections.h"
#include "OnlineClientFixture.h"

namespace {
using namespace vtest;

// The peer the test backend (on 127.0.0.1) sees on that port.
bool Own(int port, const char* address = "127.0.0.1") {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address, &peer.sin_addr);
    return NuvOwnConnections::Contains(reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
}

class OwnConnections : public OnlineClientFixture {
protected:
    // Every request the backend reads records its connection's peer port and
    // whether the process knew it as its own at that moment.
    void WatchPeers() {
        m_server->SetResponder([this](const Received& request) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_peers.push_back({request.peerPort, Own(request.peerPort)});
            return Reply{};
        });
    }
    std::vector<std::pair<int, bool>> Peers() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_peers;
    }
    // Every peer port was known while its request was read, and none is
    // known once the transfers are over.
    void ExpectKnownWhileOpenOnly(const std::function<void()>& pump) {
        const auto peers = Peers();
        ASSERT_FALSE(peers.empty());
        for (const auto& [port, known] : peers) EXPECT_TRUE(known) << "port " << port << " while open";
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::seconds(zovtest::kAnswerWaitSeconds);
        auto anyKnown = [&] {
            for (const auto& peer : peers)
                if (Own(peer.first)) return true;
            return false;
        };
        while (anyKnown() && std::chrono::steady_clock::now() < until) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (const auto& [port, known] : peers)
            EXPECT_FALSE(Own(port)) << "port " << port << " after the close";
    }

    std::mutex m_lock;
    std::vector<std::pair<int, bool>> m_peers;
};

TEST_F(OwnConnections, TheOnlineClientsConnectionsAreKnownWhileOpenAndNoOtherClients) {
    WatchPeers();
    StartClient(Configuration());
    Outcome first, second;
    Send("/probe", first);
    Send("/probe", second);
    Settle();
    ASSERT_EQ(first.errors, std::vector<int>{0});
    ASSERT_EQ(second.errors, std::vector<int>{0});
    // The handshake, the sign-in and both requests, each on a connection of
    // its own.
    EXPECT_GE(Peers().size(), 3u);
    ExpectKnownWhileOpenOnly([this] { m_client->Pump(); });

    // A connection that another local client opens is not the game's.
    int port = 0;
    const int listener = ListenOnLoopback(port);
    const int other = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(other, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const int accepted = accept(listener, nullptr, nullptr);
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    ASSERT_EQ(getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &length), 0);
    EXPECT_FALSE(NuvOwnConnections::Contains(reinterpret_cast<sockaddr*>(&peer), length));
    close(accepted);
    close(other);
    close(listener);
}

class Download : public NuvHttpTransferListener {
public:
    void OnHttpResponse(long status, int64_t) override { m_status = status; }
    void OnHttpData(const char*, size_t) override {}
    void OnHttpFailed(const NuvString& description, const NuvString&) override {
        m_failure = description.c_str();
        m_over = true;
    }
    void OnHttpFinished() override { m_over = true; }

    long m_status = 0;
    std::string m_failure;
    bool m_over = false;
};

TEST_F(OwnConnections, AnHttpTransfersConnectionIsKnownWhileOpen) {
    WatchPeers();
    Download download;
    NuvHttpTransfer transfer(&download);
    transfer.SetTrustFile(s_pki->caFile.c_str());
    ASSERT_TRUE(transfer.Start((m_server->Base() + "/banner.png").c_str(), float(zovtest::kAnswerWaitSeconds),
                               false));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(zovtest::kAnswerWaitSeconds);
    while (!download.m_over && std::chrono::steady_clock::now() < until) {
        NuvMainRunLoop::RunOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(download.m_over);
    EXPECT_EQ(download.m_failure, "");
    EXPECT_EQ(download.m_status, 200);
    EXPECT_EQ(Peers().size(), 1u);
    ExpectKnownWhileOpenOnly([] { NuvMainRunLoop::RunOnce(); });
}

// A peer is the game's only at the very address and port a socket of the
// registry has now: not on the port alone (another process may bind it on
// another address once the game's socket has connected), not before the
// socket connects (its address is then the wildcard's), not on another
// address for a socket connected elsewhere; an IPv4 socket's address may
// come v4-mapped (a dual-stack listener's peer).
TEST(OwnConnectionsRegistry, APeerIsOwnOnlyAtTheAddressAndPortOfAnOpenSocket) {
    int v4Port = 0;
    const int v4Listener = ListenOnLoopback(v4Port);
    const int v4 = NuvOwnConnections::OpenSocket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(v4, 0);
    sockaddr_in v4Local{};
    socklen_t length = sizeof(v4Local);
    ASSERT_EQ(getsockname(v4, reinterpret_cast<sockaddr*>(&v4Local), &length), 0);
    const uint16_t port = ntohs(v4Local.sin_port);
    ASSERT_NE(port, 0) << "bound before any connect";
    EXPECT_FALSE(Own(port)) << "not yet connected";

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(v4Port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(v4, reinterpret_cast<sockaddr*>(&server), sizeof(server)), 0);
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    mapped.sin6_port = htons(port);
    inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr);
    sockaddr_in6 v6Loopback = mapped;
    v6Loopback.sin6_addr = in6addr_loopback;
    const sockaddr_un unixPeer{AF_UNIX, {}};
    struct Case {
        const char* what;
        const sockaddr* peer;
        socklen_t length;
        bool own;
    };
    sockaddr_in v4Peer = server, otherAddress = server, otherPort = server;
    v4Peer.sin_port = htons(port);
    otherAddress.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.2", &otherAddress.sin_addr);
    otherPort.sin_port = htons(uint16_t(port == 65535 ? 1 : port + 1));
    const Case cases[] = {
        {"its address and port", reinterpret_cast<sockaddr*>(&v4Peer), sizeof(v4Peer), true},
        {"the same, v4-mapped", reinterpret_cast<sockaddr*>(&mapped), sizeof(mapped), true},
        {"127.0.0.2 on its port", reinterpret_cast<sockaddr*>(&otherAddress), sizeof(otherAddress), false},
        {"[::1] on its port", reinterpret_cast<sockaddr*>(&v6Loopback), sizeof(v6Loopback), false},
        {"its address on another port", reinterpret_cast<sockaddr*>(&otherPort), sizeof(otherPort), false},
        {"an address cut short", reinterpret_cast<sockaddr*>(&v4Peer), sizeof(v4Peer) - 4, false},
        {"no internet address", reinterpret_cast<const sockaddr*>(&unixPeer), sizeof(unixPeer), false},
    };
    for (const Case& c : cases) EXPECT_EQ(NuvOwnConnections::Contains(c.peer, c.length), c.own) << c.what;

    // A socket connected to another host ([::1] here): its port on 127.0.0.1
    // is not the game's, only its own address is.
    const int v6Listener = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 host{};
    host.sin6_family = AF_INET6;
    host.sin6_addr = in6addr_loopback;
    length = sizeof(host);
    if (bind(v6Listener, reinterpret_cast<sockaddr*>(&host), sizeof(host)) == 0 &&
        listen(v6Listener, 1) == 0 &&
        getsockname(v6Listener, reinterpret_cast<sockaddr*>(&host), &length) == 0) {
        const int v6 = NuvOwnConnections::OpenSocket(AF_INET6, SOCK_STREAM, 0);
        ASSERT_EQ(connect(v6, reinterpret_cast<sockaddr*>(&host), sizeof(host)), 0);
        sockaddr_in6 v6Local{};
        length = sizeof(v6Local);
        ASSERT_EQ(getsockname(v6, reinterpret_cast<sockaddr*>(&v6Local), &length), 0);
        EXPECT_TRUE(NuvOwnConnections::Contains(reinterpret_cast<sockaddr*>(&v6Local), length));
        EXPECT_FALSE(Own(ntohs(v6Local.sin6_port))) << "127.0.0.1 on the port of a socket connected to [::1]";
        NuvOwnConnections::CloseSocket(v6);
        EXPECT_FALSE(NuvOwnConnections::Contains(reinterpret_cast<sockaddr*>(&v6Local), length)) << "closed";
    }
    close(v6Listener);

    // A socket closed without the registry (a library's own close) lends its
    // address to no socket that takes it next.
    close(v4);
    EXPECT_FALSE(Own(port)) << "closed behind the registry's back";
    close(v4Listener);
}

}  // namespace
