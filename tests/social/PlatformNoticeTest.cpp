// Every stand-in of a platform sheet says what came of its action through the
// platform notice: likes and follows (the coins, a page that did not open),
// the tweet sheet, the Facebook sign-in and dialogs, and the share sheet,
// which completes only a picture it saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameProfile.h"
#include "NuvMainRunLoop.h"
#include "NuvTranslationManager.h"
#include "NuvURLOpener.h"
#include "QirActivitySheet.h"
#include "QirFacebook.h"
#include "QirFacebookProvider.h"
#include "QirLocaliseCurrency.h"
#include "QirPlatformNotice.h"
#include "QirTweetComposePage.h"
#include "SocialScriptFunctions.h"
#include "TranslatedFormat.h"

namespace {

// Goes by key rather than by literal wording, so the expectations below hold in whatever language
// the translations are loaded. The text is copied into a std::string because the NuvString behind
// c_str() ends with this function.
std::string Tr(const char* key) {
    NuvString text;
    NuvTranslationManager::Translate(text, nullptr, key);
    return text.c_str();
}

// What Browser answers when the game asks to open a page. Browser is a plain function and cannot
// capture a test's state, so the flag lives here; SetUp puts it back to false, and a test that
// needs a page to open sets it before the action.
bool g_pagesOpen = false;
bool Browser(const NuvString&, bool) {
    return g_pagesOpen;
}

// Lends each test its own profile and browser through process-wide setters, and starts and ends
// with the shared notice dropped, so that one test's notice, coins or opened pages do not reach
// the next.
class PlatformNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        QirPlatformNotice::Get().Drop();
        SetSocialRewardProfile(&m_profile);
        SetURLHandler(&Browser);
        g_pagesOpen = false;
        // An empty text would read as no notice at all.
        ASSERT_FALSE(Tr("[ID_FACEBOOK_NOT_SENT]").empty());
    }
    void TearDown() override {
        SetURLHandler(nullptr);
        ClearOpenedURLs();
        // The setter was given the address of m_profile, which dies with the fixture, so the
        // pointer has to be taken back here.
        SetSocialRewardProfile(nullptr);
        QirPlatformNotice::Get().Drop();
    }
    // The notice shown on the next turn ("" when none): text, then " / "
    // and the second line when there is one.
    std::string Shown() {
        // The count is read before the loop turns, because it is that turn which shows a waiting
        // notice. Comparing counts rather than texts tells a fresh notice from an old one with the
        // same words, as when two posts in a row both say they were posted.
        const int before = QirPlatformNotice::Get().GetShownCount();
        NuvMainRunLoop::RunOnce();
        const QirPlatformNotice& notice = QirPlatformNotice::Get();
        if (notice.GetShownCount() == before) return "";
        std::string out = notice.GetShownText().c_str();
        if (!notice.GetShownDetail().empty()) out += std::string(" / ") + notice.GetShownDetail().c_str();
        return out;
    }
    GameProfile m_profile{nullptr, nullptr};
};

TEST_F(PlatformNoticeTest, LikesAndFollowsSayTheCoinsAndAPageThatDidNotOpen) {
    // Built from the same translated pattern and currency formatting as a player's text, so the 80
    // coins are compared in their localised form.
    const std::string reward =
        FormatTranslatedText(NuvString(Tr("[ID_FOLLOW_REWARD]").c_str()), {QirLocaliseCurrency(80)}).c_str();
    const std::string notOpened = Tr("[ID_PAGE_NOT_OPENED]");
    struct Case {
        void (*action)();
        bool pageOpens;
        std::string said;
    };
    // The order matters, as all the cases share one profile: the second follow of a page finds its
    // reward already paid and expects no coins in the text.
    const Case cases[] = {
        {&FBLike, false, notOpened},                        // no coins for a like
        {&FBLike, true, ""},                                // the browser is the answer
        {&TWFollowHux, false, reward + " / " + notOpened},  // paid even so, and said
        {&TWFollowHux, false, notOpened},                   // paid once
        {&TWFollowQuenlo, true, reward},
        {&TWFollowQuenlo, true, ""},
    };
    int i = 0;
    for (const Case& c : cases) {
        g_pagesOpen = c.pageOpens;
        c.action();
        EXPECT_EQ(Shown(), c.said) << "case " << i++;
    }
    // One reward of 80 for each of the two followed pages makes 160; the likes and the repeated
    // follows add nothing.
    EXPECT_EQ(m_profile.GetCurrency(), 160);
}

TEST_F(PlatformNoticeTest, TheTweetSheetSaysWhetherTheTweetWentOut) {
    QirTweetComposePage page;
    for (auto result : {QirTweetComposePage::CANCELLED, QirTweetComposePage::DONE}) {
        page.SetScriptedResult(result);
        // Starts at a value that is neither result, so a callback that never ran fails the check
        // instead of passing for one of them.
        int delivered = -1;
        page.Present(NuvString("I scored 10"), [&](QirTweetComposePage::Result r) { delivered = r; });
        // This turns the main loop once with the sheet still open; the answer comes only with Pump
        // below.
        EXPECT_EQ(Shown(), "");  // nothing before the sheet answers
        page.Pump();
        EXPECT_EQ(delivered, int(result));
        EXPECT_EQ(Shown(),
                  Tr(result == QirTweetComposePage::DONE ? "[ID_TWEET_SENT]" : "[ID_TWEET_NO_ACCOUNT]"));
    }
}

// Left as the game leaves them, the stand-ins send: the tweet goes out, and
// a signed-in player's invite and post are sent, each answered as sent.
TEST_F(PlatformNoticeTest, UntoldTheStandInsSendWhatThePlayerSends) {
    // No scripted result is set here, so what is tested is the answer a new page gives by itself.
    QirTweetComposePage page;
    int tweeted = -1;
    page.Present(NuvString("I scored 10"), [&](QirTweetComposePage::Result r) { tweeted = r; });
    page.Pump();
    EXPECT_EQ(tweeted, int(QirTweetComposePage::DONE));
    EXPECT_EQ(Shown(), Tr("[ID_TWEET_SENT]"));

    // Declared before the QirFacebook that keeps its address, so that it is destroyed after it.
    QirFacebookProvider provider;
    QirFacebook facebook("381946205718364", &provider, nullptr);
    provider.GetScript().login = QirFacebookProvider::LOGIN_OPENS;
    provider.GetScript().userId = "100001";
    // Signing in may take a second round of request and answer. The bound of two keeps a failing
    // sign-in from looping forever, and the assertion after it stops the test there.
    for (int i = 0; i < 2 && !facebook.IsAuthenticated(); ++i) {
        facebook.Authenticate(true);
        provider.Pump();
    }
    ASSERT_TRUE(facebook.IsAuthenticated());
    // Both events write to one list, so the final comparison checks their order and that each came
    // exactly once, besides the values.
    struct Answers {
        void OnInvite(int sent) { said.push_back("invite " + std::to_string(sent)); }
        void OnPost(int posted) { said.push_back("post " + std::to_string(posted)); }
        std::vector<std::string> said;
    } answers;
    facebook.AppRequestCompleted.AddMethod(&answers, &Answers::OnInvite);
    facebook.PostCompleted.AddMethod(&answers, &Answers::OnPost);
    // Posts once with native sharing off and once with it on; the player is told the same either
    // way.
    for (bool native : {false, true}) {
        provider.GetScript().nativeShare = native;
        facebook.PostToFeed(NuvString("https://example.org"), NuvString(), NuvString("Zovrun 2"), NuvString(),
                            NuvString("I scored 10"));
        provider.Pump();
        EXPECT_EQ(Shown(), Tr("[ID_FACEBOOK_POSTED]"));
    }
    facebook.SendAppRequest(NuvString(), NuvString("Zovrun 2"), NuvString("Fly with me"));
    provider.Pump();
    EXPECT_EQ(Shown(), Tr("[ID_FACEBOOK_REQUEST_SENT]"));
    EXPECT_EQ(answers.said, (std::vector<std::string>{"post 1", "post 1", "invite 1"}));
    // The handlers are bound to the address of answers, which is destroyed before facebook, so
    // they are removed while it still exists.
    facebook.AppRequestCompleted.RemoveMethod(&answers, &Answers::OnInvite);
    facebook.PostCompleted.RemoveMethod(&answers, &Answers::OnPost);
}

TEST_F(PlatformNoticeTest, FacebookSaysHowTheSignInAndEachDialogEnded) {
    QirFacebookProvider provider;
    QirFacebook facebook("381946205718364", &provider, nullptr);
    // A reference into the provider, so each change made through it below applies to the requests
    // that follow.
    QirFacebookProvider::Script& script = provider.GetScript();

    // Connect: a failed sign-in is said, a silent one says nothing.
    facebook.Authenticate(false);
    provider.Pump();
    EXPECT_EQ(Shown(), "");
    // The same failing sign-in as above, but asked for with true: now the failure is told to the
    // player.
    facebook.Authenticate(true);
    provider.Pump();
    EXPECT_EQ(Shown(), Tr("[ID_FACEBOOK_SIGNIN_FAILED]"));
    script.login = QirFacebookProvider::LOGIN_OPENS;
    script.userId = "100001";
    for (int i = 0; i < 2 && !facebook.IsAuthenticated(); ++i) {
        facebook.Authenticate(true);
        provider.Pump();
    }
    ASSERT_TRUE(facebook.IsAuthenticated());
    EXPECT_EQ(Shown(), Tr("[ID_FACEBOOK_SIGNED_IN]"));

    // Posts and invitations: nothing goes out unless the dialog completes.
    struct Case {
        bool nativeShare;
        QirFacebookProvider::DialogOutcome outcome;
        bool invite;
        const char* said;
    };
    // A dialog left uncompleted and one that ended in an error read the same to the player:
    // nothing was sent.
    const Case cases[] = {
        {false, QirFacebookProvider::DIALOG_NOT_COMPLETED, false, "[ID_FACEBOOK_NOT_SENT]"},
        {false, QirFacebookProvider::DIALOG_ERROR, false, "[ID_FACEBOOK_NOT_SENT]"},
        {false, QirFacebookProvider::DIALOG_COMPLETED, false, "[ID_FACEBOOK_POSTED]"},
        {true, QirFacebookProvider::DIALOG_NOT_COMPLETED, false, "[ID_FACEBOOK_NOT_SENT]"},
        {true, QirFacebookProvider::DIALOG_COMPLETED, false, "[ID_FACEBOOK_POSTED]"},
        {false, QirFacebookProvider::DIALOG_NOT_COMPLETED, true, "[ID_FACEBOOK_NOT_SENT]"},
        {false, QirFacebookProvider::DIALOG_COMPLETED, true, "[ID_FACEBOOK_REQUEST_SENT]"},
    };
    for (const Case& c : cases) {
        script.nativeShare = c.nativeShare;
        // All three dialogs get the same outcome, so the case holds whichever of them the request
        // goes through.
        script.feedDialog = script.shareDialog = script.requestsDialog = c.outcome;
        if (c.invite)
            facebook.SendAppRequest(NuvString(), NuvString("Zovrun 2"), NuvString("Fly with me"));
        else
            facebook.PostToFeed(NuvString("https://example.org"), NuvString(), NuvString("Zovrun 2"),
                                NuvString(), NuvString("I scored 10"));
        provider.Pump();
        EXPECT_EQ(Shown(), Tr(c.said)) << c.said << " " << c.nativeShare << " " << c.invite;
    }
}

TEST_F(PlatformNoticeTest, TheShareSheetCompletesOnlyAPictureItSaved) {
    QirActivitySheet sheet(nullptr);
    struct Case {
        const char* activity;
        bool picture;
        bool completed;
        std::string said;  // the start of what is said
    };
    // The expected text is the general "unavailable" pattern with the translated name of mail
    // filled in.
    const std::string mail = FormatTranslatedText(NuvString(Tr("[ID_SHARE_SHEET_UNAVAILABLE]").c_str()),
                                                  {NuvString(Tr("[ID_SHARE_SHEET_MAIL]").c_str())})
                                 .c_str();
    // Mail is refused although there is a picture, and saving fails for want of one, so neither
    // counts as completed.
    const Case cases[] = {
        {QirActivitySheet::kMail, true, false, mail},
        {QirActivitySheet::kSaveToCameraRoll, false, false, Tr("[ID_SHARE_SHEET_NOT_SAVED]")},
        {"", true, false, ""},  // cancelled: nothing to say
    };
    for (const Case& c : cases) {
        QirActivitySheet::Items items;
        if (c.picture) {
            auto image = std::make_shared<QirActivitySheet::Image>();
            // One pixel, hence exactly four bytes of RGBA.
            image->width = image->height = 1;
            image->rgba = {1, 2, 3, 4};
            items.image = image;
        }
        // All the cases expect false, which is 0, so starting at -1 shows up a callback that was
        // never called.
        int completed = -1;
        sheet.Present(items, {}, [&](const NuvString&, bool done) { completed = done; });
        sheet.Choose(NuvString(c.activity));
        EXPECT_EQ(completed, int(c.completed)) << c.activity;
        EXPECT_EQ(Shown(), c.said) << c.activity;
    }
}

}  // namespace
