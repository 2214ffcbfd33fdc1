// The game's own connections as the server on the other end sees them: the
// peer port of every connection the online client and the HTTP transfers
// open is known to the process while the connection is open and forgotten
// once it is closed; another client's connection is not among them.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackListen.h"
#include "NuvHttpTransfer.h"
#include "NuvMainRunLoop.h"
#include "NuvOwnConnections.h"
#include "OnlineClientFixture.h"

namespace {
using namespace vtest;

class OwnConnections : public OnlineClientFixture {
protected:
    // Every request the backend reads records its connection's peer port and
    // whether the process knew it as its own at that moment.
    void WatchPeers() {
        m_server->SetResponder([this](const Received& request) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_peers.push_back({request.peerPort, NuvOwnConnections::Contains(uint16_t(request.peerPort))});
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
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto anyKnown = [&] {
            for (const auto& peer : peers)
                if (NuvOwnConnections::Contains(uint16_t(peer.first))) return true;
            return false;
        };
        while (anyKnown() && std::chrono::steady_clock::now() < until) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (const auto& [port, known] : peers)
            EXPECT_FALSE(NuvOwnConnections::Contains(uint16_t(port)))
                << "port " << port << " after the close";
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
    EXPECT_FALSE(NuvOwnConnections::Contains(ntohs(peer.sin_port)));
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
    ASSERT_TRUE(transfer.Start((m_server->Base() + "/banner.png").c_str(), 5.0f, false));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

// A socket closed without the registry (a library's own close) must not lend
// its port to whichever socket on the machine takes it next.
TEST(OwnConnectionsRegistry, ASocketClosedBehindItsBackIsNoLongerOwn) {
    const int socket = NuvOwnConnections::OpenSocket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    ASSERT_EQ(getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length), 0);
    const uint16_t port = ntohs(local.sin_port);
    ASSERT_NE(port, 0) << "bound before any connect";
    EXPECT_TRUE(NuvOwnConnections::Contains(port));
    close(socket);
    EXPECT_FALSE(NuvOwnConnections::Contains(port));
}

}  // namespace
