/*
 * Runs the leaderboard service of a client against a scripted server and checks both the requests
 * it sends and the results it hands back. A test scripts replies for a path, makes a call with a
 * freshly allocated callback object, waits for the request count on that path and then reads what
 * the callback left behind. Replies for one path are used up in the order they were scripted, so
 * they have to be queued before the call that needs them. Except in the logged-out test, a device
 * login comes first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OnlineClientFixture.h"
#include "VantryLeaderboardService.h"

namespace {
using namespace vtest;

// Starts with errorCode at -7, a value that none of the checks expect, so a result that was never
// filled in cannot pass for the success code 0.
struct SubmitSeen {
    int32_t errorCode = -7;
    bool newBest = false;
    int64_t bestRank = 0, bestScore = 0, globalBestScore = 0;
};

// The test passes the object on with a plain new and keeps no pointer to it, so the results are
// copied into static storage and read from there. The counter belongs to the test body and has to
// outlive the completion.
struct Submit : VantryLeaderboardSubmit {
    explicit Submit(int* completions) : m_completions(completions) {}
    void OnComplete() override {
        ++*m_completions;
        seen = SubmitSeen{errorCode, newBest, bestRank, bestScore, globalBestScore};
    }
    static inline SubmitSeen seen;
    int* m_completions;
};

struct Page : VantryLeaderboardResults {
    void OnComplete() override {
        ++completions;
        // The rows are static and survive from one call to the next; without clearing, an empty
        // page would still show the rows of the page before it.
        seen.clear();
        for (const VantryLeaderboardEntry& e : entries)
            seen.push_back(std::string(e.alias.c_str()) + ":" + std::to_string(e.userId) + ":" +
                           std::to_string(e.score) + ":" + std::to_string(e.rank));
        error = errorCode;
        reset = resetSeconds;
    }
    static inline int completions = 0;
    static inline std::vector<std::string> seen;
    static inline int32_t error = 0;
    static inline int64_t reset = 0;
};

class VantryLeaderboardTest : public OnlineClientFixture {
protected:
    // Of the static Page results only the completion count is reset here. The rows, error and
    // reset time keep their old values until the next OnComplete, so check the count before
    // relying on them.
    void SetUp() override {
        OnlineClientFixture::SetUp();
        Page::completions = 0;
        StartClient(Configuration(0xFFFFFFFFull), false);
        m_boards = m_client->GetService<VantryLeaderboardService>();
        ASSERT_TRUE(m_boards);
    }
    void TearDown() override {
        m_boards.reset();  // it holds the user service, which holds the storage
        OnlineClientFixture::TearDown();
    }
    // The index is zero-based among the requests sent to that path: 1 picks the second one.
    NuvDataTree Boards(const char* path, size_t index = 0) {
        return Message(path, index).FindChild("leaderboards");
    }
    std::shared_ptr<VantryLeaderboardService> m_boards;
};

TEST_F(VantryLeaderboardTest, NothingIsSentOrCompletedWhileLoggedOut) {
    int completions = 0;
    m_boards->PostScore(10, "ZOV2_SingleWish_AllWorlds", new Submit(&completions));
    m_boards->GetLeaderboard(1, "ZOV2_ThreeWishes_SkyWorld", 20, new Page());
    // The checks below expect zero, which would hold trivially if they were read straight after
    // the calls.
    Settle();
    EXPECT_EQ(m_server->RequestsFor(VantryLeaderboardService::kPostPath).size(), 0u);
    EXPECT_EQ(m_server->RequestsFor(VantryLeaderboardService::kGetPath).size(), 0u);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(Page::completions, 0);
}

TEST_F(VantryLeaderboardTest, PostSendsNameAndScoreAndReadsACompleteDetailOnly) {
    LogInDevice();
    int completions = 0;
    m_server->Script("/leaderboards/post",
                     Reply{200, R"({"score_detail":{"new_best":"yes","best_rank":"3","best_score":"900",)"
                                R"("global_best_score":"5000"}})"});
    // The score lies below the 32-bit minimum of -2147483648, so narrowing it anywhere on the way
    // to the request text would change the digits checked below.
    m_boards->PostScore(-9000000000LL, "ZOV2_SingleWish_IceWorld", new Submit(&completions));
    WaitFor("/leaderboards/post", 1);
    EXPECT_EQ(Text(Boards("/leaderboards/post"), "name"), "ZOV2_SingleWish_IceWorld");
    EXPECT_EQ(Text(Boards("/leaderboards/post"), "score"), "-9000000000");
    EXPECT_EQ(Text(Message("/leaderboards/post"), "session_id"), "s1");
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Submit::seen.errorCode, 0);
    EXPECT_TRUE(Submit::seen.newBest);
    EXPECT_EQ(Submit::seen.bestRank, 3);
    EXPECT_EQ(Submit::seen.bestScore, 900);
    EXPECT_EQ(Submit::seen.globalBestScore, 5000);

    // One member missing: completed, no error, every detail at its default.
    // An error answer completes with its code.
    m_server->Script("/leaderboards/post",
                     Reply{200, R"({"score_detail":{"new_best":"1","best_rank":"3","best_score":"900"}})"});
    m_server->Script("/leaderboards/post", Reply{200, ErrorReply(40400)});
    // This post receives the detail without global_best_score; the next one receives the error
    // reply queued behind it.
    m_boards->PostScore(5, "a", new Submit(&completions));
    WaitFor("/leaderboards/post", 2);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(Submit::seen.errorCode, 0);
    // The reply did carry new_best "1" and best_rank "3". Expecting defaults shows that a partial
    // detail is dropped as a whole, not applied member by member.
    EXPECT_FALSE(Submit::seen.newBest);
    EXPECT_EQ(Submit::seen.bestRank, 0);
    EXPECT_EQ(Submit::seen.globalBestScore, 0);
    m_boards->PostScore(5, "a", new Submit(&completions));
    WaitFor("/leaderboards/post", 3);
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(Submit::seen.errorCode, 40400);
}

TEST_F(VantryLeaderboardTest, PagesKeepOnlyRowsWithAPlainScore) {
    LogInDevice();
    m_server->Script("/leaderboards/get",
                     Reply{200, R"({"leaderboard":[)"
                                R"({"user_id":"7","score":"300","alias":"ann","rank":"1"},)"
                                R"({"user_id":"8","score":{"v":1},"alias":"bob","rank":"2"},)"
                                R"({"user_id":[1],"score":"200","alias":"cy","rank":"3"},)"
                                R"({"user_id":"9","score":"100","alias":"dee"},)"
                                R"("text",{}],)"
                                R"("meta":{"reset_time":"2026-12-13 00:00:00","reset_seconds":"3600"}})"});
    // Of the six elements scripted above, two survive. Bob is dropped because his score is an
    // object, dee because she has no rank despite a plain score, and the bare text and the empty
    // object because they have no members to read. Cy stays although his user_id is an array; it
    // reads as 0.
    m_boards->GetLeaderboard(2, "ZOV2_ThreeWishes_AllWorlds", 20, new Page());
    WaitFor("/leaderboards/get", 1);
    NuvDataTree sent = Boards("/leaderboards/get");
    // Compares the complete list of names, so an added, missing or reordered field fails here.
    EXPECT_EQ(Names(sent), (std::vector<std::string>{"name", "type", "max_results"}));
    EXPECT_EQ(Text(sent, "type"), "all_top");
    EXPECT_EQ(Text(sent, "max_results"), "20");
    EXPECT_EQ(Page::completions, 1);
    EXPECT_EQ(Page::seen, (std::vector<std::string>{"ann:7:300:1", "cy:0:200:3"}));
    EXPECT_EQ(Page::reset, 3600);

    // No meta: reset seconds stay -1; an error completes with no rows.
    m_server->Script("/leaderboards/get", Reply{200, R"({"leaderboard":[]})"});
    m_server->Script("/leaderboards/get", Reply{200, ErrorReply(40400)});
    m_boards->GetLeaderboard(1, "b", 5, new Page());
    WaitFor("/leaderboards/get", 2);
    // The first argument selects the type text: 2 gave all_top above, 1 gives user_and_friends.
    EXPECT_EQ(Text(Boards("/leaderboards/get", 1), "type"), "user_and_friends");
    EXPECT_EQ(Page::reset, -1);
    EXPECT_TRUE(Page::seen.empty());
    m_boards->GetLeaderboard(0, "b", 5, new Page());
    WaitFor("/leaderboards/get", 3);
    EXPECT_EQ(Page::completions, 3);
    EXPECT_EQ(Page::error, 40400);
    EXPECT_TRUE(Page::seen.empty());
}

// A session the server forgot or ended: the call completes with the refusal,
// the user signs in again and the call is sent once more with the new
// session. It is not sent a third time, nor after a sign-in that failed.
TEST_F(VantryLeaderboardTest, ACallRefusedForItsSessionIsSentAgainAfterTheNewSignIn) {
    // Appends each code instead of keeping the last, because one PostScore can complete the same
    // object twice: {1101, 0} means refused first, then accepted on the resend. The object
    // therefore has to stay usable after its first completion.
    struct Errors : VantryLeaderboardSubmit {
        explicit Errors(std::vector<int>* out) : out(out) {}
        void OnComplete() override { out->push_back(errorCode); }
        std::vector<int>* out;
    };
    struct Case {
        const char* what;
        int code;
        bool refusedAgain;
        bool signInFails;
        size_t sends;
        std::vector<int> errors;
    };
    // The cases share one client and server, so order matters. The failed sign-in comes last: it
    // leaves the user logged out and its second scripted post reply unused, which would upset any
    // case after it.
    const Case cases[] = {
        {"forgotten", 1101, false, false, 2, {1101, 0}},
        {"ended", 1100, false, false, 2, {1100, 0}},
        {"refused again", 1101, true, false, 2, {1101, 1101}},
        {"sign-in failed", 1101, false, true, 1, {1101}},
    };
    LogInDevice();
    std::shared_ptr<VantryUserService> users = m_client->GetService<VantryUserService>();
    // The device login gave session "s1", so the cases sign in as s2, s3 and so on.
    int session = 1;
    for (const Case& c : cases) {
        // Requests pile up over the cases, so each case counts from where the previous one ended.
        const size_t postsBefore = m_server->RequestsFor(VantryLeaderboardService::kPostPath).size();
        const size_t loginsBefore = m_server->RequestsFor("/user/login").size();
        m_server->Script(VantryLeaderboardService::kPostPath, Reply{200, vtest::ErrorReply(c.code)});
        m_server->Script(VantryLeaderboardService::kPostPath,
                         c.refusedAgain ? Reply{200, vtest::ErrorReply(c.code)}
                                        : Reply{200, R"({"score_detail":{"new_best":"1","best_rank":"1",)"
                                                     R"("best_score":"5","global_best_score":"5"}})"});
        const std::string next = "s" + std::to_string(++session);
        m_server->Script("/user/login", c.signInFails
                                            ? Reply{200, vtest::ErrorReply(500)}
                                            : Reply{200, vtest::LoginReply("login", "u1", next.c_str())});
        // A second refusal signs in again too, with nothing left to send.
        if (c.refusedAgain)
            m_server->Script("/user/login", Reply{200, vtest::LoginReply("login", "u1", "s9")});
        std::vector<int> errors;
        m_boards->PostScore(5, "ZOV2_SingleWish_AllWorlds", new Errors(&errors));
        // Waits on sign-ins because every case has at least one, while the number of posts is the
        // thing under test.
        WaitFor("/user/login", loginsBefore + (c.refusedAgain ? 2 : 1));
        const std::vector<Received> posts = m_server->RequestsFor(VantryLeaderboardService::kPostPath);
        // Stops the test on a mismatch, since the session check below indexes the second post.
        ASSERT_EQ(posts.size() - postsBefore, c.sends) << c.what;
        EXPECT_EQ(errors, c.errors) << c.what;
        // Holds after a failed sign-in too: the refused call is given up, not kept for a later
        // login.
        EXPECT_EQ(users->GetRequestsAwaitingSignIn(), 0u) << c.what;
        if (c.sends == 2) {
            // Index postsBefore is the refused post and the one after it the resend. In the first
            // case that is index 1, which must carry "s2".
            EXPECT_EQ(Text(Message(VantryLeaderboardService::kPostPath, postsBefore + 1), "session_id"), next)
                << c.what;
        }
        EXPECT_EQ(users->GetLoginStatus(),
                  c.signInFails ? VantryUserService::LOGIN_FAILED : VantryUserService::LOGGED_IN)
            << c.what;
    }
}

}  // namespace
