// Reachability follows the game's server: a local one is reachable exactly
// while it listens for connections, whatever the machine's network; a remote one
// is not reachable after a failed lookup of its name, until the next success.

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "LoopbackListen.h"
#include "QirEventsManager.h"
#include "QirLinuxReachability.h"
#include "QirReachabilityObserver.h"
#include "QirServiceEndpoints.h"

namespace {

using R = QirLinuxReachability;

class ServiceReachabilityTest : public ::testing::Test {
protected:
    void TearDown() override {
        QirReleaseReachabilityObserver();
        R::SetHostLookup({});
        QirServiceEndpoints::Reset();
        R::ClearMachineOverride();
    }
    QirEventsManager hub{nullptr};
};

TEST_F(ServiceReachabilityTest, FlagsOfTheServer) {
    const uint32_t online = R::kReachable;
    const uint32_t noResolver = R::kReachable | R::kConnectionRequired;
    const uint32_t local = R::kReachable | R::kIsLocalAddress | R::kIsDirect;
    struct Case {
        uint32_t machine;
        bool localServer, answers;
        R::LookupState lookup;
        uint32_t expected;
    } cases[] = {
        {0, true, true, R::LOOKUP_PENDING, local},  // no network at all: the local server still counts
        {online, true, false, R::LOOKUP_PENDING, 0},
        {online, false, false, R::LOOKUP_PENDING, online},  // as the machine until a lookup says otherwise
        {online, false, false, R::LOOKUP_FOUND, online},
        {online, false, false, R::LOOKUP_FAILED, 0},
        {noResolver, false, false, R::LOOKUP_FOUND, noResolver},
        {0, false, false, R::LOOKUP_FOUND, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::ServiceFlags(c.machine, c.localServer, c.answers, c.lookup), c.expected)
            << "machine " << c.machine << " local " << c.localServer << " answers " << c.answers << " lookup "
            << c.lookup;
}

TEST_F(ServiceReachabilityTest, EmbeddedServerReachableWhileItAnswers) {
    int port = 0;
    const int fd = vtest::ListenOnLoopback(port);
    ASSERT_GE(fd, 0);
    QirServiceEndpoints::Set("https://127.0.0.1:" + std::to_string(port), "", true);
    QirCreateReachabilityObserver(&hub);
    EXPECT_TRUE(QirIsNetworkReachable()) << "the embedded server answers";
    EXPECT_EQ(R::CurrentMachineFlags() & R::kIsLocalAddress, R::kIsLocalAddress);

    close(fd);
    // The next reading (the target set again forces it) finds nobody listening.
    QirServiceEndpoints::Set("https://127.0.0.1:" + std::to_string(port), "", true);
    QirPollReachabilityObserver();
    EXPECT_FALSE(QirIsNetworkReachable()) << "a server that stopped answering";

    QirServiceEndpoints::Set("", "", true);
    QirPollReachabilityObserver();
    EXPECT_FALSE(QirIsNetworkReachable()) << "an embedded server that never started";
}

// Other local processes may fill the server's queue of connections: it is
// still there, and takes the game's on in its turn.
TEST_F(ServiceReachabilityTest, ALocalServerWhoseQueueIsFullStillAnswers) {
    int port = 0;
    const int fd = vtest::ListenOnLoopback(port, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    // Connections nobody takes on, until one no longer gets through at once.
    std::vector<int> flood;
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i) {
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        flood.push_back(client);
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 &&
            errno == EINPROGRESS) {
            pollfd wait{client, POLLOUT, 0};
            full = poll(&wait, 1, 200) == 0;
        }
    }
    ASSERT_TRUE(full) << "the queue never filled";
    EXPECT_TRUE(R::LoopbackAnswers("127.0.0.1", port, 100));
    for (int client : flood) close(client);
    close(fd);
    EXPECT_FALSE(R::LoopbackAnswers("127.0.0.1", port, 100)) << "nobody listens";
}

TEST_F(ServiceReachabilityTest, RemoteServerNotReachableAfterAFailedLookup) {
    bool resolves = false;
    int lookups = 0;
    R::SetHostLookup([&](const std::string& host) {
        EXPECT_EQ(host, "games.example");
        ++lookups;
        return resolves;
    });
    QirServiceEndpoints::Set("https://games.example:8443", "", false);
    QirCreateReachabilityObserver(&hub);
    EXPECT_FALSE(QirIsNetworkReachable()) << "the name does not resolve";
    EXPECT_EQ(lookups, 1);

    resolves = true;
    QirServiceEndpoints::Set("https://games.example:8443", "", false);
    QirPollReachabilityObserver();
    const uint32_t machine =
        R::ReadMachineFlags("/proc/net/route", "/proc/net/ipv6_route", "/etc/resolv.conf");
    EXPECT_EQ(QirIsNetworkReachable(), R::IsReachable(machine)) << "found: as the machine is";

    // A remote server on a loopback address is checked as a local one.
    int port = 0;
    const int fd = vtest::ListenOnLoopback(port);
    QirServiceEndpoints::Set("https://127.0.0.1:" + std::to_string(port), "", false);
    QirPollReachabilityObserver();
    EXPECT_TRUE(QirIsNetworkReachable());
    close(fd);
}

}  // namespace
