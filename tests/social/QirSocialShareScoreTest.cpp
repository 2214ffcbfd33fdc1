// Score shares from the results: the Twitter reward paid once between game
// starts, a Facebook post that signs in first, brags that do not count as
// shares, cancelled tweets and the offline case.
#include <gtest/gtest.h>

#include "GameProfileParts.h"
#include "GameProfile.h"
#include "NuvAnalyticsSink.h"
#include "QirEventsManager.h"
#include "QirFacebook.h"
#include "QirFacebookProvider.h"
#include "QirLinuxReachability.h"
#include "QirReachabilityObserver.h"
#include "QirSocialShareScore.h"
#include "QirTweetComposePage.h"
#include "QirTwitter.h"

namespace {

// Joins a real profile and event hub to a scripted Facebook provider and tweet page, so no account
// or network is needed. SetUp hands raw pointers from one object to the next, and the members held
// by value (hub, provider, page) outlive what TearDown deletes.
class ShareScoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the observer is created, so that the tests start reachable whatever the
        // machine's own network is.
        QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
        QirCreateReachabilityObserver(&hub);
        NuvAnalyticsSink::SetRecording(true);
        zovtest::RegisterGameProfileParts();
        profile = new GameProfile(&hub, nullptr);
        facebook = new QirFacebook("381946205718364", &provider, &hub);
        twitter = new QirTwitter(&page);
        share = new QirSocialShareScore(&hub, facebook, twitter);
        share->SetProfile(profile);
        hub.TwitterScoreShared.AddMethod(this, &ShareScoreTest::OnReward);
    }
    void TearDown() override {
        hub.TwitterScoreShared.RemoveMethod(this, &ShareScoreTest::OnReward);
        // Deleted before the Facebook and Twitter objects, because share was given pointers to
        // both.
        delete share;
        delete twitter;
        delete facebook;
        delete profile;
        NuvAnalyticsSink::SetRecording(false);
        QirReleaseReachabilityObserver();
        QirLinuxReachability::ClearMachineOverride();
    }
    void OnReward() { ++rewards; }
    // Nothing answers until it is pumped. Four rounds leave room for chained answers, such as a
    // sign-in followed by the feed dialog it makes possible.
    void Answer() {
        for (int i = 0; i < 4; ++i) {
            provider.Pump();
            page.Pump();
        }
    }
    // The values of the "virality/..." events logged so far, as "event=value".
    std::vector<std::string> ViralityEvents() {
        std::vector<std::string> out;
        // A record is found by a parameter value that begins with "virality" (rfind at position 0
        // is a prefix test), whatever its key. Its name is then joined to its "v" parameter,
        // giving for example "SHARE_SCORE=80".
        for (const NuvAnalyticsRecord& record : NuvAnalyticsSink::GetRecords())
            for (const auto& [key, value] : record.parameters)
                if (value.rfind("virality", 0) == 0) out.push_back(record.name + "=" + record.Get("v"));
        return out;
    }

    QirEventsManager hub{nullptr};
    GameProfile* profile = nullptr;
    QirFacebookProvider provider;
    QirFacebook* facebook = nullptr;
    QirTweetComposePage page;
    QirTwitter* twitter = nullptr;
    QirSocialShareScore* share = nullptr;
    int rewards = 0;
};

TEST_F(ShareScoreTest, TheTwitterRewardIsPaidOnceUntilTheNextGameStarts) {
    page.SetScriptedResult(QirTweetComposePage::DONE);
    // Balances are checked relative to this value, so the profile's starting coins do not matter.
    const int coins = profile->GetCurrency();
    share->TwitterShareScore(1500);
    EXPECT_TRUE(page.IsPresented());
    Answer();
    EXPECT_TRUE(share->GetTwitterAlreadyShared());
    EXPECT_EQ(profile->GetCurrency(), coins + 80);
    EXPECT_EQ(rewards, 1);
    // The second share in the same game still completes and is logged, but with value 0: coins and
    // reward signal stay put.
    share->TwitterShareScore(1600);
    Answer();
    EXPECT_EQ(profile->GetCurrency(), coins + 80);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(share->GetTwitterContext(), "NO_CONTEXT");

    hub.GameStarted.Fire();
    EXPECT_FALSE(share->GetTwitterAlreadyShared());
    // Two paid shares of 80 make the 160 expected below, while the 1600 share in between added
    // nothing.
    share->TwitterShareScore(1700);
    Answer();
    EXPECT_EQ(profile->GetCurrency(), coins + 160);
    EXPECT_EQ(rewards, 2);
    EXPECT_EQ(ViralityEvents(),
              (std::vector<std::string>{"SHARE_SCORE=80", "SHARE_SCORE=0", "SHARE_SCORE=80"}));

    // A cancelled tweet pays nothing and leaves the shared flag alone.
    hub.RankUp.Fire();
    // The 1700 share had set the flag, so reading false below shows both that RankUp cleared it
    // and that the cancelled tweet did not set it again.
    page.SetScriptedResult(QirTweetComposePage::CANCELLED);
    share->TwitterShareScore(1800);
    Answer();
    EXPECT_FALSE(share->GetTwitterAlreadyShared());
    EXPECT_EQ(profile->GetCurrency(), coins + 160);
}

TEST_F(ShareScoreTest, AScorePostSignsInFirstThenPostsTheFirstScore) {
    provider.GetScript().login = QirFacebookProvider::LOGIN_OPENS;
    provider.GetScript().userId = "100001";
    provider.GetScript().feedDialog = QirFacebookProvider::DIALOG_COMPLETED;
    ASSERT_FALSE(facebook->IsAuthenticated());
    share->FacebookShareScore(4200);
    EXPECT_EQ(share->GetFacebookContext(), "NO_CONTEXT");  // nothing posted before the sign-in
    // One call carries the whole chain: the login opens, then the pending score post completes its
    // dialog.
    Answer();
    EXPECT_TRUE(facebook->IsAuthenticated());
    EXPECT_TRUE(share->GetFacebookAlreadyShared());
    EXPECT_EQ(share->GetFacebookContext(), "NO_CONTEXT");

    // A brag is its own share: the score share's flag stays as it was.
    hub.GameRestarted.Fire();
    // The restart just fired cleared the flag left by the 4200 post. Without it, the last check
    // could not tell whether the brag had set the flag.
    share->FacebookBragScore(10, NuvString("friend"));
    Answer();
    EXPECT_TRUE(share->IsBragShared());
    EXPECT_FALSE(share->GetFacebookAlreadyShared());
}

TEST_F(ShareScoreTest, OfflineNothingIsShared) {
    QirLinuxReachability::OverrideMachineFlags(0);
    // The changed flags are noticed on a poll, so the assertion that follows would be too early
    // without this call.
    QirPollReachabilityObserver();
    ASSERT_FALSE(QirIsNetworkReachable());
    // The page would report success if it were shown, so zero rewards means the share stopped
    // before reaching it.
    page.SetScriptedResult(QirTweetComposePage::DONE);
    share->TwitterShareScore(100);
    share->FacebookShareRankUp();
    Answer();
    EXPECT_FALSE(page.IsPresented());
    EXPECT_FALSE(share->GetTwitterAlreadyShared());
    EXPECT_EQ(rewards, 0);
}

TEST(ShareScoreTexts, TheScreenshotTextsByChannel) {
    // Without tables the ids come back as they are; any other channel reads "".
    EXPECT_NE(QirSocialShareScore::GetScreenshotShareText(0), QirSocialShareScore::GetScreenshotShareText(1));
    EXPECT_TRUE(QirSocialShareScore::GetScreenshotShareText(2).empty());
}
}  // namespace
