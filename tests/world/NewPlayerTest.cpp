// A new player's first games with the shipped course and tuning, played by
// an ordinary player (HumanPlayer.h): it jumps and dashes with a human's
// reaction time and dies now and then. The tutorial must end by playing it,
// and the course must bring a giant and an eruptor within five minutes of
// play.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "GameProfile.h"
#include "HumanPlayer.h"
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
