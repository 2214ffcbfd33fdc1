// Whole games, headless: from the main menu through every wish to the results
// and back, with no input and with a recorded script, compared with the
// committed summary; the same script and seed give the same game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>

#include "WholeGameHarness.h"
#include "ZovLogCapture.h"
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
    zovtest::LogCapture log;
    wholegame::WholeGame game;
    const std::string summary = game.Play(wholegame::Options{});
    EXPECT_FALSE(log.Contains("Resizing NuvPoolIterableMemory PropComponent"))
        << "the menu and the course keep within the world's prop pool";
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

// Straight into the hard stage (one section per earlier stage), with giants
// that fire at once and hit wide: a rhythm of jumps and dashes carries the
// unicorn past the early sections into the giants' beams.
TEST(WholeGame, StageThreeCourseWithGiantsAndEruptorsRecordsLaserDeaths) {
    std::vector<std::pair<std::string, float>> settings;
    for (const char* stage : {"intro", "easy", "medium"})
        for (const char* bound : {"min", "max"})
            settings.push_back({std::string("terrain_sections_") + stage + "_" + bound, 1.0f});
    for (const char* size : {"small", "medium", "large"}) {
        const std::string giant = std::string("giant_") + size + "_";
        settings.insert(settings.end(), {{giant + "beam_charge_period", 0.2f},
                                         {giant + "beam_grace_period", 0.0f},
                                         {giant + "targetting_speed", 20.0f},
                                         {giant + "beam_width", 4.0f}});
    }
    auto play = [&settings] {
        wholegame::WholeGame game(settings);
        wholegame::Options options;
        options.tutorialViewed = true;
        options.reportCourse = true;
        // A jump held for 30 steps every 40, a dash tap every 37.
        for (int step = 100; step < options.maxFrames; step += 40)
            options.script.insert(options.script.end(), {{step, true, true}, {step + 30, false, true}});
        for (int step = 120; step < options.maxFrames; step += 37)
            options.script.insert(options.script.end(), {{step, true, false}, {step + 2, false, false}});
        std::stable_sort(options.script.begin(), options.script.end(),
                         [](const auto& a, const auto& b) { return a.step < b.step; });
        return game.Play(options);
    };
    const std::string summary = play();
    EXPECT_EQ(summary, play());
    EXPECT_NE(summary.find("finished 1"), std::string::npos) << summary;
    EXPECT_NE(summary.find("stage_max 3"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("giants 0\n"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("eruptors 0\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("event death_laser "), std::string::npos) << summary;
    const std::string goldenPath = DataPath("whole_game_stage3_golden.txt");
    if (std::getenv("ZOV_UPDATE_GOLDEN")) std::ofstream(goldenPath) << summary;
    EXPECT_EQ(summary, wholegame::ReadFile(goldenPath));
}
