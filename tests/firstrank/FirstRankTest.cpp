// The first rank's goals with the shipped course and tuning: a new player (a
// beginner through the tutorial, NewPlayerBeginner.h, then an ordinary
// player, HumanPlayer.h) collects its three stars within the first games and
// meets the boosts screen in the next.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "GameProfile.h"
#include "HumanPlayer.h"
#include "NewPlayerBeginner.h"
#include "QirGoal.h"
#include "QirMicroGoalsManager.h"
#include "WholeGameHarness.h"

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
TEST(FirstRank, EarnsTheFirstRankAndMeetsTheBoostsScreenWithinFiveGames) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        wholegame::WholeGame game;
        game.holdTouches = true;
        wholegame::HumanPlayer player(seed);
        wholegame::NewPlayerBeginner beginner(&game.course.hub);
        GameProfile& profile = game.course.profile;
        std::srand(seed);
        profile.GetMicroGoalsManager()->RefillSlots();
        wholegame::Options options;
        options.maxFrames = 60 * 60 * 10;
        options.player = [&](wholegame::WholeGame& g) {
            beginner.Play(g, player, !profile.IsTutorialViewed());
        };
        int games = 0, boostsGame = -1;
        while (games < 5 && boostsGame < 0) {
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
        EXPECT_LE(boostsGame, 5);
    }
}
