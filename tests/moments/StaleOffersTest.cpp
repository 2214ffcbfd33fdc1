// What a handler buys or changes is bought only while it is offered, played
// through the real start-up and the shipped windows and scripts: each
// handler is called as a press that outlived its window would call it (or a
// script, or a key), in a moment where its offer is gone, and then again in
// its live moment. A stale call spends no gem or coin and changes nothing
// (no continue, retry, restart, quit, pause menu, settings or count-down);
// it is logged once. A live continue still costs its gems, a live retry its
// coins, and RESUME on a paused game counts down once.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirWindowSystem.h"
#include "ResultsWishScreen.h"
#include "WholeAppHarness.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

// What a call may change, read before and after it.
struct Snapshot {
    int gems = 0, coins = 0, continues = 0, wishes = 0, team = 0;
    int states = 0, countdowns = 0, refused = 0;
};

int CountContaining(const zovtest::LogCapture& log, const char* part) {
    int n = 0;
    for (const std::string& text : log.texts) n += text.find(part) != std::string::npos ? 1 : 0;
    return n;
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
    s.states = CountContaining(log, "Main flow: state ");
    s.countdowns = CountContaining(log, "Main flow: run resumed, count-down");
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
           Signed(after.wishes - before.wishes) + ", team " + Signed(after.team - before.team) + ", states " +
           Signed(after.states - before.states) + ", count-downs " +
           Signed(after.countdowns - before.countdowns) + ", refused " +
           Signed(after.refused - before.refused) + "; window " + WholeApp::NameOf(WholeApp::Current()) +
           ", foreground " + WholeApp::NameOf(WholeApp::Foreground()) + ", notice " +
           WholeApp::NameOf(WholeApp::Notice()) + ", popup " + WholeApp::NameOf(WholeApp::TopPopup());
}

bool ResultsCounting(bool counting) {
    MainFlowNode* game = WholeApp::Game();
    ResultsWishScreen* results = game ? game->GetResultsWishScreen() : nullptr;
    return WholeApp::IsCurrent("ResultsWish") && WholeApp::GameIn(MainFlowNode::STATE_WISH_RESULTS) &&
           !WholeApp::TopPopup() && results && results->IsRunning() == counting;
}

TEST(StaleOffers, AHandlerBuysOnlyWhatIsStillOffered) {
    zovtest::LogCapture log;
    WholeApp app;
    Snapshot before;
    int waited = 0;
    // A step that calls the handler (Lua) once ready and records what it changed.
    auto call = [&](const std::string& label, std::function<bool()> ready, std::string lua,
                    std::function<void()> first = {}) {
        return wholeapp::Step(
            label, std::move(ready),
            [&, lua, first] {
                if (first) first();
                before = Take(log);
                WholeApp::RunMenuLua(lua.c_str());
            },
            3, 5400, [&] { return Change(before, Take(log)); });
    };
    // The boosts screen is gone through; once decline is set, a continue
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
    auto results = [&](bool counting) {
        return [&, counting] {
            playOn();
            return ResultsCounting(counting);
        };
    };
    auto offer = [&] {
        playOn();
        return WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) &&
               WholeApp::NameOf(WholeApp::Foreground()) == "GameContinue";
    };
    auto playing = [&] {
        playOn();
        return WholeApp::Playing() && !WholeApp::TopPopup();
    };
    auto countingDown = [] { return WholeApp::IsCurrent("GameWindow") && WholeApp::Frozen(); };
    auto paused = [] { return WholeApp::IsCurrent("GamePause"); };
    // The first wish's RETRY takes touches only while the results count down.
    auto retryButton = [] {
        NuvUINode* button = WholeApp::FindNode(WholeApp::Current(), "btn_retry");
        return std::string("retry ") + (button && button->IsVisible() ? "shown" : "hidden") +
               (button && button->IsTouchable() ? " touchable" : " untouchable");
    };
    const char* teamChange =
        "local b = "
        "UIGetNode('RootForegroundMenuWindow/PopupChangeTeams'):GetFirstChildWithTag('ChangeTeamsButton')\n"
        "UINodeSetProperty(b, 'team', '1') UINodeSetProperty(b, 'cost', '100')\n"
        "ZovChangeTeamsConfirm(b, nil)";
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         [] {
             GameProfile* p = WholeApp::Profile();
             p->AddPremiumCurrency(6 - p->GetPremiumCurrency());
             p->AddCurrency(5000 - p->GetCurrency());
             p->SetTeam(0);
         },
         10},
        call("stale team change", nullptr, teamChange),
        call("live team change", nullptr,
             std::string("UISetCurrentForegroundWindow('PopupChangeTeams')\n") + teamChange),
        {"loaded", [] { return !WholeApp::TopPopup() && WholeApp::IsCurrent("MainMenu"); }, nullptr, 10},
        {"PLAY", nullptr,
         [&] {
             app.Seed(126);
             WholeApp::RunMenuLua("ZovMenuPlay(nil, nil)");
         },
         2},
        call("stale resume in play", playing, "ZovPauseResume(nil, nil)"),
        call("stale continue in play", playing, "GameContinue.ContinueYes(nil, nil)"),
        call("stale restart in play", playing, "ZovPauseRestart(nil, nil)"),
        call("stale settings back in play", playing, "ZovSettingsBack(nil, nil)"),
        call("live pause", playing, "ZovHudPause(nil, nil)"),
        call("stale pause menu while paused", paused, "ZovHudPause(nil, nil)"),
        call("live resume", paused, "ZovPauseResume(nil, nil)"),
        call("stale resume in the count-down", countingDown, "ZovPauseResume(nil, nil)"),
        call("stale restart in the count-down", countingDown, "ZovPauseRestart(nil, nil)"),
        call("stale pause menu on the offer", offer, "ZovHudPause(nil, nil)"),
        call("stale resume on the offer", offer, "ZovPauseResume(nil, nil)"),
        call("live continue", offer, "GameContinue.ContinueYes(nil, nil)", [&] { decline = true; }),
        call("stale continue on the results", results(true), "GameContinue.ContinueYes(nil, nil)"),
        call("stale continue without gems", nullptr, "GameContinue.ContinueYes(nil, nil)",
             [] { WholeApp::Profile()->SpendPremiumCurrency(WholeApp::Profile()->GetPremiumCurrency()); }),
        call("stale fourth wish after the first", results(true), "ZovResultsFourthWish(nil, nil)"),
        call("live retry", results(true), "ZovResultsRetry(nil, nil)",
             [&] { app.Note("live " + retryButton()); }),
        call("stale retry after the count", results(false), "ZovResultsRetry(nil, nil)",
             [&] { app.Note("stale " + retryButton()); }),
        call("stale pause menu on the results", nullptr, "ZovHudPause(nil, nil)"),
        call("stale settings on the results", nullptr, "ZovPauseSettings(nil, nil)"),
        call("stale restart on the results", nullptr, "ZovPauseRestart(nil, nil)"),
        call("stale quit on the results", nullptr, "ZovPauseQuit(nil, nil)"),
    };
    zovtest::TempDir home("staleoffers");
    app.UseBackToBackFrames();
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    auto line = [&summary](const std::string& label) {
        const size_t at = summary.find(label + ": ");
        return at == std::string::npos
                   ? std::string("(missing)")
                   : summary.substr(at + label.size() + 2, summary.find('\n', at) - at - label.size() - 2);
    };
    const std::string nothing =
        "gems +0, coins +0, continues +0, wishes +0, team +0, states +0, count-downs +0";
    struct Case {
        const char* label;
        std::string change;  // the start of the recorded change
        const char* window;  // in front afterwards
    };
    const Case cases[] = {
        {"stale team change", nothing + ", refused +1", "window MainMenu, foreground -, notice -, popup -"},
        {"live team change", "gems +0, coins -100, continues +0, wishes +0, team +1", "window MainMenu"},
        {"stale resume in play", nothing + ", refused +1", "window GameWindow, foreground -, notice -"},
        {"stale continue in play", nothing + ", refused +1", "window GameWindow, foreground -, notice -"},
        {"stale restart in play", nothing + ", refused +1", "window GameWindow, foreground -, notice -"},
        {"stale settings back in play", nothing + ", refused +1",
         "window GameWindow, foreground -, notice -"},
        {"live pause", nothing + ", refused +0", "window GamePause"},
        {"stale pause menu while paused", nothing + ", refused +1", "window GamePause"},
        {"live resume", "gems +0, coins +0, continues +0, wishes +0, team +0, states +0, count-downs +1",
         "window GameWindow"},
        {"stale resume in the count-down", nothing + ", refused +1", "window GameWindow, foreground -"},
        {"stale restart in the count-down", nothing + ", refused +1", "window GameWindow, foreground -"},
        {"stale pause menu on the offer", nothing + ", refused +1",
         "window GameWindow, foreground GameContinue"},
        {"stale resume on the offer", nothing + ", refused +1", "window GameWindow, foreground GameContinue"},
        {"live continue", "gems -1, coins +0, continues +1, wishes +0, team +0, states +1, count-downs +0",
         "window GameWindow, foreground -"},
        {"stale continue on the results", nothing + ", refused +1",
         "window ResultsWish, foreground -, notice -, popup -"},
        {"stale continue without gems", nothing + ", refused +1",
         "window ResultsWish, foreground -, notice -, popup -"},
        {"stale fourth wish after the first", nothing + ", refused +1",
         "window ResultsWish, foreground -, notice -, popup -"},
        // The first wish's retry after one continue: 150 coins.
        {"live retry", "gems +0, coins -150, continues +1, wishes -1", ""},
        {"stale retry after the count", nothing + ", refused +1",
         "window ResultsWish, foreground -, notice -"},
        {"stale pause menu on the results", nothing + ", refused +1", "window ResultsWish, foreground -"},
        {"stale settings on the results", nothing + ", refused +1", "window ResultsWish, foreground -"},
        {"stale restart on the results", nothing + ", refused +1", "window ResultsWish, foreground -"},
        {"stale quit on the results", nothing + ", refused +1", "window ResultsWish, foreground -"},
    };
    EXPECT_NE(summary.find("live retry shown touchable"), std::string::npos) << summary;
    EXPECT_NE(summary.find("stale retry shown untouchable"), std::string::npos) << summary;
    for (const Case& c : cases) {
        const std::string got = line(c.label);
        EXPECT_EQ(got.rfind(c.change, 0), 0u) << c.label << ": " << got;
        EXPECT_NE(got.find(c.window), std::string::npos) << c.label << ": " << got;
    }
}

}  // namespace
