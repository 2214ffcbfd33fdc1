// Reachability follows the game's server: a local one is reachable while it
// answers, whatever the machine's network (a queue kept full by other local
// clients only holds its answer up; a server that answers nothing is offline
// until it answers again, but not one stopped with the whole game), and no
// reading waits on it; a remote one is not
// reachable after a failed lookup of its name, until the next success.

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "LoopbackFlood.h"
#include "LoopbackListen.h"
#include "QirEventsManager.h"
#include "QirLinuxReachability.h"
#include "QirReachabilityObserver.h"
#include "QirServiceEndpoints.h"

namespace {

using R = QirLinuxReachability;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Polls the observer as the frame does until `reachable` is what it says;
// the seconds that took, or -1 when the deadline passed first.
double SecondsUntilReachable(bool reachable, double deadlineSeconds) {
    const Clock::time_point start = Clock::now();
    while (SecondsSince(start) < deadlineSeconds) {
        QirPollReachabilityObserver();
        if (QirIsNetworkReachable() == reachable) return SecondsSince(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

sockaddr_storage LoopbackAddress(int port) {
    sockaddr_storage storage{};
    auto* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address->sin_port = htons(uint16_t(port));
    return storage;
}

// Connections nobody takes on, made until one no longer gets through at once:
// the listener's queue is full. Closed with the object.
struct FullQueue {
    explicit FullQueue(int port) {
        const sockaddr_storage address = LoopbackAddress(port);
        for (int i = 0; i < 16 && !full; ++i) {
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            clients.push_back(client);
            if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(sockaddr_in)) != 0 &&
                errno == EINPROGRESS) {
                pollfd wait{client, POLLOUT, 0};
                full = poll(&wait, 1, 200) == 0;
            }
        }
    }
    ~FullQueue() {
        for (int client : clients) close(client);
    }
    std::vector<int> clients;
    bool full = false;
};

// A server in a process of its own that takes every connection on and closes
// it (its client has nothing more from it). It dies with the test; SIGSTOP
// halts it while the kernel still completes handshakes into its queue. With
// restMs it is a busy one: it takes nothing for restMs of every second, so a
// flood fills its queue then whatever the machine's load.
class ClosingServer {
public:
    explicit ClosingServer(int backlog = 64, int restMs = 0) {
        const int fd = vtest::ListenOnLoopback(m_port, backlog);
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(0);
            Clock::time_point rested = Clock::now();
            for (;;) {
                if (restMs > 0 && Clock::now() - rested >= std::chrono::seconds(1)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(restMs));
                    rested = Clock::now();
                }
                const int client = accept(fd, nullptr, nullptr);
                if (client >= 0) close(client);
            }
        }
        close(fd);
    }
    ~ClosingServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    ClosingServer(const ClosingServer&) = delete;
    ClosingServer& operator=(const ClosingServer&) = delete;

    int Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_port = 0;
    pid_t m_pid = -1;
};

// One HTTPS request to the address that gives up after `timeoutMs`; the
// reachability hears of its end as it hears of the game's transfers.
CURLcode Transfer(const std::string& address, long timeoutMs) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    const CURLcode result = curl_easy_perform(easy);
    R::NoteTransfer(easy, result);
    curl_easy_cleanup(easy);
    return result;
}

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

// The player's case: a server that takes nothing on (its queue full, a
// listener that never accepts) is offline within 20 seconds; the game's
// requests would wait out their time on it one after another.
TEST_F(ServiceReachabilityTest, AListenerThatNeverTakesAConnectionOnGoesOffline) {
    int port = 0;
    const int fd = vtest::ListenOnLoopback(port, 0);
    ASSERT_GE(fd, 0);
    FullQueue queue(port);
    ASSERT_TRUE(queue.full) << "the queue never filled";
    QirServiceEndpoints::Set("https://127.0.0.1:" + std::to_string(port), "", false);
    QirCreateReachabilityObserver(&hub);
    const double offline = SecondsUntilReachable(false, 60);
    EXPECT_GE(offline, 0) << "still reachable after a minute";
    EXPECT_LE(offline, 20);
    close(fd);
}

// A stopped server: the kernel still completes the handshakes into its
// queue, nobody answers. Offline within 20 s; online again within seconds
// once it runs.
TEST_F(ServiceReachabilityTest, AStoppedServerGoesOfflineAndComesBackWhenItRuns) {
    ClosingServer server;
    QirServiceEndpoints::Set(server.Base(), "", false);
    QirCreateReachabilityObserver(&hub);
    ASSERT_GE(SecondsUntilReachable(true, 30), 0) << "a server that answers";

    ASSERT_EQ(kill(server.Pid(), SIGSTOP), 0);
    const double offline = SecondsUntilReachable(false, 60);
    EXPECT_GE(offline, 0) << "a stopped server still reachable after a minute";
    EXPECT_LE(offline, 20);

    ASSERT_EQ(kill(server.Pid(), SIGCONT), 0);
    const double online = SecondsUntilReachable(true, 60);
    EXPECT_GE(online, 0) << "the server runs again";
    EXPECT_LE(online, 10);
}

// No reading waits on the server: not the first one of a new target, not a
// poll while the probe's connection waits in a full queue.
TEST_F(ServiceReachabilityTest, AReadingNeverWaitsOnTheServer) {
    int port = 0;
    const int fd = vtest::ListenOnLoopback(port, 0);
    ASSERT_GE(fd, 0);
    FullQueue queue(port);
    ASSERT_TRUE(queue.full) << "the queue never filled";
    const std::string address = "https://127.0.0.1:" + std::to_string(port);
    QirServiceEndpoints::Set(address, "", false);
    QirCreateReachabilityObserver(&hub);
    double longest = 0;
    for (int i = 0; i < 10; ++i) {
        const Clock::time_point start = Clock::now();
        QirServiceEndpoints::Set(address, "", false);  // a new reading is due at once
        QirPollReachabilityObserver();
        R::CurrentMachineFlags();
        longest = std::max(longest, SecondsSince(start));
    }
    EXPECT_LT(longest, 0.1) << "a reading waited on the server";
    EXPECT_TRUE(QirIsNetworkReachable()) << "a full queue holds the answer up, no more";
    close(fd);
}

// Other local processes keep the server's queue full for longer than a
// silence takes: it still serves, and the game stays online throughout.
TEST_F(ServiceReachabilityTest, AFloodThatKeepsTheQueueFullTurnsNothingOffline) {
    ClosingServer server(8, 300);
    QirServiceEndpoints::Set(server.Base(), "", false);
    QirCreateReachabilityObserver(&hub);
    ASSERT_GE(SecondsUntilReachable(true, 30), 0) << "a server that answers";

    const double watch = R::kSilentSeconds + 8;
    zovtest::LoopbackFlood flood({.target = LoopbackAddress(server.Port()),
                                  .processes = 4,
                                  .greet = false,
                                  .connections = 100000000,
                                  .seconds = int(watch) + 5});
    // The flood fills the queue: a connection is held up in it at least once.
    bool heldUp = false;
    const Clock::time_point start = Clock::now();
    while (SecondsSince(start) < watch) {
        QirPollReachabilityObserver();
        ASSERT_TRUE(QirIsNetworkReachable()) << "offline " << SecondsSince(start) << " s into the flood";
        if (!heldUp) {
            const sockaddr_storage address = LoopbackAddress(server.Port());
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(sockaddr_in)) != 0 &&
                errno == EINPROGRESS) {
                pollfd wait{client, POLLOUT, 0};
                heldUp = poll(&wait, 1, 0) == 0;
            }
            close(client);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(flood.Made(), 0) << "the flood reached nothing";
    EXPECT_TRUE(heldUp) << "the flood never filled the queue";
}

// The game's transfers tell what the server did with them: one that got
// nothing before it gave up makes the server offline at once; one that got
// any answer, a closed connection too, makes it online again.
TEST_F(ServiceReachabilityTest, TheGamesTransfersTellWhetherTheServerAnswers) {
    ClosingServer server;
    QirServiceEndpoints::Set(server.Base(), "", false);
    QirCreateReachabilityObserver(&hub);
    ASSERT_GE(SecondsUntilReachable(true, 30), 0) << "a server that answers";

    ASSERT_EQ(kill(server.Pid(), SIGSTOP), 0);
    EXPECT_EQ(Transfer(server.Base() + "/handshake", 300), CURLE_OPERATION_TIMEDOUT);
    const double offline = SecondsUntilReachable(false, 60);
    EXPECT_GE(offline, 0);
    EXPECT_LT(offline, R::kSilentSeconds / 2) << "the transfer's silence was not taken";

    // The stopped server's queue takes the handshake; once it runs it closes
    // the connection, and that is an answer.
    ASSERT_EQ(kill(server.Pid(), SIGCONT), 0);
    const CURLcode closed = Transfer(server.Base() + "/handshake", 30000);
    EXPECT_NE(closed, CURLE_OPERATION_TIMEDOUT);
    QirPollReachabilityObserver();
    EXPECT_TRUE(QirIsNetworkReachable()) << "curl said " << curl_easy_strerror(closed);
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

// The embedded server's fault path sets the target from the server's thread
// while the frame reads the flags: the game goes offline, and the two never
// race (the ThreadSanitizer build runs this).
TEST_F(ServiceReachabilityTest, TheServersFaultSetsTheTargetWhileTheFrameReads) {
    int port = 0;
    const int fd = vtest::ListenOnLoopback(port);
    ASSERT_GE(fd, 0);
    QirServiceEndpoints::Set("https://127.0.0.1:" + std::to_string(port), "", true);
    QirCreateReachabilityObserver(&hub);
    ASSERT_TRUE(QirIsNetworkReachable());
    std::atomic<bool> faulted{false};
    std::thread server([&faulted] {
        for (int i = 0; i < 50; ++i) QirServiceEndpoints::Set(std::string(), std::string(), true);
        faulted = true;
    });
    while (!faulted) {
        QirPollReachabilityObserver();
        R::CurrentMachineFlags();
    }
    server.join();
    close(fd);
    EXPECT_GE(SecondsUntilReachable(false, 30), 0) << "the game's server stopped";
}

namespace {

// The stop tests' game: this test again in a process of its own, which sees
// `variable` set to the end of a pipe (SayReady writes to it once the game is
// ready to be stopped). Stopped for `stop` then, and let go on; its exit code
// once it ends, or -1 (the failure reported).
int ExitOfAStoppedGame(const char* variable, std::chrono::seconds stop) {
    int ready[2];
    if (pipe(ready) != 0) {
        ADD_FAILURE() << "no pipe";
        return -1;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const pid_t game = fork();
    if (game == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        setenv(variable, std::to_string(ready[1]).c_str(), 1);
        execl("/proc/self/exe", "game", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    const bool isReady = poll(&wait, 1, 60000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (isReady) {
        kill(game, SIGSTOP);
        std::this_thread::sleep_for(stop);
        kill(game, SIGCONT);
    } else {
        kill(game, SIGKILL);
    }
    int status = 0;
    if (waitpid(game, &status, 0) != game || !WIFEXITED(status) || !isReady) {
        ADD_FAILURE() << (isReady ? "the game did not exit: " : "the game never got ready: ") << status;
        return -1;
    }
    return WEXITSTATUS(status);
}

// In the stopped game: ready to be stopped.
void SayReady(const char* variable) {
    const int ready = std::atoi(getenv(variable));
    if (write(ready, "r", 1) != 1) _exit(126);
    close(ready);
}

}  // namespace

// A game stopped and continued (a stop signal, a debugger, a suspend) with its
// embedded server: the time it did not run is not the server's silence. The
// game runs in a process of its own (this program again, this test only), which
// is stopped for 15 s once its server answers.
constexpr const char* kStoppedGameVariable = "ZOV_TEST_STOPPED_GAME";

TEST_F(ServiceReachabilityTest, AGameStoppedAndContinuedKeepsItsEmbeddedServer) {
    if (getenv(kStoppedGameVariable)) {
        // The game: its server takes every connection on and closes it.
        int port = 0;
        const int listener = vtest::ListenOnLoopback(port);
        std::thread([listener] {
            for (;;) {
                const int client = accept(listener, nullptr, nullptr);
                if (client >= 0) close(client);
            }
        }).detach();
        QirServiceEndpoints::Set("https://127.0.0.1:" + std::to_string(port), "", true);
        QirCreateReachabilityObserver(&hub);
        if (SecondsUntilReachable(true, 30) < 0) _exit(3);
        // Frames until a few seconds after the stop (a gap in the frames, the
        // first frame's clock taken before the parent hears it may stop):
        // the watch has taken its turns since, and its probes were answered.
        const Clock::time_point began = Clock::now();
        Clock::time_point last = began, continued{};
        SayReady(kStoppedGameVariable);
        bool stopped = false;
        while (!stopped || SecondsSince(continued) < 5.0) {
            if (SecondsSince(last) > 10.0 && !stopped) {
                stopped = true;
                continued = Clock::now();
                // The first frame after the continue comes late (a busy
                // machine): the watch has its turn before the frame's reading.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            }
            if (!stopped && SecondsSince(began) > 120.0) _exit(2);
            last = Clock::now();
            QirPollReachabilityObserver();
            if (!QirIsNetworkReachable()) _exit(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        _exit(0);
    }
    EXPECT_EQ(ExitOfAStoppedGame(kStoppedGameVariable, std::chrono::seconds(15)), 0)
        << "1: the stopped game took its server for silent; 2: it saw no stop";
}

// A game stopped (a stop signal, a suspend) for longer than its transfers wait,
// with a transfer to its embedded server in flight and its server yet to answer
// anything: the transfer's time runs out across the stop, which is not the
// server's silence. The game stays online, and another request waiting on the
// server is not ended as one to a server that answers nothing; the server then
// answers. The game runs in a process of its own (this program again, this test
// only), stopped for 15 s once its transfers are under way.
constexpr const char* kStoppedTransferVariable = "ZOV_TEST_STOPPED_TRANSFER";

TEST_F(ServiceReachabilityTest, ATransferThatTimesOutAcrossAStopLeavesTheServerOnline) {
    constexpr long kTimeoutMs = 5000;  // well inside the stop, well past the parent's reaction
    if (getenv(kStoppedTransferVariable)) {
        // The game: its server listens but takes nothing on (still starting)
        // until the timed-out transfer is told; then it takes every connection
        // on and closes it.
        static std::atomic<bool> serving{false};
        int port = 0;
        const int listener = vtest::ListenOnLoopback(port);
        std::thread([listener] {
            while (!serving) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (;;) {
                const int client = accept(listener, nullptr, nullptr);
                if (client >= 0) close(client);
            }
        }).detach();
        const std::string base = "https://127.0.0.1:" + std::to_string(port);
        QirServiceEndpoints::Set(base, "", true);
        QirCreateReachabilityObserver(&hub);
        if (SecondsUntilReachable(true, 30) < 0) _exit(3);

        // Both transfers say when they are under way; the waiting one gives
        // up as the game's request manager ends it, once the reachability
        // says the server answers nothing.
        struct Progress {
            CURL* easy = nullptr;
            std::atomic<bool> begun{false};
            std::atomic<bool> endedAsSilent{false};
        };
        const auto onProgress = +[](void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
            auto* progress = static_cast<Progress*>(data);
            progress->begun = true;
            if (!R::WaitsOnSilentServer(progress->easy)) return 0;
            progress->endedAsSilent = true;
            return 1;
        };
        const auto start = [&](Progress& progress, long timeoutMs, CURLcode& result,
                               std::atomic<bool>& done) {
            return std::thread([&, timeoutMs] {
                CURL* easy = curl_easy_init();
                progress.easy = easy;
                curl_easy_setopt(easy, CURLOPT_URL, (base + "/handshake").c_str());
                curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
                curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
                curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
                curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
                curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &progress);
                result = curl_easy_perform(easy);
                curl_off_t total = 0;
                curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &total);
                R::NoteTransfer(easy, result);
                curl_easy_cleanup(easy);
                // A transfer that timed out before the stop tests nothing.
                if (timeoutMs == kTimeoutMs && (result != CURLE_OPERATION_TIMEDOUT || total < 10000000))
                    _exit(2);
                done = true;
            });
        };
        Progress timingOut, waiting;
        CURLcode timingOutResult = CURLE_OK, waitingResult = CURLE_OK;
        std::atomic<bool> timedOutDone{false}, waitingDone{false};
        std::thread first = start(timingOut, kTimeoutMs, timingOutResult, timedOutDone);
        std::thread second = start(waiting, 120000, waitingResult, waitingDone);
        for (const Clock::time_point began = Clock::now(); !(timingOut.begun && waiting.begun);) {
            if (SecondsSince(began) > 30.0) _exit(4);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        SayReady(kStoppedTransferVariable);
        // Frames throughout: offline at any one after the stop fails.
        for (const Clock::time_point began = Clock::now(); !waitingDone;) {
            if (timedOutDone) serving = true;
            if (SecondsSince(began) > 120.0) _exit(5);
            QirPollReachabilityObserver();
            if (!QirIsNetworkReachable()) _exit(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        first.join();
        second.join();
        if (waiting.endedAsSilent || waitingResult == CURLE_ABORTED_BY_CALLBACK) _exit(1);
        if (waitingResult == CURLE_OPERATION_TIMEDOUT) _exit(6);
        QirPollReachabilityObserver();
        _exit(QirIsNetworkReachable() ? 0 : 1);
    }
    EXPECT_EQ(ExitOfAStoppedGame(kStoppedTransferVariable, std::chrono::seconds(15)), 0)
        << "1: the stop made the server silent (offline, or the waiting request ended); 2: the transfer did "
           "not time out across the stop; 6: the server never answered the waiting request";
}
