// Whole games, headless: from the main menu through every wish to the results
// and back, with no input and with a recorded script, compared with the
// committed summary; the same script and seed give the same game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "WholeGameHarness.h"
#include "ZovTestSupport.h"

namespace {
std::string DataPath(const char* name) {
    return zovtest::SourcePath(std::string("tests/world/data/") + name);
}

std::string PlayScripted() {
    wholegame::WholeGame game;
    wholegame::Options options;
    options.script = wholegame::ParseScript(wholegame::ReadFile(DataPath("whole_game_script.txt")));
    options.tutorialViewed = true;
    options.takeFirstContinue = true;
    return game.Play(options);
}
}  // namespace

TEST(WholeGame, WithoutInputThreeDeathsEndTheGame) {
    wholegame::WholeGame game;
    const std::string summary = game.Play(wholegame::Options{});
    EXPECT_NE(summary.find("finished 1"), std::string::npos) << summary;
    ASSERT_EQ(game.wishes.size(), 3u) << summary;
    int deaths = 0;
    for (const char* cause : {"death_fall", "death_platform", "death_star", "death_giant", "death_laser"})
        deaths += game.counts[cause];
    EXPECT_EQ(deaths, 3) << summary;
    EXPECT_EQ(game.counts["wish_started"], 3);
    EXPECT_EQ(game.node.GetGameState(), MainFlowNode::STATE_MAIN_MENU);
    // One board per wish, the three-wish board after the third; no four-wish board.
    int single = 0, three = 0, four = 0;
    for (const std::string& call : game.reporting.calls) {
        single += call.rfind("submit 0 ", 0) == 0;
        three += call.rfind("submit 1 ", 0) == 0;
        four += call.rfind("submit 2 ", 0) == 0;
    }
    EXPECT_EQ(single, 3);
    EXPECT_EQ(three, 1);
    EXPECT_EQ(four, 0);
    // The game's end reaches the goals with the total score and distance.
    EXPECT_EQ(game.gameEndedScore, game.node.GetTotalScore(4));
    EXPECT_GT(game.gameEndedDistance, 0);
}

TEST(WholeGame, RecordedScriptMatchesTheGoldenSummaryOnEveryRun) {
    const std::string first = PlayScripted();
    const std::string second = PlayScripted();
    EXPECT_EQ(first, second);
    const std::string goldenPath = DataPath("whole_game_golden.txt");
    if (std::getenv("ZOV_UPDATE_GOLDEN")) std::ofstream(goldenPath) << first;
    EXPECT_EQ(first, wholegame::ReadFile(goldenPath));
}
