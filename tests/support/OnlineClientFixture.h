// The online client's test fixture: a loopback HTTPS backend with its own
// certificate authority, the client's folders in a temporary directory and a
// fake wall clock that the worker's sleeps advance (a 200 ms tick costs 2 ms of
// real time, so back-offs of minutes pass in a second).
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include "AnswerWait.h"
#include "LoopbackHttpsServer.h"
#include "NuvJSONFlexParser.h"
#include "NuvStreamMemory.h"
#include "NuvAlertView.h"
#include "NuvDigest.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"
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
#include "VantryUserService.h"
#include "ZovTestSupport.h"

namespace vtest {

// Client time runs on a fake wall clock that the worker's sleeps advance: a
// 200 ms tick costs 2 ms of real time, so back-offs of minutes pass in a second.
inline std::atomic<int64_t> g_clockMs{1325329200000};
inline int64_t FakeNow() {
    return g_clockMs / 1000;
}
inline void FakeSleep(unsigned int ms) {
    g_clockMs += ms;
    usleep(1000 * std::max(1u, ms / 100));
}
inline double FakeSeconds() {
    return double(g_clockMs.load()) / 1000.0;
}

inline const uint8_t kDigestSource[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                          0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
inline const char* const kAppKey = "e85b2f19c04a7d36b1f9e2a05c73d8b4";

// Backend answers of the account tests.
inline const char* const kNone = "<none>";

inline std::string LoginReply(const char* member, const char* userId, const char* session,
                              const char* extra = "") {
    return std::string("{\"") + member + "\":{\"user_id\":\"" + userId + "\",\"name\":\"Name " + userId +
           "\",\"alias\":\"Alias " + userId + "\",\"session_id\":\"" + session + "\"}" + extra + "}";
}

inline std::string ErrorReply(int code) {
    return "{\"error\":{\"code\":\"" + std::to_string(code) + "\"}}";
}

// What the completions of one request saw.
struct Outcome {
    std::vector<int> errors;
    std::vector<double> times;  // fake seconds at each completion
    NuvString address;          // "address" of the last answer
    size_t members = 0;         // members of the last answer
};

class OnlineClientFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The test backend writes to sockets that clients may have dropped.
        signal(SIGPIPE, SIG_IGN);
        s_dir = new zovtest::TempDir("vantry-pki");
        std::string other = s_dir->path() + "/other";
        mkdir(other.c_str(), 0755);
        s_pki = new vtest::TestPki(s_dir->path());
        s_otherPki = new vtest::TestPki(other);
    }
    static void TearDownTestSuite() {
        delete s_otherPki;
        delete s_pki;
        delete s_dir;
    }

    void SetUp() override {
        ASSERT_TRUE(s_pki->IsValid());
        NuvFilePath::InitialisePool(256, 0);
        NuvFileSystem::StartAsyncRead();
        NuvLinuxFileSystemDriver* host = new NuvLinuxFileSystemDriver();
        ASSERT_TRUE(NuvFileSystem::Mount("host", host));
        ASSERT_TRUE(
            NuvFileSystem::Mount("storage", new NuvRelativeFileSystemDriver(host, m_dir.dir().c_str())));
        ASSERT_TRUE(
            NuvFileSystem::Mount("cache", new NuvRelativeFileSystemDriver(host, m_dir.dir().c_str())));
        g_clockMs = 1325329200000;
        VantryClock::SetSource(&FakeNow, &FakeSleep);
        m_server = std::make_unique<vtest::LoopbackHttpsServer>(*s_pki);
    }

    void TearDown() override {
        m_client.reset();
        m_server.reset();
        VantryClock::SetSource(nullptr, nullptr);
        NuvFileSystem::Shutdown();
    }

    VantryConfiguration Configuration(uint64_t mask = 0x82A0E00Bull) {
        VantryConfiguration c;
        c.gameId = "zov2";
        c.applicationKey = kAppKey;
        c.digestKeySource = kDigestSource;
        c.baseAddress = m_server->Base().c_str();
        m_manager = std::make_shared<VantryCurlRequestManager>(s_pki->caFile.c_str());
        c.requestManager = m_manager;
        c.storagePassword = "0123456789abcdef";
        c.enabledServices = mask;
        c.applicationParameters.SetValue("app_version", NuvString("2.5"));
        c.upgradeAlertTitle = "Upgrade";
        c.upgradeAlertMessage = "Please upgrade";
        c.upgradeAlertButton = "OK";
        c.upgradeAddress = "https://example.invalid/app";
        return c;
    }

    void StartClient(const VantryConfiguration& configuration, bool online = true) {
        m_client = std::make_unique<VantryOnlineServices>(configuration);
        m_client->Start();
        // The probe reports the machine's state unless told otherwise.
        auto network = m_client->GetService<VantryNetworkStateService>();
        if (network) network->GetProbe().InjectFlags(0);
        if (!online) return;
        m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(
            QirLinuxReachability::kReachable);
        m_client->Pump();
        ASSERT_TRUE(m_client->IsOnline());
        // The handshake goes first.
        ASSERT_TRUE(PumpUntil([&] { return m_server->RequestsFor("/handshake").size() == 1; }));
        ASSERT_TRUE(PumpUntil([&] { return m_manager->GetInFlightCount() == 0; }));
        m_client->Pump();
    }

    bool PumpUntil(const std::function<bool()>& done, int milliseconds = zovtest::kAnswerWaitSeconds * 1000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            m_client->Pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::shared_ptr<VantryRequest> Send(const char* path, Outcome& outcome, int extraFlags = 0) {
        auto request = std::make_shared<VantryRequest>(path);
        request->SetFlags(request->GetFlags() | extraFlags);
        request->GetBody().GetOrAddChild("probe").SetValue("1");
        request->SetCompletion([&outcome](VantryRequest& r) {
            outcome.errors.push_back(r.GetError());
            outcome.times.push_back(FakeSeconds());
            outcome.address.clear();
            r.GetResponse().FindChild("address").GetString(outcome.address);
            outcome.members = r.GetResponse().GetChildCount();
        });
        m_client->GetServer()->Send(request);
        return request;
    }

    void GoOnline() {
        m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(
            QirLinuxReachability::kReachable);
        m_client->Pump();
    }
    std::string Stored(const char* key) {
        NuvString value;
        return m_client->GetKeyValueStorage()->GetString(key, value) ? value.c_str() : kNone;
    }
    // Until every request sent has been delivered: the manager counts a
    // request from its Add to the end of its delivery, and a request sent by
    // a delivery (a fall-back, a retry, the next of a chain) before that
    // delivery ends, so the count reaches 0 only when the chain is over.
    void Settle() {
        ASSERT_TRUE(PumpUntil([&] { return m_manager->GetOutstandingCount() == 0; }))
            << m_manager->GetOutstandingCount() << " requests never delivered";
    }
    // Waits until the backend answered count requests for the path.
    void WaitFor(const char* path, size_t count) {
        ASSERT_TRUE(PumpUntil([&] { return m_server->RequestsFor(path).size() >= count; })) << path;
        Settle();
    }
    // The signed envelope's message of the nth request for the path.
    NuvDataTree Message(const char* path, size_t index = 0) {
        std::vector<Received> all = m_server->RequestsFor(path);
        if (index >= all.size()) return NuvDataTree();
        const std::string& body = all[index].body;
        NuvStreamMemory stream(body.size() + 1, -1);
        stream.Write(body.data(), body.size());
        stream.Rewind();
        NuvDataTreeListener tree(0);
        tree.Parse(NuvDataTreeListener::ParseFunction(nullptr), &stream);
        NuvJSONFlexParser::Parse(&stream, &tree, 0);
        return NuvDataTree(tree.FindChild("msg"));
    }
    static std::string Text(const NuvDataTree& node, const char* name) {
        NuvString value;
        return node.FindChild(name).GetString(value) ? value.c_str() : kNone;
    }
    static std::vector<std::string> Names(const NuvDataTree& node) {
        std::vector<std::string> names;
        for (size_t i = 0; i < node.GetChildCount(); ++i) names.push_back(node.GetChild(i).GetName().c_str());
        return names;
    }
    // Device account logged in as "u1" with session "s1".
    void LogInDevice() {
        m_server->Script("/user/login", Reply{200, LoginReply("login", "u1", "s1")});
        GoOnline();
        WaitFor("/user/login", 1);
        ASSERT_EQ(m_client->GetService<VantryUserService>()->GetLoginStatus(), VantryUserService::LOGGED_IN);
    }

    static inline vtest::TestPki* s_pki = nullptr;
    static inline vtest::TestPki* s_otherPki = nullptr;
    static inline zovtest::TempDir* s_dir = nullptr;
    zovtest::TempDir m_dir{"vantry-client"};
    std::unique_ptr<vtest::LoopbackHttpsServer> m_server;
    std::shared_ptr<VantryCurlRequestManager> m_manager;
    std::unique_ptr<VantryOnlineServices> m_client;
};

}  // namespace vtest
