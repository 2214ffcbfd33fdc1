// The online services of the game's server, driven by the real online client
// (VantryOnlineServices and its services) over loopback HTTPS, and refused
// requests sent by hand.
#include <httplib.h>

#include "AnswerWait.h"
#include "OnlineClientFixture.h"
#include "VantryAuthServiceFacebook.h"
#include "VantryMessage.h"
#include "VantryMessagingService.h"
#include "VantrySignedEnvelope.h"
#include "VantrySigningKey.h"
#include "ZovAccounts.h"
#include "ZovLeaderboards.h"
#include "ZovRivalRoster.h"
#include "ZovServer.h"

namespace {

constexpr int64_t kServerDay = 20000;  // the server's clock: a fixed day, noon
const char* const kBoard = "ZOV2_ThreeWishes_SkyWorld";

// What the completions of posts and pages saw.
struct Posted {
    int32_t errorCode;
    bool newBest;
    int64_t bestRank, bestScore, globalBestScore;
};
struct Paged {
    int32_t errorCode;
    std::vector<VantryLeaderboardEntry> entries;
    int64_t resetSeconds;
};

struct Submit : VantryLeaderboardSubmit {
    explicit Submit(std::vector<Posted>* out) : out(out) {}
    void OnComplete() override { out->push_back({errorCode, newBest, bestRank, bestScore, globalBestScore}); }
    std::vector<Posted>* out;
};

struct Results : VantryLeaderboardResults {
    explicit Results(std::vector<Paged>* out) : out(out) {}
    void OnComplete() override { out->push_back({errorCode, entries, resetSeconds}); }
    std::vector<Paged>* out;
};

// The online client's fixture (folders, fake client clock, pumping), with a
// real server in place of the scripted backend.
class ServerOnlineTest : public vtest::OnlineClientFixture {
public:
    void SetUp() override {
        vtest::OnlineClientFixture::SetUp();
        StartBackend();
    }

    // A server on the fixture's data folder; minClientVersion as the option.
    void StartBackend(const std::string& minClientVersion = "") {
        m_backend.reset();
        ZovServerOptions options;
        options.minClientVersion = minClientVersion;
        options.dataFolder = m_serverDir.path();
        options.embedded = true;
        options.maxBodyBytes = 16 * 1024;
        options.clock = [this] { return m_now.load(); };
        options.applicationKey = vtest::kAppKey;
        options.signingKey = VantrySigningKey::FromSource(vtest::kDigestSource).c_str();
        m_backend = std::make_unique<ZovServer>(options);
        ASSERT_TRUE(m_backend->Start());
    }

    void TearDown() override {
        if (m_messaging) m_messaging->MessageReceived.RemoveMethod(this, &ServerOnlineTest::OnMessage);
        m_messaging.reset();
        m_client.reset();
        m_backend.reset();
        vtest::OnlineClientFixture::TearDown();
    }

    // A client of a fresh device, online, its device account signed in
    // (with signIn; else only started and online).
    void StartServerClient(const char* appVersion = "2.5", bool signIn = true) {
        VantryConfiguration c;
        c.gameId = "zov2";
        c.applicationKey = vtest::kAppKey;
        c.digestKeySource = vtest::kDigestSource;
        c.baseAddress = m_backend->GetBaseAddress().c_str();
        m_manager =
            std::make_shared<VantryCurlRequestManager>(m_backend->GetCertificateAuthorityFile().c_str());
        c.requestManager = m_manager;
        c.storagePassword = "0123456789abcdef";
        c.enabledServices = 0x82A0E00Bull;
        c.applicationParameters.SetValue("app_version", NuvString(appVersion));
        c.upgradeAlertTitle = "Upgrade";
        c.upgradeAlertMessage = "Please upgrade";
        c.upgradeAlertButton = "Update";
        c.upgradeAddress = "https://example.invalid/app";
        c.applicationParameters.SetValue("locale", NuvString("GB"));
        m_client = std::make_unique<VantryOnlineServices>(c);
        m_messaging = m_client->GetService<VantryMessagingService>();
        m_messaging->MessageReceived.AddMethod(this, &ServerOnlineTest::OnMessage);
        m_client->Start();
        m_client->GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(
            QirLinuxReachability::kReachable);
        m_client->Pump();
        if (!signIn) return;
        ASSERT_TRUE(PumpUntil([&] { return Users()->GetLoginStatus() == VantryUserService::LOGGED_IN; }));
        Settle();
    }

    void OnMessage(const std::shared_ptr<VantryMessage>& message) { m_messages.push_back(message); }
    void OnRejected(const std::shared_ptr<VantryUser>& user) {
        m_rejected.push_back(user->m_authServiceToken.c_str());
    }

    std::shared_ptr<VantryUserService> Users() { return m_client->GetService<VantryUserService>(); }
    std::shared_ptr<VantryLeaderboardService> Boards() {
        return m_client->GetService<VantryLeaderboardService>();
    }
    ZovServerStorage& Storage() { return m_backend->GetContext().storage; }

    int64_t Count(const std::string& sql, int64_t bind = 0) {
        ZovStatement statement = Storage().Prepare(sql);
        if (bind) statement.Bind(1, bind);
        return statement.Step() ? statement.ColumnInt64(0) : -1;
    }
    int64_t MyId() {
        int64_t id = 0;
        return NuvString::ToInt64(Users()->GetCurrentUser()->m_userId, id) ? id : -1;
    }
    // One page, waited for.
    Paged Page(int type, const NuvString& board, int maxResults) {
        std::vector<Paged> pages;
        Boards()->GetLeaderboard(type, board, maxResults, new Results(&pages));
        EXPECT_TRUE(PumpUntil([&] { return !pages.empty(); }));
        return pages.empty() ? Paged{-1, {}, -1} : pages[0];
    }
    void LogInAgain() {
        std::shared_ptr<VantryUser> user = Users()->GetCurrentUser();
        Users()->LoginUser(user);
        ASSERT_TRUE(PumpUntil([&] { return m_manager->GetInFlightCount() > 0; }));
        Settle();
    }

    std::atomic<int64_t> m_now{kServerDay * 86400 + 43200};
    zovtest::TempDir m_serverDir{"server-data"};
    std::unique_ptr<ZovServer> m_backend;
    std::shared_ptr<VantryMessagingService> m_messaging;
    std::vector<std::shared_ptr<VantryMessage>> m_messages;
    std::vector<std::string> m_rejected;
};

TEST_F(ServerOnlineTest, HandshakeDeviceSignInReportAndInboxDeliveredOnce) {
    StartServerClient();
    // The handshake kept the client on this server.
    EXPECT_EQ(std::string(m_client->GetServer()->GetBaseAddress().c_str()),
              m_backend->GetBaseAddress() + "/zov2");
    const int64_t me = MyId();
    ASSERT_GT(me, 0);
    EXPECT_EQ(std::string(Users()->GetCurrentUser()->m_alias.c_str()), "Quenlo" + std::to_string(me));
    // The device reported itself after the sign-in.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_devices WHERE user_id = ? AND locale = 'GB'", me), 1);

    // The advertising configuration arrived, unread (then the sponsor banner,
    // ZovSponsorBannerTest.cpp).
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[0]->GetType(), 110);
    EXPECT_FALSE(m_messages[0]->IsRead());
    int limit = 0;
    EXPECT_TRUE(m_messages[0]->GetData().FindChild("video_limit").GetInt(limit));
    EXPECT_EQ(limit, 5);
    const std::string guid = m_messages[0]->GetGuid().c_str();

    // Signing in again (the same device, so the same player) fetches the inbox
    // again: the same message, now read, delivered once.
    LogInAgain();
    EXPECT_EQ(MyId(), me);
    ASSERT_EQ(m_messages.size(), 4u);
    EXPECT_EQ(std::string(m_messages[2]->GetGuid().c_str()), guid);
    EXPECT_TRUE(m_messages[2]->IsRead());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_messages WHERE user_id = ?", me), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_message_deliveries WHERE user_id = ?", me), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_auths"), 1);
}

// A server started with a minimum version answers an older game's commands
// with the upgrade demand: the game's upgrade alert comes up, once, and
// nobody is signed in. The same version as the minimum is served.
TEST_F(ServerOnlineTest, AGameBelowTheMinimumVersionIsAskedToUpgrade) {
    StartBackend("2.10");
    StartServerClient("2.9", false);
    int demands = 0;
    struct Counter {
        int* demands;
        void On() { ++*demands; }
    } counter{&demands};
    m_client->UpgradeRequired.AddMethod(&counter, &Counter::On);
    ASSERT_TRUE(PumpUntil([&] { return demands > 0; }));
    Settle();
    ASSERT_EQ(NuvAlertPresenter::GetVisibleAlerts().size(), 1u);
    EXPECT_STREQ(NuvAlertPresenter::GetFront()->GetTitle().c_str(), "Upgrade");
    EXPECT_STREQ(NuvAlertPresenter::GetFront()->GetButtonTitle().c_str(), "Update");
    EXPECT_NE(Users()->GetLoginStatus(), VantryUserService::LOGGED_IN);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_auths"), 0);
    m_client->UpgradeRequired.RemoveMethod(&counter, &Counter::On);
    m_messaging->MessageReceived.RemoveMethod(this, &ServerOnlineTest::OnMessage);
    m_messaging.reset();
    m_client.reset();
    EXPECT_TRUE(NuvAlertPresenter::GetVisibleAlerts().empty());

    StartServerClient("2.10");
    EXPECT_EQ(Users()->GetLoginStatus(), VantryUserService::LOGGED_IN);
    EXPECT_TRUE(NuvAlertPresenter::GetVisibleAlerts().empty());
}

TEST_F(ServerOnlineTest, FacebookSignInWithLocalSocialAccountLinksThePlayer) {
    // (A statement holds the storage while it lives: none is kept past its use.)
    ASSERT_TRUE(Storage()
                    .Prepare("INSERT INTO social_accounts(social_id, access_token, name, user_id, is_rival, "
                             "created_at) VALUES('5550001', 'local-token-1', 'Ada Player', NULL, 0, 0)")
                    .Run());
    StartServerClient();
    const int64_t me = MyId();
    auto facebook = m_client->GetService<VantryAuthServiceFacebook>();
    facebook->TokenRejected.AddMethod(this, &ServerOnlineTest::OnRejected);

    // An unknown token is rejected with the code the client handles: back to
    // the device account (waited for as the state it is, however long the
    // fall-back's sign-in takes on a busy machine).
    std::shared_ptr<VantryUser> stranger = facebook->MakeUser("not-a-token");
    Users()->LoginUser(stranger);
    ASSERT_TRUE(PumpUntil([&] { return !m_rejected.empty(); }));
    ASSERT_TRUE(PumpUntil([&] {
        return Users()->GetLoginStatus() == VantryUserService::LOGGED_IN && Users()->GetCurrentUser() &&
               Users()->GetCurrentUser()->m_authServiceName == "auth_guid";
    })) << "login status "
        << int(Users()->GetLoginStatus());
    Settle();
    EXPECT_EQ(m_rejected, std::vector<std::string>{"not-a-token"});
    EXPECT_EQ(MyId(), me);

    // The local account's token binds it to the signed-in player.
    std::shared_ptr<VantryUser> ada = facebook->MakeUser("local-token-1");
    Users()->LoginUser(ada);
    ASSERT_TRUE(PumpUntil([&] { return Users()->GetCurrentUser()->m_authServiceName == "facebook"; }));
    Settle();
    std::shared_ptr<VantryUser> current = Users()->GetCurrentUser();
    EXPECT_EQ(Users()->GetLoginStatus(), VantryUserService::LOGGED_IN);
    EXPECT_EQ(MyId(), me);
    EXPECT_EQ(std::string(current->m_authServiceId.c_str()), "5550001");
    EXPECT_EQ(std::string(current->m_name.c_str()), "Ada Player");
    EXPECT_EQ(Count("SELECT user_id FROM social_accounts WHERE social_id = '5550001'"), me);
    // Friends: the embedded server's rivals, each with its social account.
    EXPECT_EQ(current->m_friends.size(), size_t(ZovRivalRoster::kPopulation));

    // A sign-in with the token on a fresh device reaches the same player.
    facebook->TokenRejected.RemoveMethod(this, &ServerOnlineTest::OnRejected);
    m_client.reset();
    const int64_t users = Count("SELECT COUNT(*) FROM users");
    ZovAccount again;
    ASSERT_EQ(ZovAccounts(m_backend->GetContext()).LoginSocial("local-token-1", again), ZovAccounts::kOk);
    EXPECT_EQ(again.userId, me);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM users"), users);
}

// The server forgets the player's session (its rows lost, as with a replaced
// database) or the session outlives its lifetime and is pruned: the next
// score is refused with the code that has the client sign in again, and the
// client sends it once more with the new session, where it lands.
TEST_F(ServerOnlineTest, AScoreOnASessionTheServerForgotLandsAfterANewSignIn) {
    StartServerClient();
    const int64_t me = MyId();
    struct Case {
        const char* what;
        std::function<void()> forget;
    };
    const Case cases[] = {
        {"forgotten", [&] { EXPECT_TRUE(Storage().Prepare("DELETE FROM sessions").Run()); }},
        {"outlived", [&] { m_now += ZovAccounts::kSessionLifetime + 120; }},
    };
    int score = 7000;
    for (const Case& c : cases) {
        const NuvString before = Users()->GetCurrentUser()->m_sessionId;
        c.forget();
        std::vector<Posted> posts;
        Boards()->PostScore(++score, kBoard, new Submit(&posts));
        ASSERT_TRUE(PumpUntil([&] { return posts.size() == 2; })) << c.what;
        Settle();
        EXPECT_EQ(posts[0].errorCode, 1101) << c.what;
        EXPECT_EQ(posts[1].errorCode, 0) << c.what;
        EXPECT_EQ(posts[1].bestScore, score) << c.what;
        EXPECT_EQ(Users()->GetLoginStatus(), VantryUserService::LOGGED_IN) << c.what;
        EXPECT_NE(Users()->GetCurrentUser()->m_sessionId, before) << c.what;
        EXPECT_EQ(MyId(), me) << c.what;
        EXPECT_EQ(Count("SELECT MAX(score) FROM online_scores WHERE user_id = ? AND period = 0", me), score)
            << c.what;
    }
}

TEST_F(ServerOnlineTest, ScorePostIsIdempotentAndPagesRankThePlayerAmongRivals) {
    StartServerClient();
    const int64_t me = MyId();
    std::vector<Posted> posts;
    // The same post twice (a retry): one best score, reported the same way.
    for (int attempt = 0; attempt < 2; ++attempt) Boards()->PostScore(30000, kBoard, new Submit(&posts));
    ASSERT_TRUE(PumpUntil([&] { return posts.size() == 2; }));
    for (const Posted& post : posts) {
        EXPECT_EQ(post.errorCode, 0);
        EXPECT_TRUE(post.newBest);
        EXPECT_EQ(post.bestScore, 30000);
        EXPECT_GE(post.globalBestScore, 30000);
        EXPECT_GE(post.bestRank, 1);
    }
    // The board, its daily and its weekly variant: one row each.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_scores WHERE user_id = ?", me), 3);
    // A lower score later leaves the best.
    Boards()->PostScore(100, kBoard, new Submit(&posts));
    ASSERT_TRUE(PumpUntil([&] { return posts.size() == 3; }));
    EXPECT_FALSE(posts[2].newBest);
    EXPECT_EQ(posts[2].bestScore, 30000);

    const Paged top = Page(VantryLeaderboardService::TYPE_ALL_TOP, kBoard, 40);
    const Paged daily = Page(VantryLeaderboardService::TYPE_ALL_TOP, NuvString(kBoard) + "_Daily", 3);
    const Paged friends = Page(VantryLeaderboardService::TYPE_USER_AND_FRIENDS, kBoard, 20);
    EXPECT_EQ(top.errorCode, 0);
    ASSERT_GT(top.entries.size(), 2u);  // rivals played the world today
    for (size_t i = 0; i < top.entries.size(); ++i) {
        EXPECT_EQ(top.entries[i].rank, int64_t(i) + 1);
        if (i > 0) {
            EXPECT_LE(top.entries[i].score, top.entries[i - 1].score);
        }
    }
    EXPECT_EQ(
        std::count_if(top.entries.begin(), top.entries.end(),
                      [&](const VantryLeaderboardEntry& e) { return e.userId == me && e.score == 30000; }),
        1);
    EXPECT_EQ(top.resetSeconds, -1);  // the all-time board never resets

    // Three rows of the daily board: the player is among them, with a true rank.
    ASSERT_EQ(daily.entries.size(), 3u);
    EXPECT_EQ(std::count_if(daily.entries.begin(), daily.entries.end(),
                            [&](const VantryLeaderboardEntry& e) { return e.userId == me; }),
              1);
    EXPECT_EQ(daily.resetSeconds, 43200);

    // A device player has no friends: the friends' board is the player alone.
    ASSERT_EQ(friends.entries.size(), 1u);
    EXPECT_EQ(friends.entries[0].userId, me);
    EXPECT_EQ(friends.entries[0].rank, 1);

    // The rivals posted once for the day, however often the board was read.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_rival_days"), 1);
}

// Requests the client would never send: each is refused with a 4xx and a JSON
// error (an unknown session with the error that signs the client in again),
// and changes nothing.
TEST_F(ServerOnlineTest, RefusesBadRequestsWithJsonErrors) {
    StartServerClient();
    const std::string session = Users()->GetCurrentUser()->m_sessionId.c_str();
    const int64_t scores = Count("SELECT COUNT(*) FROM online_scores");
    int serial = 0;
    auto signedBody = [&](const std::string& message, const std::string& key) {
        VantrySecureDigest signer(NuvString(key.c_str()));
        signer.Reset();
        signer.Update(message.data(), message.size());
        return std::string(VantrySignedEnvelope::Head(vtest::kAppKey, signer.FinalHex()).c_str()) + message +
               "}";
    };
    auto nonce = [&] {
        char text[65];
        snprintf(text, sizeof(text), "%064d", ++serial);
        return std::string(text);
    };
    const std::string key = VantrySigningKey::FromSource(vtest::kDigestSource).c_str();
    auto post = [&](const std::string& score, const std::string& sessionId,
                    const std::string& board = kBoard) {
        return "{\"leaderboards\":{\"name\":\"" + board + "\",\"score\":\"" + score +
               "\"},\"session_id\":\"" + sessionId + "\",\"nonce\":\"" + nonce() + "\"}";
    };
    auto page = [&](const std::string& board) {
        return "{\"leaderboards\":{\"name\":\"" + board +
               "\",\"type\":\"all_top\",\"max_results\":\"10\"},\"session_id\":\"" + session +
               "\",\"nonce\":\"" + nonce() + "\"}";
    };
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"bad signature", "/leaderboards/post", signedBody(post("5", session), "0000"), 401},
        {"unknown session", "/leaderboards/post", signedBody(post("5", "feedface"), key), 200},
        {"malformed JSON", "/leaderboards/post", signedBody("{\"leaderboards\":{\"name\":", key), 400},
        {"oversized body", "/leaderboards/post", signedBody(post(std::string(20000, '7'), session), key),
         413},
        {"negative score", "/leaderboards/post", signedBody(post("-5", session), key), 400},
        {"score beyond range", "/leaderboards/post", signedBody(post("99999999999999999", session), key),
         400},
        {"score not a number", "/leaderboards/post", signedBody(post("12abc", session), key), 400},
        {"a board the game does not have", "/leaderboards/post",
         signedBody(post("5", session, "ZOV2_ThreeWishes_MoonWorld"), key), 400},
        {"a period the game does not have", "/leaderboards/post",
         signedBody(post("5", session, std::string(kBoard) + "_Monthly"), key), 400},
        {"a page of a board the game does not have", "/leaderboards/get",
         signedBody(page("attacker-board-1"), key), 400},
        {"page too long", "/leaderboards/get",
         signedBody("{\"leaderboards\":{\"name\":\"B\",\"type\":\"all\",\"max_results\":\"100000\"},"
                    "\"session_id\":\"" +
                        session + "\",\"nonce\":\"" + nonce() + "\"}",
                    key),
         400},
    };
    httplib::SSLClient http("127.0.0.1", m_backend->GetPort());
    http.set_ca_cert_path(m_backend->GetCertificateAuthorityFile().c_str());
    zovtest::WaitForAnswers(http);
    for (const Case& c : cases) {
        httplib::Result answer = http.Post(("/zov2" + c.path).c_str(), c.body, "application/json");
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what;
        EXPECT_NE(answer->body.find("{\"error\":{\"code\":"), std::string::npos)
            << c.what << ": " << answer->body;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_scores"), scores);
}

// A rival whose social account cannot be stored: the user's insert is rolled
// back with it and no id comes out, so no board row ever names a user that is
// not there; once the account can be stored the rival is made whole.
TEST_F(ServerOnlineTest, ARolledBackRivalYieldsNoId) {
    ZovServerContext& context = m_backend->GetContext();
    ASSERT_TRUE(Storage().Execute(
        "CREATE TEMP TRIGGER refuse_rivals BEFORE INSERT ON social_accounts WHEN NEW.is_rival = 1 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    ZovRivalRoster roster(context);
    const ZovRival rival = roster.ForDay(kServerDay).at(0);
    EXPECT_EQ(roster.EnsureUser(rival), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM users WHERE is_rival = 1"), 0);

    // The boards' rivals skip it, and what they wrote holds together.
    ZovBoardPage page;
    ASSERT_EQ(ZovLeaderboards(context).Page(1, kBoard, ZovLeaderboards::kTop, 10, page),
              ZovLeaderboards::kOk);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_scores WHERE user_id NOT IN (SELECT id FROM users)"), 0);

    ASSERT_TRUE(Storage().Execute("DROP TRIGGER refuse_rivals"));
    const int64_t id = roster.EnsureUser(rival);
    ASSERT_GT(id, 0);
    EXPECT_EQ(roster.EnsureUser(rival), id);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM social_accounts WHERE user_id = ?", id), 1);
}

}  // namespace
