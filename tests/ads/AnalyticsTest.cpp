// The analytics layer: how an event's path and named values become the
// package's parameters, how revenue is recorded, and the product price in
// cents.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "LeaderboardManager.h"
#include "NuvAnalytics.h"
#include "NuvAnalyticsSink.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNamedValueList.h"
#include "NuvObject.h"
#include "NuvPlatformFolders.h"
#include "NuvTypeRegistry.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "ZovTestSupport.h"

namespace {

using Parameters = NuvAnalyticsRecord::Parameters;

// These tests log events and revenue and check the result in one of two places: the parameter list
// BuildEventParameters returns, or the records the sink keeps while recording. The fixture turns
// recording on before a test and off after it. The sink is static, so a test that gives it a file
// or a limit also takes it away again. Tests that need game state hang a local GameProfile on a
// QirApplication. Get returns the first parameter with the key, or the text "(absent)", so the
// tables can state a missing key like any other expected value.
std::string Get(const Parameters& parameters, const std::string& key) {
    for (const auto& [name, value] : parameters)
        if (name == key) return value;
    return "(absent)";
}

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "RevenueEvent" is the event name the revenue test passes to get a revenue record; under
        // another name LogRevenue gives a custom event.
        NuvAnalytics::SetConfiguration("19d7f3a0e6c24b8f5a3e0d91c7b26f54", false, "RevenueEvent");
        NuvAnalyticsSink::SetRecording(true);
    }
    void TearDown() override { NuvAnalyticsSink::SetRecording(false); }
    // This is the sink's own list, not a copy. A reference to one of its records must be used
    // before the next event is logged, since a growing vector can move its elements.
    static const std::vector<NuvAnalyticsRecord>& Records() { return NuvAnalyticsSink::GetRecords(); }
};

TEST_F(AnalyticsTest, PathBecomesUpToThreeLevels) {
    struct Case {
        const char* path;
        const char* st1;
        const char* st2;
        const char* st3;
    };
    // A fourth level is dropped, not joined to the third: "a/b/c/d" ends at st3 = "c". An empty
    // path gives no st1 at all rather than an empty one.
    const Case cases[] = {
        {"goals/daily_goals/completed", "goals", "daily_goals", "completed"},
        {"a/b/c/d", "a", "b", "c"},
        {"ads", "ads", "(absent)", "(absent)"},
        {"", "(absent)", "(absent)", "(absent)"},
    };
    NuvNamedValueList none;
    for (const Case& c : cases) {
        const Parameters p = NuvAnalytics::BuildEventParameters(none, NuvString(c.path));
        EXPECT_EQ(Get(p, "st1"), c.st1) << c.path;
        EXPECT_EQ(Get(p, "st2"), c.st2) << c.path;
        EXPECT_EQ(Get(p, "st3"), c.st3) << c.path;
        EXPECT_EQ(Get(p, "st4"), "(absent)") << c.path;
    }
}

TEST_F(AnalyticsTest, DataHoldsEverythingButVAndL) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture anything; they work
        // on the list they are handed. The order of their SetValue calls is the order of the
        // members in data.
        void (*fill)(NuvNamedValueList&);
        const char* data;
        const char* v;
        const char* l;
    };
    // v and l become parameters of their own and are "1" when the list lacks them. The rest goes
    // into data as a JSON object, with numbers and booleans quoted as well: a = 1, l = 4, b = true
    // gives l "4", v "1" and data with a and b only.
    const Case cases[] = {
        {"only v", [](NuvNamedValueList& l) { l.SetValue("v", 5); }, "{}", "5", "1"},
        {"v then a text: no comma before it",
         [](NuvNamedValueList& l) {
             l.SetValue("v", 7);
             l.SetValue("provider", "tarvel");
         },
         "{\"provider\":\"tarvel\"}", "7", "1"},
        {"l taken out between two members",
         [](NuvNamedValueList& l) {
             l.SetValue("a", 1);
             l.SetValue("l", 4);
             l.SetValue("b", true);
         },
         "{\"a\":\"1\",\"b\":\"true\"}", "1", "4"},
        {"a float and a 64-bit number",
         [](NuvNamedValueList& l) {
             // Floats are written with four decimals, so 0.5 becomes "0.5000".
             l.SetValue("f", 0.5f);
             // Beyond the 32-bit range on purpose: cut to 32 bits, 5000000000 would come out as
             // 705032704.
             l.SetValue("big", int64_t(5000000000LL));
         },
         "{\"f\":\"0.5000\",\"big\":\"5000000000\"}", "1", "1"},
        {"an array text goes in unquoted", [](NuvNamedValueList& l) { l.SetValue("ids", "[1,2]"); },
         "{\"ids\":[1,2]}", "1", "1"},
        {"a lone bracket is quoted", [](NuvNamedValueList& l) { l.SetValue("ids", "["); }, "{\"ids\":\"[\"}",
         "1", "1"},
        {"quotes and backslashes are escaped, plain text unchanged",
         [](NuvNamedValueList& l) {
             l.SetValue("name", "say \"hi\"\\");
             l.SetValue("plain", "a b-c_d");
         },
         "{\"name\":\"say \\\"hi\\\"\\\\\",\"plain\":\"a b-c_d\"}", "1", "1"},
    };
    for (const Case& c : cases) {
        // A new list for each row, so no value is carried over from the row before.
        NuvNamedValueList values;
        c.fill(values);
        const Parameters p = NuvAnalytics::BuildEventParameters(values, NuvString("ads"));
        EXPECT_EQ(Get(p, "data"), c.data) << c.what;
        EXPECT_EQ(Get(p, "v"), c.v) << c.what;
        EXPECT_EQ(Get(p, "l"), c.l) << c.what;
    }
}

TEST_F(AnalyticsTest, RevenueNeedsAPositiveAmountAndMarksPathsDirect) {
    // Zero and negative amounts are refused before anything is recorded, so not even the custom
    // event that goes with a revenue appears.
    QirAnalytics::LogRevenue(NuvString("iap/purchases"), NuvString("coins_small"), 0, 0);
    QirAnalytics::LogRevenue(NuvString("iap/purchases"), NuvString("coins_small"), -5, 0);
    EXPECT_TRUE(Records().empty());

    // One accepted call leaves two records in a fixed order: first a custom event named after the
    // item with the amount in v, then the revenue record with the amount in its own field.
    QirAnalytics::LogRevenue(NuvString("iap/purchases"), NuvString("coins_small"), 299, 0);
    // An ASSERT, because the lines below index both records and would read past the end of a
    // shorter list.
    ASSERT_EQ(Records().size(), 2u);
    EXPECT_EQ(Records()[0].kind, "event");
    EXPECT_EQ(Records()[0].name, "coins_small");
    EXPECT_EQ(Records()[0].Get("v"), "299");
    EXPECT_EQ(Records()[1].kind, "revenue");
    EXPECT_EQ(Records()[1].amount, 299);
    EXPECT_EQ(Records()[1].Get("tu"), "direct");
    EXPECT_EQ(Records()[1].Get("st2"), "purchases");

    // Without a path there is no "tu"; another event name is a custom event.
    NuvAnalytics::LogRevenue("RevenueEvent", "v", 99, NuvString());
    EXPECT_FALSE(Records().back().Has("tu"));
    // For a custom event the second argument names the value. "bought" lands in data as a bare
    // number, unlike the quoted numbers of a value list, while "l" in the next call fills the l
    // parameter.
    NuvAnalytics::LogRevenue("gems", "bought", 3, NuvString("shop"));
    EXPECT_EQ(Records().back().kind, "event");
    EXPECT_EQ(Records().back().Get("data"), "{\"bought\":3}");
    NuvAnalytics::LogRevenue("gems", "l", 3, NuvString("shop"));
    EXPECT_EQ(Records().back().Get("l"), "3");
}

TEST_F(AnalyticsTest, PriceTableAndFlagNames) {
    // The home root has to be set before Initialise, which derives the sink's file from it.
    NuvPlatformFolders::SetHomeRoot(std::string(::testing::TempDir()) + "/analytics_home");
    QirAnalytics::Initialise();
    EXPECT_NE(NuvAnalyticsSink::GetFile().find("analytics_home/Library/Caches/analytics.jsonl"),
              std::string::npos);
    // The sink's file and the home root are static and would otherwise stay set for the tests that
    // run later.
    NuvAnalyticsSink::SetFile("");
    NuvPlatformFolders::Reset();
    // Initialise has to run before this count and the prices below. Adding or removing a product
    // means changing the 44 as well.
    EXPECT_EQ(QirAnalytics::GetPriceTable().size(), 44u);
    struct Case {
        const char* id;
        int cents;
    };
    // No store: the table's price, 0 when the id is not in it.
    for (const Case& c :
         {Case{"coin_pack_1", 99}, Case{"premium_coin_pack_3", 1000}, Case{"music_sky_02", 0},
          Case{"music_lava_02", 99}, Case{"feature_lava_world_promo", 99}, Case{"nothing", 0}})
        EXPECT_EQ(QirAnalytics::GetProductPriceCents(NuvString(c.id)), c.cents) << c.id;

    // The match is case-sensitive: "ANALYTICS_rank" gives 0, the same as a null name, so an
    // unknown name sets no bit.
    EXPECT_EQ(QirAnalytics::FlagsFromName("ANALYTICS_RANK"), 1u);
    EXPECT_EQ(QirAnalytics::FlagsFromName("ANALYTICS_HIGHEST_SCORE"), 16u);
    EXPECT_EQ(QirAnalytics::FlagsFromName("ANALYTICS_rank"), 0u);
    EXPECT_EQ(QirAnalytics::FlagsFromName(nullptr), 0u);
}

// The highest score sent is the best of the local boards, not one of the
// last games' scores the profile keeps.
TEST_F(AnalyticsTest, TheHighestScoreIsTheBestOfTheBoards) {
    // Registration comes before the profile is built. The maker is cleared right after that, and
    // the profile is still expected to have its manager.
    LeaderboardManager::RegisterWithProfile();
    GameProfile profile;
    GameProfile::SetLeaderboardMaker(nullptr);
    LeaderboardManager* boards = profile.GetLeaderboardManager();
    ASSERT_NE(boards, nullptr);
    // LogEvent takes no profile, so the test supplies one through the application.
    QirApplication* app = new QirApplication();
    app->m_gameProfile = &profile;
    boards->SubmitScore(LeaderboardManager::SCORE_SINGLE_WISH, 800);
    boards->CommitScores(LeaderboardManager::SCORE_SINGLE_WISH);
    boards->SubmitScore(LeaderboardManager::SCORE_SINGLE_WISH, 300);  // a later, lower game
    boards->CommitScores(LeaderboardManager::SCORE_SINGLE_WISH);
    // The last board there is: a search that stopped one board short would miss 2400 and report
    // 800.
    boards->SubmitScore(LeaderboardManager::SCORE_TYPE_COUNT - 1, 2400);
    boards->CommitScores(LeaderboardManager::SCORE_TYPE_COUNT - 1);
    // A decoy: an event that took the score from here would carry 300 instead of 2400.
    profile.SetPreviousScore(0, 300);
    QirAnalytics::LogEvent(NuvString("results"), NuvString("high"), 1, QirAnalytics::ANALYTICS_HIGHEST_SCORE);
    EXPECT_EQ(Records().back().Get("data"), "{\"players_highest_score\":\"2400\"}");
    // The profile is a local variable, so the application must not still point at it when it is
    // deleted.
    app->m_gameProfile = nullptr;
    delete app;
}

// The menu scripts name the values an event carries in a flags text: split
// at commas, each name (blanks around it dropped) adds its value, a name the
// table lacks adds nothing. The shipped buy-coins button logs its press so.
TEST_F(AnalyticsTest, AScriptsFlagsTextNamesTheValuesItsEventCarries) {
    GameProfile profile;
    for (int i = 0; i < 3; ++i) profile.RankUp();
    profile.AddCurrency(120);
    QirApplication* app = new QirApplication();
    app->m_gameProfile = &profile;
    // The order matters: the binding, the registry with its converter and the NuvObject class, the
    // analytics functions, and last the interpreter that calls them. The end of the test takes
    // them down in reverse, the interpreter before the registry and the binding last.
    NuvLuaBindingInitialise(0);
    auto* registry = new NuvTypeRegistry(1);
    NuvLuaRegisterObjectConverter(registry);
    NuvLuaClassBinder::Begin<NuvObject>(registry, nullptr);
    QirAnalytics::RegisterLuaFunctions();
    auto* lua = new NuvLuaInterpreter(0);

    const char* const coins = "{\"current_num_coins\":\"120\"}";
    // Rank travels in l and currency in data, so the order of the names in the flags text makes no
    // difference: the first two rows expect the same result. Without the rank flag l stays at 1
    // although the profile has a rank.
    struct Case {
        const char* flags;
        const char* l;  // the rank number (rank 3 + 1), else 1
        const char* data;
    } cases[] = {
        {"ANALYTICS_RANK,ANALYTICS_CURRENCY", "4", coins},
        {" ANALYTICS_CURRENCY , ANALYTICS_RANK ", "4", coins},
        {"ANALYTICS_CURRENCY,ANALYTICS_SOMETHING", "1", coins},
        {"ANALYTICS_RANK", "4", "{}"},
        {"ANALYTICS_NONE", "1", "{}"},
        {"", "1", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("flags '") + c.flags + "'");
        // The flags are pasted into the script between single quotes, so a row with a quote or a
        // backslash in its flags would change the script itself.
        ASSERT_TRUE(
            lua->RunString((std::string("ANALogEvent('ui/test', 'pressed', 1, '") + c.flags + "')").c_str()));
        // back() on an empty vector is undefined, so the test stops here if the script logged
        // nothing.
        ASSERT_FALSE(Records().empty());
        const NuvAnalyticsRecord& record = Records().back();
        EXPECT_EQ(record.name, "pressed");
        EXPECT_EQ(record.Get("st2"), "test");
        EXPECT_EQ(record.Get("l"), c.l);
        EXPECT_EQ(record.Get("data"), c.data);
    }

    // The status bar's buy button, as the game's scripts have it.
    ASSERT_TRUE(lua->RunString(zovtest::SourceText("data/scripts/zov_menu.lua").c_str()));
    // The empty GARaiseBuyCurrencyPopup is defined after the menu script has run, so it replaces
    // any function of that name and the press raises no popup here.
    ASSERT_TRUE(lua->RunString("function GARaiseBuyCurrencyPopup() end ZovStatusBuyCoins(nil, {})"));
    const NuvAnalyticsRecord& pressed = Records().back();
    EXPECT_EQ(pressed.name, "status_bar");
    EXPECT_EQ(pressed.Get("st1"), "ui");
    EXPECT_EQ(pressed.Get("st2"), "buy_coins");
    EXPECT_EQ(pressed.Get("l"), "4");
    EXPECT_EQ(pressed.Get("data"), coins);

    delete lua;
    delete registry;
    NuvLuaBindingShutdown();
    app->m_gameProfile = nullptr;
    delete app;
}

TEST_F(AnalyticsTest, SessionStartSendsTheVersionAndTheFileGetsJSONLines) {
    const std::string file = std::string(::testing::TempDir()) + "/analytics_test.jsonl";
    // Removes what an earlier run may have left, so the text read back comes from this run alone.
    std::remove(file.c_str());
    NuvAnalyticsSink::SetFile(file);
    QirAnalytics::StartSession();
    QirAnalytics::LogEvent(NuvString("ads"), NuvString("ad \"error\""), 5, 0);
    // There is no Flush here: the test relies on this change of file to have all records written
    // before the file is opened for reading.
    NuvAnalyticsSink::SetFile("");
    ASSERT_GE(Records().size(), 3u);
    EXPECT_EQ(Records()[0].kind, "session_start");
    EXPECT_EQ(Records()[0].amount, 0);  // test mode off
    EXPECT_EQ(Records()[1].kind, "device");
    EXPECT_TRUE(Records()[1].Has("v_maj"));

    std::FILE* in = std::fopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string text;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, in)) text.append(buffer, n);
    std::fclose(in);
    std::remove(file.c_str());
    // One line each for the session start, the device and the event. The quotes inside the event's
    // name must stay escaped, or its line would no longer be valid JSON.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_NE(text.find("\"name\":\"ad \\\"error\\\"\""), std::string::npos) << text;
}

// The file stays under its limit: a full file is moved aside (one older copy
// kept), and after a flush the two hold the newest records in order, the last
// one included.
TEST_F(AnalyticsTest, TheFileIsMovedAsideAtItsLimitAndFlushedWhole) {
    const std::string file = std::string(::testing::TempDir()) + "/analytics_limit.jsonl";
    const std::string older = file + ".1";
    std::remove(file.c_str());
    std::remove(older.c_str());
    constexpr size_t kLimit = 4096;
    NuvAnalyticsSink::SetFileLimit(kLimit);
    NuvAnalyticsSink::SetFile(file);
    // About 50000 bytes against a limit of 4096, so the file fills up roughly twelve times and the
    // older copy is replaced again and again.
    constexpr int kEvents = 500;  // about 100 bytes each
    for (int i = 0; i < kEvents; ++i) NuvAnalyticsSink::LogCustomEvent("tick", {{"n", std::to_string(i)}});
    NuvAnalyticsSink::Flush();
    // A file that can't be opened reads as empty text, so a missing older copy shows up below as a
    // failed check on before.
    auto read = [](const std::string& path) {
        std::string text;
        if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            while (size_t n = std::fread(buffer, 1, sizeof buffer, in)) text.append(buffer, n);
            std::fclose(in);
        }
        return text;
    };
    // Both files are read before the sink is reset and the files are removed. The checks come
    // after that clean-up, so a failure leaves nothing behind.
    const std::string before = read(older), now = read(file);
    NuvAnalyticsSink::SetFile("");
    NuvAnalyticsSink::SetFileLimit(0);
    std::remove(file.c_str());
    std::remove(older.c_str());
    // The limit holds for each file by itself and may be reached exactly; the two together can
    // take up to 8192 bytes.
    EXPECT_LE(now.size(), kLimit);
    EXPECT_LE(before.size(), kLimit);
    EXPECT_FALSE(before.empty());
    // The numbers run on without a gap up to the last record.
    const std::string both = before + now;
    // -1 means no number seen yet. The oldest records are gone, so the first number found is taken
    // as it is and each later one must be one higher: starting at 430, say, the run goes 431, 432
    // and on to 499.
    int expected = -1;
    for (size_t at = both.find("\"n\":\""); at != std::string::npos; at = both.find("\"n\":\"", at + 1)) {
        // The search text is five characters long, so at + 5 is the first digit, and stoi stops at
        // the closing quote.
        const int n = std::stoi(both.substr(at + 5));
        if (expected >= 0) {
            EXPECT_EQ(n, expected);
        }
        expected = n + 1;
    }
    // After the last record, number 499, expected is 500. With a lost last record it would be 499,
    // and with no record at all still -1.
    EXPECT_EQ(expected, kEvents);
}

}  // namespace
