// What a handler buys, grants or changes is bought only while it is offered,
// played through the real start-up and the shipped windows and scripts:
// each handler is called as a press that outlived its window would call it
// (or a script, or a key), in a moment where its offer is gone, and again in
// its live moment. A stale call spends no gem or coin and changes nothing
// (no continue, retry, restart, quit, pause menu, settings, count-down, new
// game, next wish, game's end, world, part or team); it is logged once. A
// live one still acts. Each case plays its own game to its moment, so one
// fault fails one case.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "GoalsSequence.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirWindowSystem.h"
#include "ResultsWishScreen.h"
#include "UnicornComponent.h"
#include "UnlockManager.h"
#include "WholeAppHarness.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

// What a call may change, read before and after it.
struct Snapshot {
    int gems = 0, coins = 0, continues = 0, wishes = 0, team = 0, worlds = 0, parts = 0;
    int states = 0, countdowns = 0, ends = 0, refused = 0;
};

int CountContaining(const zovtest::LogCapture& log, const char* part) {
    int n = 0;
    for (const std::string& text : log.texts) n += text.find(part) != std::string::npos ? 1 : 0;
    return n;
}

bool Unlocked(const char* id) {
    GameProfile* profile = WholeApp::Profile();
    UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    return unlocks && unlocks->IsUnlocked(NuvString(id));
}

Snapshot Take(const zovtest::LogCapture& log) {
    Snapshot s;
    GameProfile* profile = WholeApp::Profile();
    MainFlowNode* game = WholeApp::Game();
    if (profile) {
        s.gems = profile->GetPremiumCurrency();
        s.coins = profile->GetCurrency();
        s.team = profile->GetTeam();
    }
    if (game) {
        s.continues = game->GetTotalContinues();
        s.wishes = game->GetActiveWish();
    }
    s.worlds = Unlocked("iceworld") + Unlocked("lavaworld");
    s.parts = Unlocked("purchased_body_metal");
    s.states = CountContaining(log, "Main flow: state ");
    s.countdowns = CountContaining(log, "Main flow: run resumed, count-down");
    s.ends = CountContaining(log, "Main flow: game over");
    s.refused = CountContaining(log, " refused, ");
    return s;
}

std::string Signed(int n) {
    return (n >= 0 ? "+" : "") + std::to_string(n);
}

// The change since before, and the window in front afterwards.
std::string Change(const Snapshot& before, const Snapshot& after) {
    return "gems " + Signed(after.gems - before.gems) + ", coins " + Signed(after.coins - before.coins) +
           ", continues " + Signed(after.continues - before.continues) + ", wishes " +
           Signed(after.wishes - before.wishes) + ", team " + Signed(after.team - before.team) + ", worlds " +
           Signed(after.worlds - before.worlds) + ", parts " + Signed(after.parts - before.parts) +
           ", states " + Signed(after.states - before.states) + ", count-downs " +
           Signed(after.countdowns - before.countdowns) + ", ends " + Signed(after.ends - before.ends) +
           ", refused " + Signed(after.refused - before.refused) + "; window " +
           WholeApp::NameOf(WholeApp::Current()) + ", foreground " +
           WholeApp::NameOf(WholeApp::Foreground()) + ", notice " + WholeApp::NameOf(WholeApp::Notice()) +
           ", popup " + WholeApp::NameOf(WholeApp::TopPopup());
}

// Where the call is made. Each moment is reached from the one before it in
// this order (the popups and the world's popup straight from the menu).
enum class Moment {
    Menu,
    TeamPopup,        // the team change's popup over the menu
    WorldPopup,       // the ice world's buy popup over the menu
    Play,             // the first wish
    Paused,           // under the pause menu
    CountingDown,     // the resume's count-down
    Offer,            // the continue offer after the first wish's death
    ResultsCounting,  // the first wish's results, their count running
    ResultsStopped,   // and stopped (NEXT's first step)
    ThirdResults,     // the third wish's results, their count stopped
    Goals,            // the goals screen after the game
    RankUp,           // the rank-up popup over the goals screen
};

bool AtLeast(Moment moment, Moment than) {
    return int(moment) >= int(than);
}

// What is set before the call (and before the snapshot); RetrySettled waits
// for the first wish's RETRY to stop animating.
enum class Before { Nothing, NoGems, IceOwned, RetrySettled };

NuvUINode* RetryButton() {
    return WholeApp::FindNode(QirWindowSystem::FindWindow("RootMenuWindow/ResultsWish"), "btn_retry");
}

// The first wish's RETRY as drawn: shown or not, pressable or not, at full
// colour or faded as the game's spent offers are.
std::string RetryLook() {
    NuvUINode* button = RetryButton();
    if (!button) return "retry -";
    return std::string("retry ") + (button->IsVisible() ? "shown" : "hidden") +
           (button->IsTouchable() ? " touchable" : " untouchable") +
           (button->GetAlpha() < 0.75f ? " faded" : " full");
}

struct OfferCase {
    const char* name;
    Moment moment;
    const char* lua;
    Before before;
    // Each must be in the recorded line.
    std::vector<std::string> expected;
};

// The change of a call that is refused: nothing but one refusal.
const std::string kNothing =
    "gems +0, coins +0, continues +0, wishes +0, team +0, worlds +0, parts +0, states +0, count-downs +0, "
    "ends +0, refused +1";

const char* const kTeamChange =
    "local b = "
    "UIGetNode('RootForegroundMenuWindow/PopupChangeTeams'):GetFirstChildWithTag('ChangeTeamsButton')\n"
    "UINodeSetProperty(b, 'team', '1') UINodeSetProperty(b, 'cost', '100')\n"
    "ZovChangeTeamsConfirm(b, nil)";
const char* const kGoalSkip =
    "ZovGoalSkip(UIGetNode('RootMenuWindow/ResultsGoals/Goal0/incomplete/skip/skip_button'), nil)";
// The first unlock's buy button of the rank-up popup, its part named as the
// popup names the parts it sells.
const char* const kRankUpBuy =
    "local popup = UIGetNode('RootForegroundMenuWindow/PopupRankUp')\n"
    "local buttons = popup:GetFirstChildWithTag('unlock_1'):GetFirstChildWithTag('Buttons')\n"
    "UINodeSetProperty(buttons, 'product_id', 'body_metal')\n"
    "ZovRankUpBuy(buttons:GetFirstChildWithTag('BuyButton'):GetFirstChildWithTag('Button'), nil)";

class StaleOffers : public ::testing::TestWithParam<OfferCase> {};

TEST_P(StaleOffers, ActsOnlyInItsMoment) {
    const OfferCase& c = GetParam();
    zovtest::LogCapture log;
    WholeApp app;
    Snapshot before;
    int waited = 0, taps = 0;
    // The boosts screen is gone through; from the results on, a continue
    // offer is declined.
    bool decline = false;
    auto playOn = [&] {
        if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) &&
            ++waited % 30 == 1)
            app.Tap(WholeApp::Current(), "btn_go");
        if (decline && WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground() &&
            ++waited % 30 == 1)
            WholeApp::RunMenuLua("GameContinue.ContinueNo(nil, nil)");
    };
    auto playing = [&] {
        playOn();
        return WholeApp::Playing() && !WholeApp::TopPopup();
    };
    auto results = [&](int wish, bool counting) {
        return [&, wish, counting] {
            playOn();
            MainFlowNode* game = WholeApp::Game();
            ResultsWishScreen* screen = game ? game->GetResultsWishScreen() : nullptr;
            return WholeApp::IsCurrent("ResultsWish") && WholeApp::GameIn(MainFlowNode::STATE_WISH_RESULTS) &&
                   !WholeApp::TopPopup() && game->GetActiveWish() == wish && screen &&
                   screen->IsRunning() == counting;
        };
    };
    // The unicorn falls: the wish ends.
    auto die = [] {
        MainFlowNode* game = WholeApp::Game();
        QirGameObject* object = game ? game->GetUnicornObject() : nullptr;
        if (UnicornComponent* unicorn = object ? object->GetComponent<UnicornComponent>() : nullptr)
            unicorn->Die(UnicornComponent::DEATH_FALL, true);
    };
    auto foreground = [](const char* name) {
        return [name] { return WholeApp::NameOf(WholeApp::Foreground()) == name; };
    };
    auto lua = [](const char* text) { return [text] { WholeApp::RunMenuLua(text); }; };

    std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] {
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    !WholeApp::TopPopup();
         },
         [] {
             GameProfile* p = WholeApp::Profile();
             p->AddPremiumCurrency(6 - p->GetPremiumCurrency());
             p->AddCurrency(50000 - p->GetCurrency());
             p->SetTeam(0);
         },
         10, 5400},
    };
    auto add = [&](std::string label, std::function<bool()> ready, std::function<void()> act,
                   int settle = 2) {
        steps.emplace_back(std::move(label), std::move(ready), std::move(act), settle, 5400);
    };
    if (c.moment == Moment::TeamPopup) {
        add("team popup", nullptr, lua("UISetCurrentForegroundWindow('PopupChangeTeams')"));
        add("team popup shown", foreground("PopupChangeTeams"), nullptr);
    } else if (c.moment == Moment::WorldPopup) {
        add("world popup", nullptr, lua("GAShowUnlockWorldPopup('ice_world')"));
        add("world popup shown", foreground("popup_buy_ice_world"), nullptr);
    } else if (AtLeast(c.moment, Moment::Play)) {
        add("PLAY", nullptr, [&] {
            app.Seed(126);
            WholeApp::RunMenuLua("ZovMenuPlay(nil, nil)");
        });
        add("playing", playing, nullptr);
    }
    if (c.moment == Moment::Paused || c.moment == Moment::CountingDown) {
        add("pause", nullptr, lua("ZovHudPause(nil, nil)"));
        add(
            "paused", [] { return WholeApp::IsCurrent("GamePause"); }, nullptr);
    }
    if (c.moment == Moment::CountingDown) {
        add("resume", nullptr, lua("ZovPauseResume(nil, nil)"));
        add(
            "counting down", [] { return WholeApp::IsCurrent("GameWindow") && WholeApp::Frozen(); }, nullptr);
    }
    if (AtLeast(c.moment, Moment::Offer)) {
        add("death", nullptr, die);
        add(
            "offer",
            [&] {
                return WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) &&
                       WholeApp::NameOf(WholeApp::Foreground()) == "GameContinue";
            },
            nullptr);
    }
    if (AtLeast(c.moment, Moment::ResultsCounting)) {
        add("decline", nullptr, [&] { decline = true; });
        add("results", results(1, true), nullptr);
    }
    if (AtLeast(c.moment, Moment::ResultsStopped)) {
        add("count stopped", nullptr, lua("GAStopWishTimer()"));
        add("results stopped", results(1, false), nullptr);
    }
    if (AtLeast(c.moment, Moment::ThirdResults))
        for (int wish = 2; wish <= 3; ++wish) {
            add("NEXT " + std::to_string(wish), nullptr, [&] { app.Tap(WholeApp::Current(), "btn_next"); });
            add("playing " + std::to_string(wish), playing, die);
            add("results " + std::to_string(wish), results(wish, wish == 3 ? false : true),
                wish == 3 ? std::function<void()>() : lua("GAStopWishTimer()"));
        }
    if (AtLeast(c.moment, Moment::Goals)) {
        add("goals", nullptr, lua("ZovGoToGoals()"));
        // What the game's end brings over the goals screen (the promotion's
        // page, a reward or a rank's popups) is answered.
        add(
            "goals shown",
            [&] {
                if (QirWindow* top = WholeApp::TopPopup()) {
                    if (++waited % 30 == 1) app.AnswerPopup(top, taps);
                    return false;
                }
                // The show pays the goals' coins as it goes: an offer taken
                // during it would be judged against a moving purse.
                return WholeApp::IsCurrent("ResultsGoals") && !GoalsSequence::IsRunning();
            },
            nullptr, 10);
    }
    if (c.moment == Moment::RankUp) {
        add("rank-up popup", nullptr, lua("UISetCurrentForegroundWindow('PopupRankUp')"));
        add("rank-up popup shown", foreground("PopupRankUp"), nullptr);
    }
    if (c.before == Before::RetrySettled)
        add(
            "retry settled",
            [] {
                QirWindowSystem* windows = QirWindowSystem::Get();
                NuvUIAnimationManager* animations = windows ? windows->GetAnimationManager() : nullptr;
                return RetryButton() && animations && !animations->IsAnimationPlaying(RetryButton(), "");
            },
            nullptr);
    // The call, and what it changed a few frames later.
    steps.emplace_back(
        c.name, nullptr,
        [&] {
            GameProfile* p = WholeApp::Profile();
            if (c.before == Before::NoGems) p->SpendPremiumCurrency(p->GetPremiumCurrency());
            if (c.before == Before::IceOwned) p->GetUnlockManager()->SetUnlocked(NuvString("iceworld"), true);
            before = Take(log);
            app.Note(c.name + std::string(" before: ") + RetryLook());
            WholeApp::RunMenuLua(c.lua);
        },
        3, 5400, [&] { return Change(before, Take(log)); });

    zovtest::TempDir home("staleoffers");
    app.UseBackToBackFrames();
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    const size_t at = summary.find(std::string(c.name) + ": ");
    ASSERT_NE(at, std::string::npos) << summary;
    const std::string got = summary.substr(at, summary.find('\n', at) - at);
    std::cout << summary;
    for (const std::string& part : c.expected)
        EXPECT_NE(got.find(part), std::string::npos) << part << "\n" << got;
    // RETRY looks pressable while it is, and not once the count has ended.
    const std::string look = c.name + std::string(" before: ");
    if (std::string(c.name) == "LiveRetry") {
        EXPECT_NE(summary.find(look + "retry shown touchable full"), std::string::npos) << summary;
    }
    if (c.before == Before::RetrySettled) {
        EXPECT_NE(summary.find(look + "retry shown untouchable faded"), std::string::npos) << summary;
    }
}

// Refused: nothing changes and one refusal is logged; the window stays.
OfferCase Stale(const char* name, Moment moment, const char* lua, const char* window,
                Before before = Before::Nothing) {
    return {name, moment, lua, before, {kNothing, window}};
}

OfferCase Live(const char* name, Moment moment, const char* lua, std::vector<std::string> expected,
               Before before = Before::Nothing) {
    expected.push_back("refused +0");
    return {name, moment, lua, before, std::move(expected)};
}

const char* const kPlay = "ZovMenuPlay(nil, nil)";
const char* const kNext = "ZovResultsNextWish(nil, nil)";
const char* const kGoals = "GAGoToGoalScreen()";
const char* const kBuyIce = "ZovWorldBuyIce(nil, nil)";

INSTANTIATE_TEST_SUITE_P(
    Moments, StaleOffers,
    ::testing::Values(
        // The team change, away from and under its popup.
        Stale("StaleTeamChange", Moment::Menu, kTeamChange,
              "window MainMenu, foreground -, notice -, popup -"),
        Live("LiveTeamChange", Moment::TeamPopup, kTeamChange, {"coins -100", "team +1", "window MainMenu"}),
        Stale("TeamChangeInPlay", Moment::Play, kTeamChange, "window GameWindow, foreground -"),
        Stale("TeamChangeOnTheResults", Moment::ResultsCounting, kTeamChange,
              "window ResultsWish, foreground -"),
        // PLAY: only on the main menu.
        Live("LivePlay", Moment::Menu, kPlay, {"gems +0, coins +0, continues +0, wishes +0"}),
        Stale("PlayInPlay", Moment::Play, kPlay, "window GameWindow, foreground -, notice -"),
        Stale("PlayOnTheCountingResults", Moment::ResultsCounting, kPlay, "window ResultsWish, foreground -"),
        Stale("PlayOnTheStoppedResults", Moment::ResultsStopped, kPlay, "window ResultsWish, foreground -"),
        // The next wish (NEXT's timer): only once the results' count stopped.
        Stale("NextWishOnTheMenu", Moment::Menu, kNext, "window MainMenu, foreground -"),
        Stale("NextWishInPlay", Moment::Play, kNext, "window GameWindow, foreground -, notice -"),
        Stale("NextWishWhileTheCountRuns", Moment::ResultsCounting, kNext,
              "window ResultsWish, foreground -"),
        Live("LiveNextWish", Moment::ResultsStopped, kNext, {"gems +0, coins +0, continues +0, wishes +0"}),
        // The game's end: only on the last wish's results once their count stopped.
        Stale("GameEndOnTheMenu", Moment::Menu, kGoals, "window MainMenu, foreground -"),
        Stale("GameEndInPlay", Moment::Play, kGoals, "window GameWindow, foreground -, notice -, popup -"),
        Stale("GameEndWhileTheCountRuns", Moment::ResultsCounting, kGoals,
              "window ResultsWish, foreground -"),
        Stale("GameEndAfterTheFirstWish", Moment::ResultsStopped, kGoals, "window ResultsWish, foreground -"),
        Live("LiveGameEnd", Moment::ThirdResults, "ZovGoToGoals()", {"ends +1", "window ResultsGoals"}),
        Stale("GameEndOnTheGoalsScreen", Moment::Goals, kGoals, "window ResultsGoals"),
        // A goal's skip: only on the goals screen.
        Stale("GoalSkipOnTheMenu", Moment::Menu, kGoalSkip, "window MainMenu, foreground -, notice -"),
        Stale("GoalSkipInPlay", Moment::Play, kGoalSkip, "window GameWindow, foreground -, notice -"),
        Stale("GoalSkipOnTheCountingResults", Moment::ResultsCounting, kGoalSkip,
              "window ResultsWish, foreground -, notice -"),
        Stale("GoalSkipOnTheStoppedResults", Moment::ResultsStopped, kGoalSkip,
              "window ResultsWish, foreground -, notice -"),
        Live("LiveGoalSkip", Moment::Goals, kGoalSkip, {"coins -", "window ResultsGoals"}),
        // A world's unlock: only under its popup, and never a world owned.
        Stale("WorldUnlockOnTheMenu", Moment::Menu, kBuyIce, "window MainMenu, foreground -"),
        Stale("WorldUnlockInPlay", Moment::Play, kBuyIce, "window GameWindow, foreground -, notice -"),
        Stale("WorldUnlockOnTheResults", Moment::ResultsCounting, kBuyIce,
              "window ResultsWish, foreground -"),
        Stale("WorldUnlockOwned", Moment::WorldPopup, kBuyIce, "foreground popup_buy_ice_world",
              Before::IceOwned),
        Live("LiveWorldUnlock", Moment::WorldPopup, kBuyIce, {"coins -", "worlds +1"}),
        // The rank-up's buy: only under its popup.
        Stale("RankUpBuyOnTheMenu", Moment::Menu, kRankUpBuy, "window MainMenu, foreground -, notice -"),
        Stale("RankUpBuyInPlay", Moment::Play, kRankUpBuy, "window GameWindow, foreground -, notice -"),
        Stale("RankUpBuyOnTheCountingResults", Moment::ResultsCounting, kRankUpBuy,
              "window ResultsWish, foreground -, notice -"),
        Stale("RankUpBuyOnTheStoppedResults", Moment::ResultsStopped, kRankUpBuy,
              "window ResultsWish, foreground -, notice -"),
        Live("LiveRankUpBuy", Moment::RankUp, kRankUpBuy, {"coins -2500", "parts +1"}),
        // The pause menu, its resume, restart, settings and quit, and the continue.
        Stale("StaleResumeInPlay", Moment::Play, "ZovPauseResume(nil, nil)",
              "window GameWindow, foreground -, notice -"),
        Stale("StaleContinueInPlay", Moment::Play, "GameContinue.ContinueYes(nil, nil)",
              "window GameWindow, foreground -, notice -"),
        Stale("StaleRestartInPlay", Moment::Play, "ZovPauseRestart(nil, nil)",
              "window GameWindow, foreground -, notice -"),
        Stale("StaleSettingsBackInPlay", Moment::Play, "ZovSettingsBack(nil, nil)",
              "window GameWindow, foreground -, notice -"),
        Live("LivePause", Moment::Play, "ZovHudPause(nil, nil)",
             {"states +0, count-downs +0", "window GamePause"}),
        Stale("StalePauseMenuWhilePaused", Moment::Paused, "ZovHudPause(nil, nil)", "window GamePause"),
        Live("LiveResume", Moment::Paused, "ZovPauseResume(nil, nil)",
             {"count-downs +1", "window GameWindow"}),
        Stale("StaleResumeInTheCountDown", Moment::CountingDown, "ZovPauseResume(nil, nil)",
              "window GameWindow, foreground -"),
        Stale("StaleRestartInTheCountDown", Moment::CountingDown, "ZovPauseRestart(nil, nil)",
              "window GameWindow, foreground -"),
        Stale("StalePauseMenuOnTheOffer", Moment::Offer, "ZovHudPause(nil, nil)",
              "window GameWindow, foreground GameContinue"),
        Stale("StaleResumeOnTheOffer", Moment::Offer, "ZovPauseResume(nil, nil)",
              "window GameWindow, foreground GameContinue"),
        Live("LiveContinue", Moment::Offer, "GameContinue.ContinueYes(nil, nil)",
             {"gems -1, coins +0, continues +1", "window GameWindow, foreground -"}),
        Stale("StaleContinueOnTheResults", Moment::ResultsCounting, "GameContinue.ContinueYes(nil, nil)",
              "window ResultsWish, foreground -, notice -, popup -"),
        Stale("StaleContinueWithoutGems", Moment::ResultsCounting, "GameContinue.ContinueYes(nil, nil)",
              "window ResultsWish, foreground -, notice -, popup -", Before::NoGems),
        Stale("StaleFourthWishAfterTheFirst", Moment::ResultsCounting, "ZovResultsFourthWish(nil, nil)",
              "window ResultsWish, foreground -, notice -, popup -"),
        // The first wish's retry: 100 coins while the count runs.
        Live("LiveRetry", Moment::ResultsCounting, "ZovResultsRetry(nil, nil)",
             {"gems +0, coins -100, continues +1, wishes -1"}),
        Stale("StaleRetryAfterTheCount", Moment::ResultsStopped, "ZovResultsRetry(nil, nil)",
              "window ResultsWish, foreground -, notice -", Before::RetrySettled),
        Stale("StalePauseMenuOnTheResults", Moment::ResultsCounting, "ZovHudPause(nil, nil)",
              "window ResultsWish, foreground -"),
        Stale("StaleSettingsOnTheResults", Moment::ResultsCounting, "ZovPauseSettings(nil, nil)",
              "window ResultsWish, foreground -"),
        Stale("StaleRestartOnTheResults", Moment::ResultsCounting, "ZovPauseRestart(nil, nil)",
              "window ResultsWish, foreground -"),
        Stale("StaleQuitOnTheResults", Moment::ResultsCounting, "ZovPauseQuit(nil, nil)",
              "window ResultsWish, foreground -")),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

}  // namespace
