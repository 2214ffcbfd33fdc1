/*
 * Checks the social glue by scripting an outcome, starting a request and looking at what its
 * events report. A request goes in through a direct call or a Lua function and its answer waits in
 * the provider or the tweet page until Pump is called, so a result is checked after a Pump, while
 * dialog parameters can be read at once. The fixture's handlers append each answer to a vector,
 * which lets a test see both the values and how many arrived. The provider's script stays as it
 * was last set for the rest of a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NuvAnalyticsSink.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTypeRegistry.h"
#include "QirFacebook.h"
#include "QirFacebookPlatform.h"
#include "QirFacebookProvider.h"
#include "QirGooglePlay.h"
#include "QirSystemEvents.h"
#include "QirTweetComposePage.h"
#include "QirTwitter.h"

namespace {

// Kept at file level because the receiver is a plain function with no fixture to reach; SetUp
// empties it so that no test sees events of the one before.
std::vector<std::string> g_systemEvents;
void RecordSystemEvent(const NuvNamedValueList& event) {
    g_systemEvents.push_back(event.GetNamedValue("system_event")->GetAsString().c_str());
}

// The Facebook, Twitter and Google glue over their scripted stand-ins, driven
// from C++ and from the menu scripts' functions.
class SocialGlueTest : public ::testing::Test {
protected:
    // Builds from the bottom up: the Lua binding, then the type registry with its classes, then
    // the global functions, and only then the interpreter that scripts run in. The glue objects
    // come after that and get their handlers before any test makes a request, so no answer is
    // missed.
    void SetUp() override {
        g_systemEvents.clear();
        QirSystemEvents::SetReceiver(&RecordSystemEvent);
        NuvLuaBindingInitialise(0);
        m_registry = new NuvTypeRegistry(1);
        NuvLuaRegisterObjectConverter(m_registry);
        NuvLuaClassBinder::Begin<NuvObject>(m_registry, nullptr);
        QirGooglePlay::RegisterClass(m_registry);
        QirFacebook::RegisterLuaFunctions();
        QirTwitter::RegisterLuaFunctions();
        m_lua = new NuvLuaInterpreter(0);
        // The provider and the tweet page are passed by address. They are members of the fixture,
        // so they outlive the glue objects, which TearDown deletes.
        m_facebook = new QirFacebook("381946205718364", &m_provider, nullptr);
        m_twitter = new QirTwitter(&m_page);
        m_facebook->SessionStateChanged.AddMethod(this, &SocialGlueTest::OnSession);
        m_facebook->MeReceived.AddMethod(this, &SocialGlueTest::OnMe);
        m_facebook->MeFailed.AddMethod(this, &SocialGlueTest::OnMeFailed);
        m_facebook->FriendListReceived.AddMethod(this, &SocialGlueTest::OnFriends);
        m_facebook->AppRequestCompleted.AddMethod(this, &SocialGlueTest::OnRequest);
        m_facebook->PostCompleted.AddMethod(this, &SocialGlueTest::OnPost);
        m_twitter->TweetSent.AddMethod(this, &SocialGlueTest::OnTweetSent);
        m_twitter->TweetCancelled.AddMethod(this, &SocialGlueTest::OnTweetCancelled);
    }
    // Takes things down in the reverse order of SetUp. Either glue pointer may be null by now, as
    // one test deletes the Facebook glue itself.
    void TearDown() override {
        delete m_twitter;
        delete m_facebook;
        delete m_lua;
        delete m_registry;
        NuvLuaBindingShutdown();
        QirSystemEvents::SetReceiver(nullptr);
    }
    // A failed assertion leaves only this helper, not the test that called it; the script's text
    // is added to the message to show which call failed.
    void Run(const char* script) { ASSERT_TRUE(m_lua->RunString(script)) << script; }
    // The value is read back through Lua's own assert: the script run succeeds only if the
    // expression was true. The type is checked first because Lua takes any value but nil and false
    // as true, so a function returning 0 would otherwise pass for true.
    bool ScriptBool(const char* expression) {
        const std::string script = std::string("result = ") + expression;
        EXPECT_TRUE(m_lua->RunString(script.c_str()));
        EXPECT_TRUE(m_lua->RunString("assert(type(result) == 'boolean')"));
        return m_lua->RunString("assert(result)");
    }

    void OnSession(bool open) { m_sessions.push_back(open); }
    void OnMe(const NuvString& id, const NuvString& token) {
        m_me.push_back(std::string(id.c_str()) + "/" + token.c_str());
    }
    // Failures share the list with successes, so the last entry tells how the latest me request
    // ended.
    void OnMeFailed() { m_me.push_back("failed"); }
    // Entries are added in the order received, each as id:name, for example "7:Ann".
    void OnFriends(const QirFacebook::FriendList& friends) {
        for (const auto& entry : friends)
            m_friends.push_back(std::string(entry.first.c_str()) + ":" + entry.second.c_str());
    }
    void OnRequest(int success) { m_requests.push_back(success); }
    void OnPost(int success) { m_posts.push_back(success); }
    void OnTweetSent() { m_tweets.push_back("sent"); }
    void OnTweetCancelled() { m_tweets.push_back("cancelled"); }

    NuvTypeRegistry* m_registry = nullptr;
    NuvLuaInterpreter* m_lua = nullptr;
    QirFacebookProvider m_provider;
    QirTweetComposePage m_page;
    QirFacebook* m_facebook = nullptr;
    QirTwitter* m_twitter = nullptr;
    std::vector<bool> m_sessions;
    std::vector<std::string> m_me, m_friends, m_tweets;
    std::vector<int> m_requests, m_posts;
};

TEST_F(SocialGlueTest, SessionsOpenFailAndReopen) {
    // Silent opening without a cached token fails quietly; an interactive
    // failure reports false and leaves a fresh session for the next try.
    m_facebook->Authenticate(false);
    m_provider.Pump();
    EXPECT_TRUE(m_sessions.empty());
    m_facebook->Authenticate(true);
    m_provider.Pump();
    // One entry after two attempts: the silent one added nothing, the interactive one added false.
    EXPECT_EQ(m_sessions, std::vector<bool>{false});
    EXPECT_EQ(m_provider.GetActiveSession()->GetState(), QirFacebookProvider::CREATED);
    EXPECT_EQ(m_provider.GetActiveSession()->GetPermissions(), QirFacebookPlatform::ReadPermissions());

    m_provider.GetScript().login = QirFacebookProvider::LOGIN_OPENS;
    m_provider.GetScript().userId = "100001";
    Run("FBAuthenticate()");
    m_provider.Pump();
    EXPECT_EQ(m_sessions, (std::vector<bool>{false, true}));
    // Exactly one event has been recorded by now, although three sign-ins were tried.
    EXPECT_EQ(g_systemEvents, std::vector<std::string>{"facebook_state"});
    EXPECT_TRUE(ScriptBool("FBIsAuthenticated()"));
    m_facebook->RequestMe();
    m_provider.Pump();
    EXPECT_EQ(m_me, std::vector<std::string>{"100001/stand-in-access-token"});

    // After logout the closed session is only replaced; the next call opens it.
    Run("FBLogout()");
    EXPECT_FALSE(m_facebook->IsAuthenticated());
    // The count is taken before the call to show that this first Authenticate after logout opens
    // nothing: neither the count nor the two recorded sessions change.
    const int opens = m_provider.GetOpenCount();
    m_facebook->Authenticate(true);
    m_provider.Pump();
    EXPECT_EQ(m_provider.GetOpenCount(), opens);
    EXPECT_EQ(m_sessions.size(), 2u);
    // The replacement session carries no permissions, unlike the one left by the failed sign-in
    // above, which had the read permissions.
    EXPECT_TRUE(m_provider.GetActiveSession()->GetPermissions().empty());
    m_facebook->Authenticate(true);
    m_provider.Pump();
    EXPECT_EQ(m_sessions.back(), true);

    // Without "user_friends" the session is open but not authenticated; the
    // me request fails once the session is gone.
    m_provider.GetScript().grantFriends = false;
    m_facebook->Logout();
    m_facebook->Authenticate(true);
    // Called twice on purpose: the first call replaces the session closed by Logout, the second
    // opens the new one.
    m_facebook->Authenticate(true);
    m_provider.Pump();
    EXPECT_TRUE(m_provider.GetActiveSession()->IsOpen());
    EXPECT_FALSE(m_facebook->IsAuthenticated());
    m_facebook->Logout();
    m_facebook->RequestMe();
    m_provider.Pump();
    EXPECT_EQ(m_me.back(), "failed");

    // Answers still queued when the glue goes are never delivered.
    m_facebook->RequestMe();
    delete m_facebook;
    // Has to be null, since TearDown deletes the pointer again and deleting null does nothing.
    m_facebook = nullptr;
    m_provider.Pump();
    EXPECT_EQ(m_me.back(), "failed");
}

TEST_F(SocialGlueTest, FriendListKeepsTheOrderAndErrorsAreSilent) {
    m_provider.GetScript().login = QirFacebookProvider::LOGIN_OPENS;
    // The ids are out of numeric order, so a list sorted by id would put "3:Bo" first and fail the
    // check.
    m_provider.GetScript().friends = {{"7", "Ann"}, {"3", "Bo"}};
    m_facebook->Authenticate(true);
    // Asked for before the sign-in's answer has been pumped; the single Pump below delivers both.
    Run("FBRequestFriendList()");
    m_provider.Pump();
    EXPECT_EQ(m_friends, (std::vector<std::string>{"7:Ann", "3:Bo"}));
    m_provider.GetScript().friendsFail = true;
    m_facebook->RequestFriendList();
    m_provider.Pump();
    // The failed request leaves just the two friends of the first one.
    EXPECT_EQ(m_friends.size(), 2u);
}

TEST_F(SocialGlueTest, RequestsDialogParametersAndOutcome) {
    typedef QirFacebookProvider::Parameters P;
    NuvAnalyticsSink::SetRecording(true);
    Run("FBSendPlayAppRequest('', 'Title', 'Come and play')");
    // An empty recipient leaves the "to" entry out altogether, rather than sending it blank.
    EXPECT_EQ(m_provider.GetLastDialogParameters(), (P{{"message", "Come and play"}, {"title", "Title"}}));
    Run("FBSendPlayAppRequest('42', 'T', 'M')");
    EXPECT_EQ(m_provider.GetLastDialogParameters(), (P{{"to", "42"}, {"message", "M"}, {"title", "T"}}));
    // A second platform object over the same glue and provider, used to reach the overload that
    // takes a list of ids; these are joined with commas into "suggestions".
    QirFacebookPlatform platform(m_facebook, "381946205718364", &m_provider, nullptr);
    platform.SendAppRequests("T", "M", {"1", "2", "3"});
    EXPECT_EQ(m_provider.GetLastDialogParameters(),
              (P{{"suggestions", "1,2,3"}, {"message", "M"}, {"title", "T"}}));
    // Only the requests to any friend count as an invitation of friends.
    EXPECT_TRUE(NuvAnalyticsSink::GetRecords().empty());
    Run("FBSendPlayAppRequests('T', 'M')");
    EXPECT_EQ(m_provider.GetLastDialogParameters(), (P{{"message", "M"}, {"title", "T"}}));
    ASSERT_EQ(NuvAnalyticsSink::GetRecords().size(), 1u);
    // Copied by value, so the checks below do not depend on what the sink keeps once recording is
    // switched off.
    const NuvAnalyticsRecord invited = NuvAnalyticsSink::GetRecords()[0];
    NuvAnalyticsSink::SetRecording(false);
    EXPECT_EQ(invited.name, "Viral");
    EXPECT_EQ(invited.Get("data"), R"({"Channel":"Facebook","Type":"Add Friends"})");
    EXPECT_FALSE(invited.Has("st1"));
    // One Pump answers all four requests made above: two single ones, the one with suggestions and
    // the one to any friend.
    m_provider.Pump();
    // Sent, as the stand-in's dialog sends unless told otherwise.
    EXPECT_EQ(m_requests, (std::vector<int>{1, 1, 1, 1}));

    struct Case {
        QirFacebookProvider::DialogOutcome outcome;
        int reported;
    };
    // A listener cannot tell a dialog that was not completed from one that failed: both are
    // reported as 0.
    for (Case c :
         {Case{QirFacebookProvider::DIALOG_NOT_COMPLETED, 0}, Case{QirFacebookProvider::DIALOG_ERROR, 0},
          Case{QirFacebookProvider::DIALOG_COMPLETED, 1}}) {
        m_provider.GetScript().requestsDialog = c.outcome;
        m_facebook->SendAppRequests("T", "M");
        m_provider.Pump();
        EXPECT_EQ(m_requests.back(), c.reported);
    }
}

TEST_F(SocialGlueTest, ShareAndFeedDialogOutcomes) {
    struct Case {
        bool native;
        QirFacebookProvider::DialogOutcome outcome;
        const char* gesture;
        int reported;
    };
    // The gesture is set only for the native dialog's rows, where it goes with the outcome; the
    // feed dialog's rows leave it empty and are judged by the outcome alone.
    const Case cases[] = {
        {true, QirFacebookProvider::DIALOG_COMPLETED, "post", 1},
        {true, QirFacebookProvider::DIALOG_COMPLETED, "", 1},  // no gesture counts as posted
        {true, QirFacebookProvider::DIALOG_NOT_COMPLETED, "post", 0},
        {true, QirFacebookProvider::DIALOG_ERROR, "post", 0},
        {false, QirFacebookProvider::DIALOG_COMPLETED, "", 1},
        {false, QirFacebookProvider::DIALOG_NOT_COMPLETED, "", 0},
        {false, QirFacebookProvider::DIALOG_ERROR, "", 0},
    };
    for (const Case& c : cases) {
        m_provider.GetScript().nativeShare = c.native;
        m_provider.GetScript().shareDialog = c.outcome;
        // Both dialogs get the same outcome, so the result does not reveal which one was used; the
        // dialog kind checked below does.
        m_provider.GetScript().feedDialog = c.outcome;
        m_provider.GetScript().completionGesture = c.gesture;
        Run("FBPostToFeed('https://example.org/z', 'https://example.org/p.png', 'Name', 'Cap', 'Desc')");
        m_provider.Pump();
        // Must stop the test here, as back() on an empty vector is undefined.
        ASSERT_FALSE(m_posts.empty());
        EXPECT_EQ(m_posts.back(), c.reported) << c.native << " " << int(c.outcome) << " " << c.gesture;
        EXPECT_EQ(m_provider.GetLastDialogKind(), c.native ? "share" : "feed");
    }
    // The table ends with feed rows, so these are the feed dialog's parameters; a new last row
    // with the native dialog would change what is checked here.
    EXPECT_EQ(m_provider.GetLastDialogParameters().front().first, "name");
}

TEST_F(SocialGlueTest, TweetsAndGooglePlayFromScripts) {
    // The result is set before the tweet is posted and handed out by Pump, so each tweet needs its
    // own Pump for its event to arrive.
    m_page.SetScriptedResult(QirTweetComposePage::CANCELLED);
    Run("TWPostToFeed('I scored 1200', 'https://example.org/z')");
    EXPECT_EQ(m_page.GetInitialText(), "I scored 1200 https://example.org/z");
    m_page.Pump();
    m_page.SetScriptedResult(QirTweetComposePage::DONE);
    Run("TWPostToFeed('', 'https://example.org/z')");
    // The text and the link are joined by a space even when the text is empty, which leaves the
    // space in front.
    EXPECT_EQ(m_page.GetInitialText(), " https://example.org/z");
    m_page.Pump();
    EXPECT_EQ(m_tweets, (std::vector<std::string>{"cancelled", "sent"}));
    EXPECT_FALSE(m_page.IsPresented());
    EXPECT_TRUE(ScriptBool("TWIsTwitterAccountAvailable()"));

    QirGooglePlay google;
    void* object = &google;
    // Gives scripts this one instance under the name GooglePlay; its class was registered in
    // SetUp.
    m_lua->SetGlobal("GooglePlay", "QirGooglePlay", &object);
    // Calling Connect and SubmitScore must not raise a script error, even though the object still
    // reports that it is not connected; an error or a failed Lua assert would make Run fail.
    Run("GooglePlay:Connect(true)\nGooglePlay:SubmitScore('board', 5)\nassert(GooglePlay:IsConnected() == "
        "false)");
}

}  // namespace
