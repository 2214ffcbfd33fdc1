// A game profile (with its community services) over a profile store in a
// temporary home, a wall clock the test sets, and helpers that build the
// backend's answers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../progression/ProgressionFixture.h"
#include "CommunityBackend.h"
#include "CommunityConfig.h"
#include "CommunityService.h"
#include "CommunityServiceManager.h"
#include "NuvJSONFlexParser.h"
#include "NuvParseTree.h"
#include "NuvStreamMemory.h"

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
        g_now = 1700000000;
        CommunityService::SetWallClock(&TestClock);
        CommunityConfig config;
        config.baseAddress = "https://127.0.0.1:1";
        config.salt = kSalt;
        config.key = kKey;
        CommunityConfig::Set(config);
        WriteBundleFile("progression/unlockables.xml", Unlockables());
        Start();
    }
    void TearDown() override {
        ProfileTest::TearDown();
        CommunityService::SetWallClock(nullptr);
    }
    CommunityServiceManager& Services() { return *Profile().GetCommunityServices(); }
};

}  // namespace commtest
