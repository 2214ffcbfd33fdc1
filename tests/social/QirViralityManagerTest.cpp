// The contextual share prompt's gate and contexts: six finished games open
// it, the last qualifying event wins, a game start clears it, and a tweet
// from the prompt pays once per showing.
#include <gtest/gtest.h>

#include "GameProfileParts.h"
#include "GameProfile.h"
#include "QirEventsManager.h"
#include "QirFacebook.h"
#include "QirFacebookProvider.h"
#include "QirProfileStore.h"
#include "QirTweetComposePage.h"
#include "QirTwitter.h"
#include "QirViralityManager.h"

namespace {

// Fires game events on one hub, the way play would, and checks which share context the manager
// then holds, what its prompt shows and what a tweet pays into the profile. Each test starts with
// a new hub, profile and manager, so neither the count of finished games nor an armed reward
// carries over. Tweets go through a page with a scripted answer, which takes effect when the page
// is pumped. The fixture's manager has no profile store; the last test passes one to managers of
// its own.
class ViralityTest : public ::testing::Test {
protected:
    void SetUp() override {
        zovtest::RegisterGameProfileParts();
        profile = new GameProfile(&hub, nullptr);
        facebook = new QirFacebook("381946205718364", &provider, &hub);
        twitter = new QirTwitter(&page);
        virality = new QirViralityManager(&hub, facebook, twitter, nullptr, profile);
    }
    void TearDown() override {
        delete virality;
        delete twitter;
        delete facebook;
        delete profile;
    }
    void FinishGames(int n) {
        // One score event counts as one finished game, whatever the score.
        for (int i = 0; i < n; ++i) hub.RunScore.Fire(1000);
    }
    std::string Pending() {
        // A negative index means no context, so it is tested before it indexes kContexts.
        const int pending = virality->GetPending();
        return pending < 0 ? "none" : QirViralityManager::kContexts[pending].name;
    }

    QirEventsManager hub{nullptr};
    GameProfile* profile = nullptr;
    QirFacebookProvider provider;
    QirFacebook* facebook = nullptr;
    QirTweetComposePage page;
    QirTwitter* twitter = nullptr;
    QirViralityManager* virality = nullptr;
};

TEST_F(ViralityTest, SixFinishedGamesOpenTheGateAndTheLastEventWins) {
    // The cause of death comes first and outlasts the six games: it is what turns the later high
    // score into HIGHSCORE_STAR.
    hub.WishEndedOnStar.Fire();
    FinishGames(5);
    hub.NewHighScore.Fire(1, 5000);
    EXPECT_EQ(Pending(), "none") << "five games are not enough";
    FinishGames(1);
    // The gate is open now, so the first argument, 0, is what keeps this event from counting; the
    // same score with 1 does.
    hub.NewHighScore.Fire(0, 6000);
    EXPECT_EQ(Pending(), "none") << "a single wish never counts";
    hub.NewHighScore.Fire(1, 6000);
    EXPECT_EQ(Pending(), "HIGHSCORE_STAR");

    hub.Unlocked.Fire(NuvString("iceworld"));
    EXPECT_EQ(Pending(), "ICEWORLD");
    // Team 0 is rainbow and 1 inferno, so 0 to 1 is a change of team.
    hub.TeamChanged.Fire(0, 1);
    EXPECT_EQ(Pending(), "CHANGETOINFERNO");
    // Coming from 2, no team, the same event is a first choice and gets the select context.
    hub.TeamChanged.Fire(2, 0);
    EXPECT_EQ(Pending(), "TEAMSELECTRAINBOW");
    hub.ParticipationRewardCollected.Fire(1);
    EXPECT_EQ(Pending(), "TEAMINFERNOWON");
    EXPECT_EQ(virality->GetCurrentPopupImage(), "virality_image_inferno");
    hub.GameStarted.Fire();
    EXPECT_EQ(Pending(), "none");
    EXPECT_TRUE(virality->GetCurrentPopupText().empty());

    // A high score is read with the last death's cause.
    hub.WishEndedByGiantLaser.Fire();
    // This arms without six more games, so the game start cleared the context but not the count.
    hub.NewHighScore.Fire(2, 7000);
    EXPECT_EQ(Pending(), "HIGHSCORE_BEAM");
}

// The daily level's reward of a won day names the player's team.
TEST_F(ViralityTest, AClaimedWinArmsTheTeamsContextOnlyWhileOpen) {
    hub.ParticipationRewardCollected.Fire(0);
    EXPECT_EQ(Pending(), "none") << "the gate is still closed";
    FinishGames(6);
    hub.ParticipationRewardCollected.Fire(0);
    EXPECT_EQ(Pending(), "TEAMRAINBOWWON");
    EXPECT_EQ(virality->GetCurrentPopupImage(), "virality_image_rainbow");
    hub.ParticipationRewardCollected.Fire(2);
    EXPECT_EQ(Pending(), "TEAMRAINBOWWON") << "no team: nothing changes";
}

TEST_F(ViralityTest, AHighScoreWithoutARecordedDeathClearsThePrompt) {
    FinishGames(6);
    hub.Unlocked.Fire(NuvString("lavaworld"));
    EXPECT_EQ(Pending(), "LAVAWORLD");
    // The gate is open and 1 qualifies, but no death event was fired. The older context is
    // dropped, unlike after a reward for no team, which leaves it in place.
    hub.NewHighScore.Fire(1, 100);
    EXPECT_EQ(Pending(), "none");
}

TEST_F(ViralityTest, HidingThePromptRestartsTheCount) {
    FinishGames(7);
    hub.Unlocked.Fire(NuvString("iceworld"));
    virality->HidePopup();
    EXPECT_EQ(Pending(), "none");
    EXPECT_EQ(virality->GetPlayCounter(), 0);
    hub.Unlocked.Fire(NuvString("lavaworld"));
    EXPECT_EQ(Pending(), "none");
    // The debug switch opens the gate while the counter is still 0.
    EXPECT_TRUE(virality->ToggleDebugVirality());
    hub.Unlocked.Fire(NuvString("lavaworld"));
    EXPECT_EQ(Pending(), "LAVAWORLD");
}

TEST_F(ViralityTest, TwoTweetsFromOnePromptPayOnceAndACancelPaysNothing) {
    FinishGames(6);
    hub.Unlocked.Fire(NuvString("iceworld"));
    const int coins = profile->GetCurrency();
    page.SetScriptedResult(QirTweetComposePage::CANCELLED);
    virality->PostToTwitter();
    page.Pump();
    EXPECT_EQ(profile->GetCurrency(), coins);
    // A cancel leaves the reward armed, so the next finished tweet can still pay.
    EXPECT_TRUE(virality->IsRewardArmed());

    page.SetScriptedResult(QirTweetComposePage::DONE);
    virality->PostToTwitter();
    page.Pump();
    // This second finished tweet adds nothing: the total stays at 80 more, not 160.
    virality->PostToTwitter();
    page.Pump();
    EXPECT_EQ(profile->GetCurrency(), coins + 80);
    FinishGames(1);  // a finished game arms the reward again
    virality->PostToTwitter();
    page.Pump();
    EXPECT_EQ(profile->GetCurrency(), coins + 160);
}

TEST_F(ViralityTest, TheCounterIsKeptInTheProfileStore) {
    QirProfileStore store;
    QirViralityManager stored(&hub, facebook, twitter, &store, profile);
    stored.DeclareProfileValues();
    stored.OnGameEnded(0);
    stored.OnGameEnded(0);
    stored.SaveToProfile();
    EXPECT_EQ(store.GetInt("virality_counter"), 2);
    // With no hub and no games ended on it, the 2 can only have come from the store.
    QirViralityManager loaded(nullptr, facebook, twitter, &store, profile);
    loaded.LoadFromProfile();
    EXPECT_EQ(loaded.GetPlayCounter(), 2);
}
}  // namespace
