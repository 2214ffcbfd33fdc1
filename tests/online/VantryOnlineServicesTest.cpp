/*
 * Runs the online client against a loopback HTTPS server and checks both sides of each exchange. A
 * typical test starts the client, scripts the server's replies, sends requests and pumps the main
 * thread until an Outcome has collected the completions, because callbacks and handshake answers
 * are delivered by that pump while a worker carries out the transfers. Replies have to be scripted
 * before the request that consumes them, and request counts on the server add up over the whole
 * test. Network state is injected through the client's own probe, and retry times are measured on
 * a fake clock shared by the test and the client. A few tests need no running client and drive the
 * flag decoding, request ids or error logging directly.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "LoopbackHttpsServer.h"
#include "ZovLogCapture.h"
#include "NuvAlertView.h"
#include "NuvDigest.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"
#include "NuvServiceAddress.h"
#include "QirLinuxReachability.h"
#include "VantryClock.h"
#include "VantryCurlRequestManager.h"
#include "VantryDebugService.h"
#include "VantryFileRequestHandler.h"
#include "VantryNetworkStateService.h"
#include "VantryOnlineServices.h"
#include "VantryAuthServiceEmail.h"
#include "VantryLeaderboardService.h"
#include "VantryServerRequestHandler.h"
#include "ZovTestSupport.h"

#include "OnlineClientFixture.h"
#include "VantryCodeRedemptionService.h"
#include "VantryCommunityStateService.h"
#include "VantryInventoryService.h"
#include "VantryProfileService.h"
#include "VantryWalletService.h"

namespace {
using namespace vtest;

class OnlineClientTest : public OnlineClientFixture {};

TEST_F(OnlineClientTest, MaskDecidesWhichServicesExist) {
    StartClient(Configuration(), false);
    std::vector<std::string> names;
    // Names are collected in the order the client holds its services and compared as a vector, so
    // a change of registration order fails here as well as a missing or extra service.
    for (const auto& service : m_client->GetServices()) names.push_back(service->GetName().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"networkstate", "auth_guid", "facebook", "google", "users",
                                               "leaderboard", "device_info", "payload", "messaging",
                                               "debug_service"}));
    EXPECT_TRUE(m_client->GetService<VantryLeaderboardService>());
    EXPECT_TRUE(m_client->GetService<VantryDebugService>());
    EXPECT_FALSE(m_client->GetService<VantryWalletService>());
    EXPECT_FALSE(m_client->GetService<VantryAuthServiceEmail>());
    EXPECT_FALSE(m_client->GetService<VantryProfileService>());
    EXPECT_FALSE(m_client->GetService<VantryInventoryService>());
    EXPECT_FALSE(m_client->GetService<VantryCodeRedemptionService>());
    EXPECT_FALSE(m_client->GetService<VantryCommunityStateService>());

    // Nothing registered: no network state, so the client never goes online.
    m_client.reset();
    // A mask of 0 registers no service at all. The request below must still complete, with 408, so
    // a caller is not left waiting when nothing can report the network as up.
    StartClient(Configuration(0), false);
    EXPECT_TRUE(m_client->GetServices().empty());
    Outcome outcome;
    Send("/user/login", outcome);
    ASSERT_TRUE(PumpUntil([&] { return !outcome.errors.empty(); }));
    EXPECT_EQ(outcome.errors, std::vector<int>{408});
}

TEST_F(OnlineClientTest, NetworkStateFromFlagWords) {
    struct Case {
        uint32_t flags;
        const char* text;
        int state;
    };
    using R = QirLinuxReachability;
    // The text has nine fixed places, one letter for each flag and a dash where it is clear,
    // followed by words for reachable and cellular. The state is judged separately: reachable
    // together with connection required still prints "reachable" but gives state 0, plain or
    // direct reachability gives 1 and cellular gives 2.
    const Case cases[] = {
        {R::kReachable | R::kIsWWAN, "WR------- reachable cellular", 2},
        {R::kReachable | R::kConnectionRequired, "-R-c----- reachable", 0},
        {R::kReachable | R::kIsDirect, "-R------d reachable", 1},
        {R::kTransientConnection | R::kConnectionOnTraffic | R::kInterventionRequired |
             R::kConnectionOnDemand | R::kIsLocalAddress,
         "--t-CiDl-", 0},
        {0, "---------", 0},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(VantryNetworkStateService::DescribeFlags(c.flags).c_str(), c.text);
        EXPECT_EQ(int(VantryNetworkStateService::StateOfFlags(c.flags)), c.state) << c.text;
    }

    VantryNetworkStateService service;
    std::vector<int> fired;
    struct Listener {
        std::vector<int>* fired;
        void On(VantryNetworkStateService::NetworkState s) { fired->push_back(s); }
    } listener{&fired};
    service.NetworkStateChanged.AddMethod(&listener, &Listener::On);
    // Listeners hear changes of state, not changes of flags. The five words map to states 1, 1, 2,
    // 0 and 0, so the direct flag and the repeated zero add nothing and the listener sees 1, 2, 0.
    for (uint32_t flags : {R::kReachable, R::kReachable | R::kIsDirect, R::kReachable | R::kIsWWAN, 0u, 0u}) {
        service.GetProbe().InjectFlags(flags);
        service.Poll();
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 0}));

    // The machine's own state: a default route and a resolver.
    zovtest::TempDir dir("reach");
    // Writes one input file into the temporary directory and returns its full path. Reading from
    // files passed as arguments lets the test describe a machine without depending on the routes
    // of the one it runs on.
    auto write = [&](const char* name, const std::string& text) {
        FILE* f = fopen((dir.dir() + name).c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
        return dir.dir() + name;
    };
    std::string header = "Iface\tDestination\tGateway\tFlags\n";
    // A destination of all zeros is the default route, here with a gateway. The next table has
    // just a local network route without a gateway, and that must not count as being reachable.
    std::string route = write("route", header + "eth0\t00000000\t0102A8C0\t0003\n");
    std::string noRoute = write("noroute", header + "eth0\t0002A8C0\t00000000\t0001\n");
    std::string noRoute6 = write("route6", "");
    std::string resolver = write("resolv", "nameserver 10.0.0.1\n");
    std::string noResolver = write("noresolv", "# none\n");
    EXPECT_EQ(R::ReadMachineFlags(route, noRoute6, resolver), R::kReachable);
    // Without a name server the route still counts as reachable, but connection required is added.
    // By the table of cases above that combination is state 0, so the client treats such a machine
    // as offline.
    EXPECT_EQ(R::ReadMachineFlags(route, noRoute6, noResolver), R::kReachable | R::kConnectionRequired);
    EXPECT_EQ(R::ReadMachineFlags(noRoute, noRoute6, resolver), 0u);
}

TEST_F(OnlineClientTest, QueuesRunInPostingOrder) {
    StartClient(Configuration(), false);
    std::vector<std::string> ran;
    std::mutex lock;
    // Records which closure ran. The wait below reads the vector on the thread that pumps, which
    // is also the thread that runs the closures posted to the main queue.
    auto note = [&](const char* what) {
        std::lock_guard<std::mutex> guard(lock);
        ran.push_back(what);
    };
    // Worker posts A then B to the main thread.
    m_client->PostToWorkerThread(new NuvClosureFunction([&] {
        m_client->PostToMainThread(new NuvClosureFunction([&] { note("A"); }));
        m_client->PostToMainThread(new NuvClosureFunction([&] { note("B"); }));
    }));
    ASSERT_TRUE(PumpUntil([&] { return ran.size() == 2; }));
    // A closure that posts to the queue being drained: the new one runs in the same pump.
    m_client->PostToMainThread(new NuvClosureFunction([&] {
        note("C");
        m_client->PostToMainThread(new NuvClosureFunction([&] { note("D"); }));
    }));
    // A single pump has to run both C and D. If the queue were swapped out and drained as a fixed
    // batch, D would wait for the next pump and the comparison below would see three entries.
    m_client->Pump();
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(OnlineClientTest, OfflineRequestFailsAtOnceWithoutTransfer) {
    StartClient(Configuration(), false);
    Outcome outcome;
    // The request is marked retryable on purpose: being offline must complete it with 408 on the
    // first pump instead of parking it for a later attempt.
    Send("/user/login", outcome, VantryRequest::RETRYABLE);
    m_client->Pump();
    EXPECT_EQ(outcome.errors, std::vector<int>{408});
    // Further pumps give a second completion the chance to appear. The count has to stay at one,
    // and the server must have seen nothing.
    for (int i = 0; i < 20; ++i) m_client->Pump();
    EXPECT_EQ(outcome.errors.size(), 1u);
    EXPECT_TRUE(m_server->Requests().empty());
}

// Computes HMAC-SHA1 independently of the client and returns it as lower-case hex, two digits a
// byte. SHA-1 gives 20 bytes, hence the 40 characters cut out of each body below. If the MAC
// cannot be computed, length is 0 and the empty result matches no hash.
std::string Hmac(const std::string& key, const std::string& message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t length = 0;
    EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA1", nullptr, key.data(), key.size(),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, sizeof(out),
              &length);
    // Two hex digits and the terminating NUL that snprintf writes.
    char hex[3];
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        snprintf(hex, sizeof(hex), "%02x", out[i]);
        text += hex;
    }
    return text;
}

TEST_F(OnlineClientTest, SignedRequestsVerifyServerSide) {
    StartClient(Configuration());
    Outcome a, b;
    Send("/user/login", a);
    Send("/user/login", b);
    // Going online also logs the device account in.
    ASSERT_TRUE(PumpUntil(
        [&] { return a.errors.size() == 1 && b.errors.size() == 1 && m_server->Requests().size() == 4; }));
    EXPECT_EQ(a.errors[0], 0);

    // The key comes from the client's own builder, so this test proves that the key is applied to
    // the message as sent; it does not check independently how the key is derived.
    const std::string key = VantryOnlineServices::BuildSigningKey(kDigestSource).c_str();
    ASSERT_EQ(key.size(), 32u);
    std::set<std::string> nonces, hashes;
    for (const vtest::Received& r : m_server->Requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.version, "HTTP/1.0");
        EXPECT_EQ(r.headers.at("Content-Type"), "application/json");
        EXPECT_EQ(r.headers.at("Content-Length"), std::to_string(r.body.size()));
        // The body is laid out as {"key":"K","hash":"H","msg":M} and is taken apart by position.
        // The hash covers the exact bytes of M, so parsing and writing the JSON again could change
        // the bytes and spoil the comparison.
        const std::string head = std::string("{\"key\":\"") + kAppKey + "\",\"hash\":\"";
        ASSERT_EQ(r.body.compare(0, head.size(), head), 0) << r.body;
        const std::string hash = r.body.substr(head.size(), 40);
        const std::string rest = r.body.substr(head.size() + 40);
        ASSERT_EQ(rest.compare(0, 8, "\",\"msg\":"), 0);
        ASSERT_EQ(r.body.back(), '}');
        // Drops the 8 characters of separator in front and the closing brace of the outer object.
        // For a rest of `","msg":{}}`, 11 characters long, this takes 11 - 9 = 2 characters from
        // position 8, which leaves {}.
        const std::string message = rest.substr(8, rest.size() - 9);
        EXPECT_EQ(Hmac(key, message), hash) << r.path;
        EXPECT_EQ(message.find(' '), std::string::npos);
        EXPECT_NE(message.find("\"app_version\":\"2.5\""), std::string::npos);
        EXPECT_NE(message.find("\"device_id\":\""), std::string::npos);
        // The 9 added below is the length of the member name with its quotes, colon and opening
        // quote, so the 64 characters taken are the nonce's value alone.
        size_t nonce = message.find("\"nonce\":\"");
        ASSERT_NE(nonce, std::string::npos);
        nonces.insert(message.substr(nonce + 9, 64));
        hashes.insert(hash);
    }
    EXPECT_EQ(m_server->Requests().size(), 4u);  // handshake, device login and the two
    EXPECT_EQ(nonces.size(), 4u);
    // Two of the four requests have the same path and the same content from the caller, so
    // distinct hashes show that the nonce takes part in what is signed.
    EXPECT_EQ(hashes.size(), 4u);
}

TEST_F(OnlineClientTest, RequestIdsAndAddresses) {
    auto server = std::make_shared<VantryServer>(nullptr, "https://api.example", "zov2");
    // At this clock value the time part of an id is 0, so the first id is just its counter, 1. The
    // server is built without a client, which is enough for handing out ids.
    g_clockMs = 1325329200000;
    auto request = std::make_shared<VantryRequest>("/x");
    EXPECT_EQ(server->Send(request), 1u);
    uint64_t id = 0;
    // Sends 2 to 255. The low byte is 0 on the 255th send and not on the 256th, so the send after
    // it starts at 1 again.
    for (int n = 2; n <= 255; ++n) id = server->Send(request);
    EXPECT_EQ(id & 0xff, 0u);
    g_clockMs += 10000;
    // Ids hold whole seconds above the low 8 bits and the counter in them. Ten seconds on, with
    // the counter at 1, the id is 10 * 256 + 1 = 2561, which keeps ids from repeating after the
    // counter starts over.
    EXPECT_EQ(server->Send(request), (10u << 8) | 1u);

    VantryServerRequestHandler relative(server.get(), std::make_shared<VantryRequest>("/user/login"), 1);
    VantryServerRequestHandler absolute(server.get(),
                                        std::make_shared<VantryRequest>("https://cdn.example/f"), 2);
    // A relative path goes behind the base address and the "zov2" part, while a path that is
    // already a full address is used unchanged.
    EXPECT_STREQ(relative.GetURL().c_str(), "https://api.example/zov2/user/login");
    EXPECT_STREQ(absolute.GetURL().c_str(), "https://cdn.example/f");
}

// Notes, as each retryable failure is handled, the client's clock and when
// the request is due again.
struct RetrySchedule {
    // Parallel lists with one entry for each failure handled, in whole seconds of the fake clock;
    // the test compares them index by index.
    std::vector<int64_t> handledAt, dueAt;
    void OnFailed(int64_t, std::shared_ptr<VantryRequest> request) {
        // The due time is already set when error handlers run. The clock is read after it, so
        // handledAt is no earlier than the moment the client counted from, which makes due <=
        // handledAt + delay a sound upper bound.
        dueAt.push_back(request->GetRetryTime());
        handledAt.push_back(vtest::FakeNow());
    }
};

// Notes the client's clock as each transfer starts: when a request went out,
// apart from how long its transfer then took.
class DispatchClockedManager : public VantryCurlRequestManager {
public:
    using VantryCurlRequestManager::VantryCurlRequestManager;
    // Returns the start times, oldest first, of transfers whose URL ends in the suffix, so callers
    // can pass "/retry" without the server's address. The length is compared first because the
    // unsigned subtraction would wrap for a URL shorter than the suffix. The result is a copy and
    // can be read without the lock.
    std::vector<double> StartedFor(const std::string& suffix) {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<double> times;
        for (const auto& [url, seconds] : m_started)
            if (url.size() >= suffix.size() &&
                url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0)
                times.push_back(seconds);
        return times;
    }

protected:
    void StartTransfer(const VantryHandlerPtr& handler) override {
        {
            // The lock covers the append and is released before the base class starts the
            // transfer, so StartedFor on the test's thread is not held up by whatever the transfer
            // does.
            std::lock_guard<std::mutex> lock(m_lock);
            m_started.emplace_back(handler->GetURL().c_str(), vtest::FakeSeconds());
        }
        VantryCurlRequestManager::StartTransfer(handler);
    }

private:
    // Guards m_started, which is appended to as transfers start and read by the test.
    std::mutex m_lock;
    std::vector<std::pair<std::string, double>> m_started;
};

TEST_F(OnlineClientTest, RetriesBackOffAndResetAfterSuccess) {
    VantryConfiguration configuration = Configuration();
    auto clocked = std::make_shared<DispatchClockedManager>(s_pki->caFile.c_str());
    // The fixture's manager and the one in the configuration have to be the same object, and both
    // are set before the client starts, so that each transfer of this test passes through the
    // recording override.
    m_manager = clocked;
    configuration.requestManager = clocked;
    StartClient(configuration);
    // Replies are used up in order: four failures, after which the fifth attempt gets the server's
    // default answer and succeeds. The completion runs for every attempt, so the outcome ends with
    // five entries.
    for (int status : {503, 503, 503, 502}) m_server->Script("/retry", vtest::Reply{status, "{}"});
    RetrySchedule schedule;
    // One handler object serves for both adding and removing, so the removal names the same
    // target. The handlers point at a local variable while the client belongs to the fixture, so
    // they are taken off before the test returns.
    const VantryServer::ErrorHandler noted(&schedule, &RetrySchedule::OnFailed);
    for (int code : {502, 503}) m_client->GetServer()->AddErrorHandler(code, noted);
    Outcome outcome;
    Send("/retry", outcome, VantryRequest::RETRYABLE);
    ASSERT_TRUE(PumpUntil([&] { return outcome.errors.size() == 5; }));
    for (int code : {502, 503}) m_client->GetServer()->RemoveErrorHandler(code, noted);
    EXPECT_EQ(outcome.errors, (std::vector<int>{503, 503, 503, 502, 0}));
    // Due again 1, 2, 4 and 8 seconds after each failure: not before (counted
    // from the clock read as the failure was delivered, just before the client
    // handled it) and not after (counted from the clock just after). And not
    // sent before it is due. How long a transfer takes is not the client's
    // choice: the fake clock runs on while a busy machine holds a reply back.
    const int64_t expected[] = {1, 2, 4, 8};
    ASSERT_EQ(schedule.dueAt.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GE(schedule.dueAt[i], int64_t(outcome.times[i]) + expected[i]) << i;
        EXPECT_LE(schedule.dueAt[i], schedule.handledAt[i] + expected[i]) << i;
        // Delays are counted in whole seconds, so the real gap can be almost a second shorter. A
        // failure at 100.9 counts as 100, and with a delay of 1 it is due at 101, only 0.1 seconds
        // later. The extra 0.01 absorbs rounding.
        EXPECT_GE(outcome.times[i + 1] - outcome.times[i], double(expected[i]) - 1.01) << i;
    }
    // And sent once due: the worker looks every 200 ms, whatever the transfers
    // before took, so a retry goes out within a second or two of its time.
    const std::vector<double> started = clocked->StartedFor("/retry");
    ASSERT_EQ(started.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        // Both values are seconds on the fake clock. A negative result would mean that the request
        // went out before it was due.
        const double late = started[i + 1] - double(schedule.dueAt[i]);
        EXPECT_GE(late, 0.0) << i;
        EXPECT_LE(late, 2.0) << i;
    }
    // The success cleared the back-off, so the next failure starts the series again at 1 instead
    // of carrying on from 8.
    EXPECT_EQ(m_client->GetServer()->GetBackoff(), 0);

    // Not retryable: the back-off still grows, the request is not sent again.
    m_server->Script("/once", vtest::Reply{502, "{}"});
    Outcome once;
    Send("/once", once);
    ASSERT_TRUE(PumpUntil([&] { return once.errors.size() == 1; }));
    EXPECT_EQ(once.errors[0], 502);
    EXPECT_EQ(m_client->GetServer()->GetBackoff(), 1);
    // The pumps leave room for an unwanted second attempt before the server's count is checked.
    for (int i = 0; i < 200; ++i) m_client->Pump();
    EXPECT_EQ(m_server->RequestsFor("/once").size(), 1u);
}

TEST_F(OnlineClientTest, HandshakeAddressMakesServerRequestsSequential) {
    // The address carries a path of its own, so the requests below arrive under /moved, which
    // proves that the handshake's address replaced the configured one.
    m_server->Script("/handshake", vtest::Reply{200, "{\"address\":\"" + m_server->Base() + "/moved\"}"});
    StartClient(Configuration());
    // The handshake's answer is applied on a pump of the main thread, which a
    // busy machine may not have reached when the worker is already idle.
    ASSERT_TRUE(PumpUntil([&] { return m_client->GetServer()->HasAddress(); }));
    m_server->SetDefault(vtest::Reply{200, "{}", false, false, true, 150});
    Outcome a, b;
    // Both are sent back to back without waiting, so any ordering between them has to come from
    // the client and not from this test.
    Send("/one", a);
    Send("/two", b);
    ASSERT_TRUE(PumpUntil([&] { return a.errors.size() == 1 && b.errors.size() == 1; }));
    std::vector<vtest::Received> one = m_server->RequestsFor("/moved/one"),
                                 two = m_server->RequestsFor("/moved/two");
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    // Sequential means that the second request does not arrive until the first has been answered.
    // Comparing arrival times alone would also pass for two overlapping requests.
    EXPECT_GE(two[0].arrived, one[0].answered);
}

// A handshake's address that requests could not follow (a query or fragment
// in front of every path, user information, a NUL) is refused with one
// warning naming the fault before the address, and
// requests stay on the address they had; a usable one is taken as a transfer
// reads it.
TEST_F(OnlineClientTest, AHandshakeAddressRequestsCannotFollowIsNotTaken) {
    const std::string base = m_server->Base();
    // Puts a user name between the scheme and the host, which makes an address that is well formed
    // but carries user information.
    const std::string userBase = "https://player@" + base.substr(std::string("https://").size());
    struct Case {
        std::string address;  // the handshake's answer
        const char* request;  // where "/one" then arrives
        const char* fault;    // in the warning; empty: none
    };
    // The cases build on each other, so their order matters. The first is refused and leaves
    // /zov2, the second is taken without its trailing slash, the next three are refused and leave
    // /moved, and the last is taken despite its upper-case scheme. The text for the NUL case stops
    // before the position, which depends on the length of the base address.
    const Case cases[] = {
        {base + "/moved?x", "/zov2/one", "has a query (\"?x\")"},
        {base + "/moved/", "/moved/one", ""},
        // The address it had is now the handshake's earlier one. A raw NUL
        // would cut the address to the part before it.
        {base + "/cut" + std::string(1, '\0') + "/rest", "/moved/one", "has a NUL byte (at byte "},
        {base + "/other#f", "/moved/one", "has a fragment (\"#f\")"},
        {userBase + "/other", "/moved/one", "has user information"},
        {"HTTPS://127.0.0.1:" + std::to_string(m_server->Port()) + "/again", "/again/one", ""},
    };
    zovtest::LogCapture log;
    StartClient(Configuration(), false);
    size_t handshakes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        m_server->Script("/handshake", vtest::Reply{200, "{\"address\":\"" + c.address + "\"}"});
        // Warnings are counted for each case, so those of the previous one have to go first.
        log.texts.clear();
        GoOnline();
        ++handshakes;
        // The server's count adds up over the cases, so case number n waits for the nth handshake.
        // Arrival at the server comes before the client has applied the answer, which is why
        // Settle follows.
        ASSERT_TRUE(PumpUntil([&] { return m_server->RequestsFor("/handshake").size() == handshakes; }));
        Settle();
        // This holds after the refused first case too, where requests still go to /zov2: it tells
        // that a handshake has been answered, not that its address was taken.
        EXPECT_TRUE(m_client->GetServer()->HasAddress());
        Outcome one;
        Send("/one", one);
        ASSERT_TRUE(PumpUntil([&] { return one.errors.size() == 1; }));
        const std::vector<vtest::Received> all = m_server->Requests();
        EXPECT_EQ(all.back().path, c.request);
        int warnings = 0;
        for (const std::string& text : log.texts) {
            if (text.find("the handshake's address") == std::string::npos) continue;
            ++warnings;
            const size_t fault = text.find(c.fault);
            EXPECT_NE(fault, std::string::npos) << text;
            // The fault has to stand before the quoted address. For the usable addresses the fault
            // is empty and the search would match at 0, but the count below then demands that
            // there was no such warning.
            EXPECT_LT(fault, text.find(NuvServiceAddress::Quote(c.address))) << text;
        }
        EXPECT_EQ(warnings, c.fault[0] ? 1 : 0);
        // Going offline, and pumping once so that the client notices, is what makes the next
        // GoOnline start a new handshake.
        m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(0);
        m_client->Pump();
    }
}

TEST_F(OnlineClientTest, BrokenAnswersCompleteOnceWithAnError) {
    StartClient(Configuration());
    struct Case {
        const char* name;
        vtest::Reply reply;
    };
    // Each fault must be final although the requests are marked retryable; HTTP 500 is thereby set
    // apart from 502 and 503, which are retried. The oversize body goes over the limit by the 8
    // characters around its text, so it tests the limit closely and is otherwise valid JSON.
    const Case cases[] = {
        {"bad JSON", {200, "{\"a\":}x"}},
        {"truncated body", {200, "{\"a\":{\"b\":\"c\"", false, false, false}},
        {"not an object", {200, "[1,2]"}},
        {"oversize body", {200, "{\"a\":\"" + std::string(VantryServer::kMaxResponseBytes, 'x') + "\"}"}},
        {"HTTP 400", {400, "{}"}},
        {"HTTP 500", {500, "{}"}},
    };
    for (const Case& c : cases) {
        m_server->Script("/broken", c.reply);
        Outcome outcome;
        Send("/broken", outcome, VantryRequest::RETRYABLE);
        ASSERT_TRUE(PumpUntil([&] { return !outcome.errors.empty(); })) << c.name;
        for (int i = 0; i < 50; ++i) m_client->Pump();
        ASSERT_EQ(outcome.errors.size(), 1u) << c.name;
        EXPECT_NE(outcome.errors[0], 0) << c.name;
        // Nothing parsed before the fault may reach the caller. The truncated body, for instance,
        // starts with a readable member that must not show up here.
        EXPECT_EQ(outcome.members, 0u) << c.name;
    }
    // One arrival for each case shows that none of them was sent a second time.
    EXPECT_EQ(m_server->RequestsFor("/broken").size(), std::size(cases));
}

TEST_F(OnlineClientTest, UntrustedOrMisnamedServersAndPlainHttpFail) {
    struct Case {
        const char* name;
        std::string trust;
        std::string base;
        bool reachesServer;
    };
    // Each row differs from a working setup in one respect: the certificates trusted, the host
    // name asked for, or the scheme. The other values stay right, so a failure can be put down to
    // that one difference.
    const Case cases[] = {
        {"untrusted certificate", s_otherPki->caFile, m_server->Base(), false},
        {"wrong host name", s_pki->caFile, "https://localhost:" + std::to_string(m_server->Port()), false},
        {"plain http", s_pki->caFile, "http://127.0.0.1:" + std::to_string(m_server->Port()), false},
    };
    for (const Case& c : cases) {
        VantryConfiguration configuration = Configuration();
        configuration.baseAddress = c.base.c_str();
        // The trusted certificates are fixed when the manager is constructed, so every case needs
        // a new manager, and a new client that uses it.
        m_manager = std::make_shared<VantryCurlRequestManager>(c.trust.c_str());
        configuration.requestManager = m_manager;
        m_client.reset();
        m_client = std::make_unique<VantryOnlineServices>(configuration);
        m_client->Start();
        m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(
            QirLinuxReachability::kReachable);
        Outcome outcome;
        Send("/user/login", outcome, VantryRequest::RETRYABLE);
        ASSERT_TRUE(PumpUntil([&] { return !outcome.errors.empty(); })) << c.name;
        for (int i = 0; i < 100; ++i) m_client->Pump();
        EXPECT_EQ(outcome.errors.size(), 1u) << c.name;
        EXPECT_NE(outcome.errors[0], 0) << c.name;
        // A failed check of the server must not count as retryable; otherwise the client would
        // keep knocking at a server it has to reject.
        EXPECT_FALSE(VantryServer::IsRetryableCode(outcome.errors[0])) << c.name << " " << outcome.errors[0];
    }
    // Certificate and host name are checked during the TLS handshake, before any request is
    // written, so the server has no request to record from any of the cases.
    EXPECT_TRUE(m_server->Requests().empty());
}

TEST_F(OnlineClientTest, StalledServerIsAbortedByTheLowSpeedLimit) {
    StartClient(Configuration());
    // Tightens the limit to one second for the transfers that follow, so the stalled reply is
    // given up well within the 15 second wait.
    m_manager->SetLowSpeedLimit(1, 1);
    m_server->Script("/stall", vtest::Reply{200, "{}", false, true});
    Outcome outcome;
    Send("/stall", outcome);
    ASSERT_TRUE(PumpUntil([&] { return !outcome.errors.empty(); }, 15000));
    EXPECT_EQ(outcome.errors[0], int(CURLE_OPERATION_TIMEDOUT));
}

TEST_F(OnlineClientTest, TricklingServerIsAbortedByTheTotalTimeLimit) {
    StartClient(Configuration());
    // The first value limits ordinary requests and the second file downloads, so the 2 seconds
    // apply to this request.
    m_manager->SetTimeLimits(2, 30);
    // Two bytes a second pass the low-speed check (1 byte a second) for ever.
    m_server->Script("/trickle", vtest::Reply{200, std::string(4000, ' '), false, false, true, 0, 500});
    Outcome slow;
    // Measured on the real clock, since the transfer library enforces its limits in real time and
    // the fake clock would prove nothing here.
    const auto start = std::chrono::steady_clock::now();
    Send("/trickle", slow);
    ASSERT_TRUE(PumpUntil([&] { return !slow.errors.empty(); }, 15000));
    // A stalled transfer ends with the same code, so the code alone does not tell which limit
    // struck. The steady trickle rules out the low-speed one.
    EXPECT_EQ(slow.errors[0], int(CURLE_OPERATION_TIMEDOUT));
    // Without the limit the answer would take over half an hour.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The requests behind it go on (with the usual limit: a loaded machine may
    // take more than two seconds over a whole exchange).
    m_manager->SetTimeLimits(VantryCurlRequestManager::kRequestTimeLimitSeconds,
                             VantryCurlRequestManager::kDownloadTimeLimitSeconds);
    Outcome next;
    Send("/next", next);
    ASSERT_TRUE(PumpUntil([&] { return !next.errors.empty(); }));
    EXPECT_EQ(next.errors[0], 0);
}

TEST_F(OnlineClientTest, HandshakeWithoutAnAnswerIsTriedAgainWhileReachable) {
    VantryConfiguration configuration = Configuration();
    // Set before the client starts, so the first handshake already runs under the one-second
    // limit.
    m_manager->SetTimeLimits(1, 1);
    // The first handshake gets nothing back and times out (not a retryable code).
    m_server->Script("/handshake", vtest::Reply{200, "{}", false, true});
    m_server->Script("/handshake", vtest::Reply{200, "{}"});
    StartClient(configuration, false);
    GoOnline();
    // Once the silent answer holds a handshake, the next ones get the usual
    // limits: on a loaded machine a second handshake might not finish its
    // exchange in a second and be tried a third time.
    ASSERT_TRUE(PumpUntil([&] { return m_server->RequestsFor("/handshake").size() == 1; }, 15000));
    m_manager->SetTimeLimits(VantryCurlRequestManager::kRequestTimeLimitSeconds,
                             VantryCurlRequestManager::kDownloadTimeLimitSeconds);
    // No network change is injected between the two handshakes, so the second one comes from the
    // client's own decision to try again while it is still reachable.
    ASSERT_TRUE(PumpUntil([&] { return m_server->RequestsFor("/handshake").size() == 2; }, 15000));
    // Leaves time for a third handshake to show up. Once one has been answered there must be none,
    // and the back-off must be back at 0.
    Settle();
    EXPECT_EQ(m_client->GetServer()->GetBackoff(), 0);  // answered
    EXPECT_EQ(m_server->RequestsFor("/handshake").size(), 2u);
}

TEST(VantryRequestHandlerLog, MissingNetworkIsToldOnceAtInfoUntilAnAnswer) {
    // Puts each message's type in front of its text, so the test can check the level as well as
    // the words. The base class still gets every message.
    struct Typed : zovtest::LogCapture {
        std::vector<std::string> lines;
        void Receive(const char* channel, const char* type, const char* text, const NuvTime& time) override {
            zovtest::LogCapture::Receive(channel, type, text, time);
            lines.push_back(std::string(type) + " " + text);
        }
    } log;
    // A handler with neither server nor request, which is enough to report errors to. It has to
    // supply a URL of its own, as there is no request to take one from.
    struct Handler : VantryRequestHandler {
        Handler() : VantryRequestHandler(nullptr, nullptr) {}
        NuvString GetURL() override { return "https://127.0.0.1/x"; }
    } handler;
    auto offline = [&] {
        handler.OnAsyncReceivedError(CURLE_COULDNT_RESOLVE_HOST, "Couldn't resolve host name");
    };
    // Counts the lines about the failed lookup whatever their level; that they are not warnings is
    // checked separately.
    auto warnings = [&] {
        int n = 0;
        for (const std::string& line : log.lines) n += line.find("Couldn't resolve") != std::string::npos;
        return n;
    };
    // Whether the missing network has been told is remembered for all handlers together, so a test
    // that ran earlier in the process may have left it set. This call starts from a known state.
    VantryRequestHandler::OnNetworkAnswered();
    offline();
    offline();
    // The second failure is silent in the log but still recorded as the request's error, so
    // holding back the message does not hide the failure from the caller.
    EXPECT_EQ(handler.GetError(), CURLE_COULDNT_RESOLVE_HOST);
    ASSERT_EQ(warnings(), 1);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests the prefix.
    EXPECT_EQ(log.lines.back().rfind("WARNING", 0), std::string::npos) << log.lines.back();
    VantryRequestHandler::OnNetworkAnswered();  // back online, then gone again: told again
    offline();
    EXPECT_EQ(warnings(), 2);
    handler.OnAsyncReceivedError(CURLE_OPERATION_TIMEDOUT, "Timeout was reached");  // a fault: a warning
    EXPECT_NE(log.lines.back().find("Timeout was reached"), std::string::npos);
}

TEST_F(OnlineClientTest, DestroyingTheClientWithRequestsInFlightRunsNoCallback) {
    StartClient(Configuration());
    // Replies now stall, so the requests are certain to be unfinished when the client is
    // destroyed.
    m_server->SetDefault(vtest::Reply{200, "{}", false, true});
    std::atomic<int> calls{0};
    for (int i = 0; i < 3; ++i) {
        auto request = std::make_shared<VantryRequest>("/slow");
        request->SetCompletion([&calls](VantryRequest&) { ++calls; });
        m_client->GetServer()->Send(request);
    }
    // With at least one request at the server, the destructor has to deal with a running transfer
    // as well as with whatever is still waiting. The closure posted next is deliberately not
    // pumped, which adds a queued main-thread call to the mix.
    ASSERT_TRUE(PumpUntil([&] { return m_server->RequestsFor("/slow").size() >= 1; }));
    m_client->PostToMainThread(new NuvClosureFunction([&calls] { ++calls; }));
    auto start = std::chrono::steady_clock::now();
    m_client.reset();
    // The destructor has to break off the stalled transfer instead of waiting for its time limit.
    // No callback may run afterwards either, since they refer to the local counter.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(calls, 0);
}

TEST_F(OnlineClientTest, UpgradeRequiredShowsOneAlert) {
    StartClient(Configuration());
    // A lambda without captures can still use a static variable, which lets it be passed as a
    // plain function. The list outlives the test for the same reason, so it is cleared in case the
    // test runs again in the same process.
    static std::vector<std::string> opened;
    opened.clear();
    VantryOnlineServices::SetOpenURLFunction(
        [](const NuvString& address) { opened.push_back(address.c_str()); });
    int fired = 0;
    struct Counter {
        int* fired;
        void On() { ++*fired; }
    } counter{&fired};
    m_client->UpgradeRequired.AddMethod(&counter, &Counter::On);
    // The error code is accepted both as a string and as a number. The HTTP status is 200 in both
    // replies, so 1150 has to be read from the body.
    for (const char* body : {"{\"error\":{\"code\":\"1150\"}}", "{\"error\":{\"code\":1150}}"}) {
        m_server->Script("/old", vtest::Reply{200, body});
        Outcome outcome;
        Send("/old", outcome);
        ASSERT_TRUE(PumpUntil([&] { return !outcome.errors.empty(); }));
        EXPECT_EQ(outcome.errors[0], 1150);
    }
    // The event fires for each of the two answers, but while the first alert is still showing the
    // second answer adds no other.
    EXPECT_EQ(fired, 2);
    ASSERT_EQ(NuvAlertPresenter::GetVisibleAlerts().size(), 1u);
    NuvCustomAlertViewPlatform* alert = NuvAlertPresenter::GetFront();
    EXPECT_STREQ(alert->GetTitle().c_str(), "Upgrade");
    EXPECT_TRUE(NuvAlertPresenter::Click(alert, 0));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/app"});
    // The function is set for the whole class and not for one client, so it is cleared here to
    // keep it from reaching later tests.
    VantryOnlineServices::SetOpenURLFunction(nullptr);
}

TEST_F(OnlineClientTest, FileDownloadWithDigestAndProgress) {
    StartClient(Configuration());
    std::string content(200000, 'z');
    m_server->Script("/file.bin", vtest::Reply{200, content});
    auto handler = std::make_shared<VantryFileRequestHandler>((m_server->Base() + "/file.bin").c_str(),
                                                              "cache:payloads/file.bin");
    // The worker's completion runs on the worker thread, so its counter is atomic. The other two
    // are plain integers, written and read on the pumping thread.
    std::atomic<int> workerDone{0};
    int mainDone = 0, progress = 0;
    handler->SetWorkerCompletion(new NuvClosureFunction([&] { ++workerDone; }));
    handler->SetMainCompletion(new NuvClosureFunction([&] { ++mainDone; }));
    handler->SetProgressClosure(new NuvClosureFunction([&] { ++progress; }));
    // The handler goes straight to the request manager and not through the server, because a
    // download is addressed by its own full URL.
    m_manager->Add(handler);
    ASSERT_TRUE(PumpUntil([&] { return mainDone == 1; }));
    // The wait above was for the main completion alone, so finding the worker's already counted
    // shows that it runs first, and exactly once.
    EXPECT_EQ(workerDone, 1);
    EXPECT_EQ(handler->GetError(), 0);
    NuvString md5;
    NuvMD5Hex(md5, content.data(), content.size());
    EXPECT_EQ(handler->GetMD5(), md5);
    EXPECT_EQ(handler->GetPercentage(), 100);
    EXPECT_GE(progress, 0);

    // A target that cannot be written completes without a transfer.
    auto blocked = std::make_shared<VantryFileRequestHandler>("https://127.0.0.1:1/x", "nomount:x/y.bin");
    // The error is there right after construction: the handler was not given to the manager and
    // nothing was pumped.
    EXPECT_EQ(blocked->GetError(), VantryRequestHandler::kErrorCannotOpenTarget);
}

// Many retryable requests against a backend that fails 30 % of them (502, 503
// or a dropped connection) until the faults stop: each request ends with exactly
// one successful completion.
TEST_F(OnlineClientTest, SoakOfRetryableRequestsUnderFaults) {
    StartClient(Configuration());
    std::atomic<bool> faults{true};
    std::atomic<int> injected{0};
    // Guards the generator, which the server may use from more than one of its threads.
    std::mutex rngLock;
    std::mt19937 rng(777);
    m_server->SetResponder([&](const vtest::Received&) {
        std::lock_guard<std::mutex> guard(rngLock);
        // Three of the ten remainders inject a fault, and one of three kinds is then drawn. Once
        // faults is cleared the test stops at its first operand and every reply succeeds, so the
        // remaining retries can drain.
        if (faults && rng() % 10 < 3) {
            ++injected;
            switch (rng() % 3) {
                case 0:
                    return vtest::Reply{502, "{}"};
                case 1:
                    return vtest::Reply{503, "{}"};
                default:
                    return vtest::Reply{200, "", true};
            }
        }
        return vtest::Reply{200, "{\"ok\":\"1\"}"};
    });
    const int kRequests = 1000;
    std::vector<int> successes(kRequests, 0), failures(kRequests, 0);
    for (int i = 0; i < kRequests; ++i) {
        auto request = std::make_shared<VantryRequest>("/soak");
        // Added to the flags the request already has, so its defaults stay in force.
        request->SetFlags(request->GetFlags() | VantryRequest::RETRYABLE);
        // Runs once for each attempt. A request that fails twice and then succeeds leaves 2 in
        // failures and 1 in successes. The index is captured by value because the loop variable is
        // gone by the time the completion runs.
        request->SetCompletion(
            [&, i](VantryRequest& r) { ++(r.GetError() == 0 ? successes : failures)[size_t(i)]; });
        m_client->GetServer()->Send(request);
    }
    auto allDone = [&] {
        for (int s : successes)
            if (s == 0) return false;
        return true;
    };
    // Faults until a few hundred were injected, then none. The worker starts a
    // request a tick, so the soak takes seconds on a quiet machine and minutes
    // on a loaded one: the waits are on the requests, the limits only guards.
    ASSERT_TRUE(PumpUntil([&] { return allDone() || injected >= 250; }, 300000))
        << injected << " faults injected";
    faults = false;
    ASSERT_TRUE(PumpUntil(allDone, 300000));
    // Gives a duplicate completion time to arrive; the check for exactly one success below would
    // catch it.
    for (int i = 0; i < 20; ++i) m_client->Pump();
    int faulted = 0;
    for (int i = 0; i < kRequests; ++i) {
        ASSERT_EQ(successes[size_t(i)], 1) << i;
        // Counts requests that failed at least once, not the failures themselves, to show that
        // some of the successes really came after a retry.
        faulted += failures[size_t(i)] ? 1 : 0;
    }
    EXPECT_GE(injected, 100);
    EXPECT_GT(faulted, 0);
}

}  // namespace
