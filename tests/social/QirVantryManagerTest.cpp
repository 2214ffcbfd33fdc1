/*
 * Drives the game-side online manager through whole sessions against a loopback HTTPS backend,
 * with recorded game hooks, a scripted Facebook provider and a Lua interpreter that calls the
 * manager as the menus do. A test starts the game offline, scripts the backend's replies, goes
 * online and turns frames until the expected requests are answered. It then compares hook calls,
 * system events, stored keys and script results. The hub, profile and Facebook provider outlive
 * StopGame, so stopping and starting again within a test shows what the manager restores from its
 * storage.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "AnswerWait.h"
#include "GameProfileParts.h"
#include "GameProfile.h"
#include "LeaderboardManager.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTypeRegistry.h"
#include "OnlineAccess.h"
#include "OnlineClientFixture.h"
#include "PlatformUtilities.h"
#include "QirEventsManager.h"
#include "QirFacebook.h"
#include "QirFacebookProvider.h"
#include "QirSystemEvents.h"
#include "QirVantryGameHooks.h"
#include "QirVantryManager.h"
#include "VantryUserService.h"

namespace {
using namespace vtest;

// Kept at file level because the receiver is a plain function with no object to write to. SetUp
// empties it, so events do not carry over between tests.
std::vector<std::string> g_systemEvents;
void RecordSystemEvent(const NuvNamedValueList& event) {
    g_systemEvents.push_back(event.GetNamedValue("system_event")->GetAsString().c_str());
}

std::vector<std::string> g_opened;
// Answers true either way but records only calls that really ask to open the address, so a mere
// query leaves no entry.
bool RecordURL(const NuvString& url, bool open) {
    if (open) g_opened.push_back(url.c_str());
    return true;
}

// Builds a backend answer whose outer member is "login" or "bind". The extra text goes in after
// that member's closing brace, so it has to bring its own leading comma:
// ",\"facebook\":{\"id\":\"fb7\"}" yields {"bind":{...},"facebook":{"id":"fb7"}}. Nothing is
// escaped, so arguments must not contain quotes.
std::string LoginReply(const char* member, const char* alias, const char* session, const char* extra = "") {
    return std::string("{\"") + member + "\":{\"user_id\":\"u1\",\"name\":\"Rider\",\"alias\":\"" + alias +
           "\",\"session_id\":\"" + session + "\"}" + extra + "}";
}

// The game's screens as the manager sees them, recording what it asks.
class RecordingHooks : public QirVantryGameHooks {
public:
    // An empty window name is reported as no window at all, which is the state of every test that
    // does not set one.
    bool GetCurrentWindowName(NuvString& out) override {
        out = window.c_str();
        return !window.empty();
    }
    void ShowLoginMessage(const NuvString& text) override {
        calls.push_back(std::string("message:") + text.c_str());
    }
    void SubmitBestScore(int scoreType) override { calls.push_back("submit:" + std::to_string(scoreType)); }
    void RegisterLeaderboards() override { calls.push_back("leaderboards"); }
    void HideActivityIndicator() override { calls.push_back("hide_activity"); }
    void RefreshLeaderboard() override { calls.push_back("refresh_leaderboard"); }
    void LaunchPopUp(const char* name) override { calls.push_back(std::string("launch:") + name); }
    void DismissPopUp(const char* name) override { calls.push_back(std::string("dismiss:") + name); }
    void UpdateStatusBar() override { calls.push_back("status_bar"); }

    std::string window;
    std::vector<std::string> calls;
};

// The game-side manager against the loopback backend, with the scripted
// Facebook stand-in and the menu scripts' "Vtr" functions.
class VantryManagerTest : public OnlineClientFixture {
protected:
    void SetUp() override {
        OnlineClientFixture::SetUp();
        g_systemEvents.clear();
        g_opened.clear();
        QirSystemEvents::SetReceiver(&RecordSystemEvent);
        SetURLHandler(&RecordURL);
        NuvLuaBindingInitialise(0);
        m_registry = new NuvTypeRegistry(1);
        NuvLuaRegisterObjectConverter(m_registry);
        // The base class is bound in the registry before the manager's own methods are added to
        // it.
        NuvLuaClassBinder::Begin<NuvObject>(m_registry, nullptr);
        QirVantryManager::RegisterLuaMethods(m_registry);
        m_hub = new QirEventsManager(nullptr);
        zovtest::RegisterGameProfileParts();
        m_profile = new GameProfile(m_hub, nullptr);
        m_provider.GetScript().login = QirFacebookProvider::LOGIN_OPENS;
        m_provider.GetScript().userId = "fb7";
        m_provider.GetScript().accessToken = "fb-token";
    }
    void TearDown() override {
        // The manager and the Facebook object were given the hub and the profile, so they go
        // first. A test that has already stopped the game is fine: the pointers are null then, and
        // deleting null does nothing.
        StopGame();
        delete m_profile;
        delete m_hub;
        delete m_registry;
        NuvLuaBindingShutdown();
        SetURLHandler(nullptr);
        QirSystemEvents::SetReceiver(nullptr);
        OnlineClientFixture::TearDown();
    }

    // The application's start-up order: glue, manager, scripts, Initialise.
    void StartGame() {
        m_facebook = new QirFacebook("381946205718364", &m_provider, m_hub);
        // The callback replaces just three fields of the configuration. The others keep the values
        // the manager chose, so those are tested too.
        m_manager =
            new QirVantryManager(m_server->Base().c_str(), "zov2", nullptr, [this](VantryConfiguration& c) {
                VantryConfiguration test = Configuration();
                c.requestManager = test.requestManager;
                c.storagePassword = test.storagePassword;
                c.applicationKey = test.applicationKey;
            });
        // The hooks are set before Initialise so that requests made during start-up are recorded
        // as well; the tests expect "leaderboards" as the first call.
        m_manager->SetGameHooks(&m_hooks);
        m_lua = new NuvLuaInterpreter(0);
        void* object = m_manager;
        m_lua->SetGlobal("VantryManager", "QirVantryManager", &object);
        m_manager->Initialise(m_hub, m_profile);
        // Offline until the test says otherwise, whatever this machine's network.
        Client().GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(0);
        // Added after Initialise, so m_statuses holds only changes reported from here on. Each
        // StartGame has a new user service and needs its own listener.
        Users()->LoginStatusChanged.AddMethod(this, &VantryManagerTest::OnStatus);
    }
    // The interpreter goes first because its global points at the manager, and the manager goes
    // before the Facebook object. Resetting the pointers lets this run twice in a row or before
    // any start.
    void StopGame() {
        delete m_lua;
        m_lua = nullptr;
        delete m_manager;
        m_manager = nullptr;
        delete m_facebook;
        m_facebook = nullptr;
    }
    // Like Client(), usable only between StartGame and StopGame, since it reads through m_manager.
    const std::shared_ptr<VantryUserService>& Users() { return m_manager->GetUserService(); }
    VantryOnlineServices& Client() { return *m_manager->GetClient(); }
    // The provider is pumped after the update, so whatever its answer leaves for the manager's
    // Update is handled in the next frame.
    void Frame() {
        m_manager->Update();
        m_provider.Pump();
    }
    void GoOnline() {
        Client().GetService<VantryNetworkStateService>()->GetProbe().InjectFlags(
            QirLinuxReachability::kReachable);
        Frame();
    }
    // Frames until nothing is queued or in flight and the backend has
    // answered count requests for the path.
    void WaitFor(const char* path, size_t count) {
        VantryRequestManager& requests = *Client().GetRequestManager();
        auto idle = [&] { return requests.GetInFlightCount() == 0 && requests.GetPendingCount() == 0; };
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(zovtest::kAnswerWaitSeconds);
        while (std::chrono::steady_clock::now() < until) {
            Frame();
            if (m_server->RequestsFor(path).size() >= count && idle()) {
                // An answer may queue a follow-up, as the login does with the device report. One
                // more frame lets it appear, and the wait ends only if the client is still idle.
                Frame();
                if (idle()) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // FAIL returns from this helper only; the calling test carries on with its next line.
        FAIL() << "no answer for " << path;
    }
    // The marker keeps a missing key apart from one stored with an empty value.
    std::string Stored(const char* key) {
        NuvString value;
        return m_manager->GetKeyValueStorage()->GetString(key, value) ? value.c_str() : "<none>";
    }
    // Whether the script expression's text form is the expected text.
    bool ScriptGives(const char* expression, const char* expected) {
        // The expression is pasted in twice, once to compare and once as the message, and Lua
        // evaluates both before calling assert. It should therefore be free of side effects, and
        // the expected text must not contain a single quote. For Online() the script reads
        // assert(tostring(VantryManager:Online()) == 'false', tostring(VantryManager:Online())).
        const std::string script = std::string("assert(tostring(") + expression + ") == '" + expected +
                                   "', tostring(" + expression + "))";
        return m_lua->RunString(script.c_str());
    }
    void OnStatus(const std::shared_ptr<VantryUser>&, VantryUserService::LoginStatus status) {
        m_statuses.push_back(int(status));
    }

    NuvTypeRegistry* m_registry = nullptr;
    QirEventsManager* m_hub = nullptr;
    GameProfile* m_profile = nullptr;
    QirFacebookProvider m_provider;
    QirFacebook* m_facebook = nullptr;
    QirVantryManager* m_manager = nullptr;
    NuvLuaInterpreter* m_lua = nullptr;
    RecordingHooks m_hooks;
    std::vector<int> m_statuses;
};

// The screens and the profile's leaderboards reach the online client through
// the glue only while it lives.
TEST_F(VantryManagerTest, TheGlueIsTheGamesOnlineAccessWhileItLives) {
    // Belongs to the profile, so the pointer stays valid across StartGame and StopGame while the
    // service behind it comes and goes.
    LeaderboardManager* boards = m_profile->GetLeaderboardManager();
    ASSERT_NE(boards, nullptr);
    EXPECT_EQ(OnlineAccess::Get(), nullptr);
    EXPECT_EQ(boards->GetService(), nullptr);
    StartGame();
    EXPECT_EQ(OnlineAccess::Get(), static_cast<OnlineAccess*>(m_manager));
    ASSERT_NE(boards->GetService(), nullptr);
    EXPECT_EQ(boards->GetService(), Client().GetService<VantryLeaderboardService>());
    StopGame();
    EXPECT_EQ(OnlineAccess::Get(), nullptr);
    // The profile outlives the client, so a service pointer left here would refer to a deleted
    // object.
    EXPECT_EQ(boards->GetService(), nullptr);
}

TEST_F(VantryManagerTest, ScriptedRunFromFirstStartToLogout) {
    // First start, offline: the device account waits; the cached Facebook
    // session does not exist yet, so the silent reopening does nothing.
    StartGame();
    Frame();
    EXPECT_EQ(m_hooks.calls, std::vector<std::string>{"leaderboards"});
    EXPECT_TRUE(ScriptGives("VantryManager:IsAuthenticated()", "false"));
    EXPECT_TRUE(ScriptGives("VantryManager:Online()", "false"));
    EXPECT_TRUE(ScriptGives("VtrGetCurrentUsersAlias()", ""));

    // Online: the device logs in, the device report follows.
    m_server->Script("/user/login", Reply{200, LoginReply("login", "Rider1", "s1")});
    GoOnline();
    // Waiting for the device report rather than the login covers both, as the report is sent only
    // after the login was answered.
    WaitFor("/device/set", 1);
    EXPECT_TRUE(ScriptGives("VantryManager:IsAuthenticated()", "true"));
    EXPECT_TRUE(ScriptGives("VantryManager:Online()", "true"));
    EXPECT_EQ(Stored("auth_service_name"), "auth_guid");
    EXPECT_EQ(g_systemEvents, std::vector<std::string>{"vantry_login"});

    // The player links Facebook from the menu: bound to the device account,
    // 200 coins once.
    const int coins = m_profile->GetCurrency();
    int linked = 0;
    struct Counter {
        int* count;
        void On() { ++*count; }
    } counter{&linked};
    // The counter is a local object, so it has to be removed again before the test ends; that
    // happens after the second bind.
    m_manager->FacebookLinked.AddMethod(&counter, &Counter::On);
    // The id in the reply's "facebook" member is the same fb7 the scripted provider reports as its
    // user.
    m_server->Script("/user/bind",
                     Reply{200, LoginReply("bind", "Rider1", "s2", ",\"facebook\":{\"id\":\"fb7\"}")});
    ASSERT_TRUE(m_lua->RunString("VantryManager:FacebookLoginClick(nil, nil)"));
    WaitFor("/user/bind", 1);
    EXPECT_EQ(linked, 1);
    EXPECT_EQ(m_profile->GetCurrency(), coins + QirVantryManager::kFacebookLinkCoins);
    EXPECT_TRUE(m_profile->IsOnlineFacebookAuthed());
    EXPECT_TRUE(ScriptGives("VantryManager:IsFacebookProfileBound()", "true"));
    EXPECT_EQ(Stored("auth_service_name"), "facebook");
    EXPECT_EQ(Stored("auth_service_id"), "fb7");
    EXPECT_EQ(Stored("auth_service_token"), "fb-token");
    EXPECT_FALSE(m_manager->IsFacebookSignInPending());

    // The same Facebook account again (a fresh token is bound again): no
    // more coins.
    m_server->Script("/user/bind",
                     Reply{200, LoginReply("bind", "Rider1", "s3", ",\"facebook\":{\"id\":\"fb7\"}")});
    m_facebook->Authenticate(true);
    WaitFor("/user/bind", 2);
    // The signal fires for each completed bind, while the coins are tied to the first one, so the
    // count moves to 2 and the balance does not.
    EXPECT_EQ(linked, 2);
    EXPECT_EQ(m_profile->GetCurrency(), coins + QirVantryManager::kFacebookLinkCoins);
    m_manager->FacebookLinked.RemoveMethod(&counter, &Counter::On);

    // Alias change from a script, confirmed by the backend.
    m_server->Script("/user/alias", Reply{200, "{\"alias\":\"Star Rider\"}"});
    // The name asked for has brackets and the scripted reply has none. The alias read back and
    // stored is the plain "Star Rider", and the pending "change_alias" entry is gone once the
    // answer is in.
    ASSERT_TRUE(m_lua->RunString("VtrChangeCurrentUsersAlias('Star [Rider]')"));
    WaitFor("/user/alias", 1);
    EXPECT_TRUE(ScriptGives("VtrGetCurrentUsersAlias()", "Star Rider"));
    EXPECT_EQ(Stored("user_alias"), "Star Rider");
    EXPECT_EQ(Stored("change_alias"), "<none>");
    EXPECT_EQ(m_hooks.calls.back(), "dismiss:PopupEnterVantryName");

    // Every request carried the device identifier.
    for (const Received& r : m_server->Requests())
        EXPECT_NE(r.body.find("\"device_id\":\""), std::string::npos);

    // Background: the storage is written at once. Restart: the Facebook user
    // is restored from it and logs in again when online.
    const std::string file = m_dir.dir() + "/vantry_storage_zov2.db";
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    // A new key makes the file grow when it is written. No frame runs between this and the second
    // stat, so the growth can only come from the background event.
    m_manager->GetKeyValueStorage()->SetString("probe", "1");
    m_hub->ApplicationDidEnterBackground.Fire();
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_GT(after.st_size, before.st_size);
    StopGame();
    // Drops the first run's entries, so that the comparison further down covers the restarted game
    // alone.
    m_statuses.clear();
    StartGame();
    ASSERT_TRUE(Users()->GetCurrentUser());
    EXPECT_EQ(Users()->GetCurrentUser()->m_authServiceName, "facebook");
    EXPECT_EQ(Users()->GetCurrentUser()->m_authServiceId, "fb7");
    // The cached Facebook session reopens silently and its token is bound to
    // the restored account once it is logged in again.
    m_server->Script("/user/login",
                     Reply{200, LoginReply("login", "Star Rider", "s4", ",\"facebook\":{\"id\":\"fb7\"}")});
    m_server->Script("/user/bind",
                     Reply{200, LoginReply("bind", "Star Rider", "s5", ",\"facebook\":{\"id\":\"fb7\"}")});
    GoOnline();
    // The server object survived the restart and still counts the two earlier binds, so the new
    // one is the third.
    WaitFor("/user/bind", 3);
    EXPECT_EQ(m_statuses, (std::vector<int>{2, 2}));
    // The login gave s4 and the bind that followed gave s5; the later session replaces the earlier
    // one.
    EXPECT_EQ(Users()->GetCurrentUser()->m_sessionId, "s5");
    EXPECT_TRUE(ScriptGives("VantryManager:IsFacebookProfileBound()", "true"));

    // Logout from the menu drops the credentials.
    ASSERT_TRUE(m_lua->RunString("VantryManager:Logout()"));
    EXPECT_TRUE(ScriptGives("VantryManager:IsAuthenticated()", "false"));
    EXPECT_EQ(Stored("auth_service_name"), "<none>");
    EXPECT_EQ(Stored("user_id"), "<none>");
    // Logging out removes the account's keys but keeps the device's identifier, which does not
    // belong to the account.
    EXPECT_NE(Stored("device_guid"), "<none>");
    EXPECT_TRUE(ScriptGives("VantryManager:DisplayUpsell('x')", "false"));

    ASSERT_TRUE(m_lua->RunString("VtrUpgradeGame()"));
    ASSERT_EQ(g_opened.size(), 1u);
    // The last 12 characters are exactly the length of "/itunes/zov2", whose ending is the game
    // name passed to the manager in StartGame.
    EXPECT_EQ(g_opened[0].substr(g_opened[0].size() - 12), "/itunes/zov2");
}

TEST_F(VantryManagerTest, ProfilesArrivingWhileNotPendingOrGoogleBoundAreIgnored) {
    StartGame();
    m_server->Script("/user/login", Reply{200, LoginReply("login", "Rider1", "s1")});
    GoOnline();
    WaitFor("/device/set", 1);

    // The session closes between the profile request and its answer.
    m_facebook->Authenticate(true);
    Frame();  // opened: the profile is asked for
    EXPECT_TRUE(m_manager->IsFacebookSignInPending());
    m_facebook->SessionStateChanged.Fire(false);
    // The device report was already counted above, so this wait only turns frames until the client
    // is idle. That gives a wrongly sent bind the time to show up before the next check.
    WaitFor("/device/set", 1);
    EXPECT_TRUE(m_server->RequestsFor("/user/bind").empty());
    EXPECT_FALSE(m_profile->IsOnlineFacebookAuthed());

    // A Google account keeps its sign-in.
    m_facebook->Logout();
    StopGame();
    StartGame();
    // The keys are written through a running manager and take effect at the next start, when the
    // current user is read from storage. The reference must not be used after the StopGame below.
    VantryKeyValueStorage& storage = *m_manager->GetKeyValueStorage();
    storage.SetString("auth_service_name", "google");
    storage.SetString("auth_service_token", "g-token");
    StopGame();
    StartGame();
    ASSERT_EQ(Users()->GetCurrentUser()->m_authServiceName, "google");
    m_server->Script("/user/login",
                     Reply{200, LoginReply("login", "Rider1", "s2", ",\"google\":{\"id\":\"g1\"}")});
    GoOnline();
    // The first run's login is still counted, so the Google login is number two.
    WaitFor("/user/login", 2);
    ASSERT_TRUE(m_manager->IsGoogleProfileBound());
    m_facebook->Authenticate(true);
    WaitFor("/user/login", 2);
    // The request stays pending because the Google-bound account is not switched over: no bind is
    // sent and the account name remains "google".
    EXPECT_TRUE(m_manager->IsFacebookSignInPending());
    EXPECT_TRUE(m_server->RequestsFor("/user/bind").empty());
    EXPECT_EQ(Users()->GetCurrentUser()->m_authServiceName, "google");
}

TEST_F(VantryManagerTest, LoginReactionsOnTheMainMenu) {
    struct Case {
        const char* alias;
        const char* renamed;  // null: kept
    };
    // Only the exact, case-sensitive "Quenlo" leads to a new name, and the digits are kept:
    // Quenlo123 becomes Unicorn123. One letter fewer or a small q leaves the alias as it is.
    const Case cases[] = {{"Quenlo123", "Unicorn123"}, {"Quenl123", nullptr}, {"quenlo123", nullptr}};
    for (const Case& c : cases) {
        StopGame();
        m_hooks.calls.clear();
        m_hooks.window = "MainMenu";
        g_systemEvents.clear();
        // A new server starts its request counts at zero, so the waits and the check for no alias
        // request concern this case only. The game is stopped first because its client talks to
        // the old server, and StartGame then picks up the new address.
        m_server = std::make_unique<LoopbackHttpsServer>(*s_pki);
        StartGame();
        m_server->Script("/user/login", Reply{200, LoginReply("login", c.alias, "s1")});
        GoOnline();
        WaitFor("/device/set", 1);
        // The untranslated message id stays as written, with no name in it.
        std::vector<std::string> expected = {"leaderboards", "message:[ID_VANTRY_LOGIN_SUCCESS]"};
        if (c.renamed) {
            WaitFor("/user/alias", 1);
            // A rename is followed by submitting the best score for types 0, 1 and 2, in that
            // order; a kept alias submits nothing.
            for (const char* submit : {"submit:0", "submit:1", "submit:2"}) expected.push_back(submit);
            EXPECT_EQ(Users()->GetCurrentUser()->m_alias, c.renamed);
        } else {
            EXPECT_TRUE(m_server->RequestsFor("/user/alias").empty()) << c.alias;
        }
        EXPECT_EQ(m_hooks.calls, expected) << c.alias;
        EXPECT_EQ(g_systemEvents, std::vector<std::string>{"vantry_login"});
    }

    // A failed login offers nothing; an upgrade demand opens its popup.
    StopGame();
    m_hooks.calls.clear();
    g_systemEvents.clear();
    m_server = std::make_unique<LoopbackHttpsServer>(*s_pki);
    StartGame();
    // The HTTP status is a success, but the body has no "login" member, and that alone makes the
    // login fail.
    m_server->Script("/user/login", Reply{200, "{}"});
    GoOnline();
    WaitFor("/user/login", 1);
    EXPECT_TRUE(g_systemEvents.empty());
    EXPECT_EQ(m_hooks.calls, std::vector<std::string>{"leaderboards"});
    // Here too the status is 200, so the popup is triggered by the error code in the body.
    m_server->Script("/user/alias", Reply{200, "{\"error\":{\"code\":\"1150\"}}"});
    Users()->ChangeAlias("x");
    WaitFor("/user/alias", 1);
    EXPECT_EQ(m_hooks.calls.back(), "launch:UpgradeGame");
}

}  // namespace
