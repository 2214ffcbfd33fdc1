// A new player's first games with the shipped course and tuning, played by
// an ordinary player (HumanPlayer.h): it jumps and dashes with a human's
// reaction time and dies now and then. The tutorial must end by playing it,
// the course must bring a giant and an eruptor within five minutes of play,
// and the first rank's goals must pay its stars (and so open the boosts
// screen) within the first games.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "GameProfile.h"
#include "HumanPlayer.h"
#include "QirGoal.h"
#include "QirMicroGoalsManager.h"
#include "WholeGameHarness.h"

namespace {

struct FirstGames {
    int games = 0;
    int tutorialGames = -1;  // games played when the tutorial was over
    int continues = 0;
    float giantSeconds = -1.0f, eruptorSeconds = -1.0f, playSeconds = 0.0f;
};

// Games from a fresh profile until five minutes of play (or ten games).
FirstGames PlayFirstGames(unsigned seed) {
    wholegame::WholeGame game;
    wholegame::HumanPlayer player(seed);
    FirstGames out;
    wholegame::Options options;
    options.seed = seed;
    options.reportCourse = true;
    options.maxFrames = 60 * 60 * 10;
    options.player = [&](wholegame::WholeGame& g) { player.Step(g); };
    const int fiveMinutes = int(5 * 60 / MainFlowNode::kStep);
    while (out.games < 10 && game.playSteps < fiveMinutes) {
        if (out.games > 0) game.node.OnExit();
        options.seed = seed * 100 + unsigned(out.games);
        game.Play(options);
        ++out.games;
        if (out.tutorialGames < 0 && game.course.profile.IsTutorialViewed()) out.tutorialGames = out.games;
    }
    out.continues = game.continueOffers;
    auto seconds = [](int steps) { return steps < 0 ? -1.0f : float(steps) * MainFlowNode::kStep; };
    out.giantSeconds = seconds(game.firstGiantStep);
    out.eruptorSeconds = seconds(game.firstEruptorStep);
    out.playSeconds = seconds(game.playSteps);
    if (std::getenv("ZOV_TUNING_DEBUG")) {
        std::fprintf(stderr,
                     "seed %u games %d tutorial after %d continues %d giant %.0fs eruptor %.0fs play %.0fs\n",
                     seed, out.games, out.tutorialGames, out.continues, out.giantSeconds, out.eruptorSeconds,
                     out.playSeconds);
        for (const auto& [name, count] : game.counts) std::fprintf(stderr, "  %s %d\n", name.c_str(), count);
    }
    return out;
}

}  // namespace

// Deaths in the tutorial give no continue; once it is over a death offers one.
TEST(NewPlayer, FinishesTheTutorialAndMeetsAGiantAndAnEruptorWithinFiveMinutes) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const FirstGames first = PlayFirstGames(seed);
        EXPECT_GE(first.tutorialGames, 1) << "seed " << seed;
        EXPECT_LE(first.tutorialGames, 2) << "seed " << seed;
        EXPECT_GT(first.continues, 0) << "seed " << seed;
        EXPECT_GE(first.giantSeconds, 0.0f) << "seed " << seed;
        EXPECT_LT(first.giantSeconds, 300.0f) << "seed " << seed;
        EXPECT_GE(first.eruptorSeconds, 0.0f) << "seed " << seed;
        EXPECT_LT(first.eruptorSeconds, 300.0f) << "seed " << seed;
    }
}

namespace {

// What the goals screen does after a game: each completed daily goal pays its
// stars and coins, and its slot takes the next goal.
void CollectGoals(GameProfile& profile) {
    QirMicroGoalsManager* goals = profile.GetMicroGoalsManager();
    for (int slot = 0; slot < 2; ++slot) {
        const QirGoal* goal = goals->GetGoal(slot);
        if (!goal || !goal->GetCompleted()) continue;
        profile.AddStars(goals->GetSlotStarValue(slot));
        profile.AddCurrency(goals->GetSlotCurrencyValue(slot));
        goals->ClearSlot(slot);
        goals->AssignRandomGoal(slot);
    }
}

}  // namespace

// The first rank's goals are ones an ordinary player meets without trying:
// its three stars come within a few games, and the next game opens the boosts
// screen. Whichever goals the first rank deals, no slot is left empty.
TEST(NewPlayer, EarnsTheFirstRankAndMeetsTheBoostsScreenWithinTenGames) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        wholegame::WholeGame game;
        wholegame::HumanPlayer player(seed);
        GameProfile& profile = game.course.profile;
        std::srand(seed);
        profile.GetMicroGoalsManager()->RefillSlots();
        wholegame::Options options;
        options.maxFrames = 60 * 60 * 10;
        options.player = [&player](wholegame::WholeGame& g) { player.Step(g); };
        int games = 0, boostsGame = -1;
        while (games < 10 && boostsGame < 0) {
            if (games > 0) game.node.OnExit();
            options.seed = seed * 100 + unsigned(games);
            const size_t reported = game.reporting.calls.size();
            game.Play(options);
            ++games;
            // The boosts screen reports what the player took as play starts.
            for (size_t i = reported; i < game.reporting.calls.size(); ++i)
                if (game.reporting.calls[i].rfind("log boosts ", 0) == 0) boostsGame = games;
            for (int slot = 0; slot < 2; ++slot)
                EXPECT_NE(profile.GetMicroGoalsManager()->GetGoal(slot), nullptr) << "game " << games;
            CollectGoals(profile);
        }
        if (std::getenv("ZOV_TUNING_DEBUG"))
            std::fprintf(stderr, "seed %u: boosts screen in game %d, rank %d stars %d\n", seed, boostsGame,
                         profile.GetRank(), profile.GetStars());
        EXPECT_GE(profile.GetRank(), 1);
        EXPECT_GT(boostsGame, 1);
        EXPECT_LE(boostsGame, 10);
    }
}
