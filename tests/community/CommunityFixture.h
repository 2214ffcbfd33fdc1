// A game profile (with its community services) over a profile store in a
// temporary home, a wall clock the test sets, helpers that build the
// backend's answers, and a fixture for the services meeting a real backend.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "AnswerWait.h"
#include "../progression/ProgressionFixture.h"
#include "CommunityBackend.h"
#include "CommunityConfig.h"
#include "CommunityService.h"
#include "CommunityServiceManager.h"
#include "NuvJSONFlexParser.h"
#include "NuvMainRunLoop.h"
#include "NuvParseTree.h"
#include "NuvStreamMemory.h"
#include "QirLinuxReachability.h"
#include "QirReachabilityObserver.h"

namespace commtest {

inline int64_t g_now = 1700000000;
inline int64_t TestClock() {
    return g_now;
}

// The unlock table of the progression fixture with the two community features.
inline std::string Unlockables() {
    std::string table = progtest::kUnlockables;
    const std::string extra =
        R"(  <U unlock_id="team_selection" type="FeatureUnlock" unlocked_by_default="1"/>
</Unlockables>)";
    table.replace(table.rfind("</Unlockables>"), std::string("</Unlockables>").size(), extra);
    return table;
}

// Parses JSON text into a tree as the JSON connection does.
struct Json {
    explicit Json(const std::string& text) : m_text(text) {
        NuvStreamMemory stream(m_text.data(), m_text.size(), m_text.size(), -1);
        NuvJSONFlexParser::Parse(&stream, &tree, -1);
    }
    std::string m_text;
    NuvParseTree tree{-1};
};

class CommunityTest : public progtest::ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        StartGame("https://127.0.0.1:1", kSalt, kKey);
    }
    void TearDown() override {
        ProfileTest::TearDown();
        CommunityService::SetWallClock(nullptr);
    }
    // Starts the game with its community services pointed at baseAddress,
    // signing with salt and key; the wall clock reads g_now.
    void StartGame(const char* baseAddress, const char* salt, const char* key) {
        g_now = 1700000000;
        CommunityService::SetWallClock(&TestClock);
        CommunityConfig config;
        config.baseAddress = baseAddress;
        config.salt = salt;
        config.key = key;
        CommunityConfig::Set(config);
        WriteBundleFile("progression/unlockables.xml", Unlockables());
        Start();
    }
    CommunityServiceManager& Services() { return *Profile().GetCommunityServices(); }
};

// The community services talking to a backend on this machine over HTTPS:
// the network reachable, the loopback host trusted, and the answers and
// failures counted as they come.
class CommunityOnlineTest : public CommunityTest {
protected:
    // After ProfileTest::SetUp and the backend's start.
    void StartOnline(const std::string& baseAddress, const char* salt, const char* key) {
        StartGame(baseAddress.c_str(), salt, key);
        Services().GetTrustedHosts().push_back(NuvString("127.0.0.1"));
        QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
        QirCreateReachabilityObserver(m_hub.get());
        m_hub->CommunityRequestCompleted.AddMethod(this, &CommunityOnlineTest::OnCompleted);
        m_hub->CommunityRequestFailed.AddMethod(this, &CommunityOnlineTest::OnFailed);
    }
    // Undoes StartOnline and closes the game; the backend may stop after it.
    void StopOnline() {
        m_hub->CommunityRequestCompleted.RemoveMethod(this, &CommunityOnlineTest::OnCompleted);
        m_hub->CommunityRequestFailed.RemoveMethod(this, &CommunityOnlineTest::OnFailed);
        QirReleaseReachabilityObserver();
        QirLinuxReachability::ClearMachineOverride();
        Close();
    }
    void OnCompleted(CommunityService*) { ++m_completed; }
    void OnFailed(CommunityService* service, const NuvString& message) {
        m_failures += std::string(service->GetName().c_str()) + ":" + message.c_str() + ";";
    }
    // Runs the main loop until count more answers were taken (or the answer
    // wait's guard, zovtest::kAnswerWaitSeconds, passed, or a request failed).
    bool AwaitAnswers(int count) {
        const int target = m_completed + count;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(zovtest::kAnswerWaitSeconds);
        while (m_completed < target && m_failures.empty() && std::chrono::steady_clock::now() < end)
            NuvMainRunLoop::RunOnce();
        return m_completed == target;
    }
    // A game as the main flow ends it: its community score (posted for the
    // player's team) and the hoops that count for the community goal.
    void PlayGame(int communityScore, int hoops) {
        m_hub->RunStarted.Fire();
        for (int i = 0; i < hoops; ++i) m_hub->HoopJumped.Fire();
        m_hub->RunCommunityScore.Fire(communityScore);
        m_hub->RunScore.Fire(communityScore * 10);
    }

    int m_completed = 0;
    std::string m_failures;
};

}  // namespace commtest
