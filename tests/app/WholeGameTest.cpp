// Whole games, headless: from the main menu through every wish to the results
// and back, with no input and with a recorded script, compared with the
// committed summary; the same script and seed give the same game.
#include <iostream>
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <functional>
#include <tuple>

#include "GameProfile.h"
#include "UnlockManager.h"
#include "LeaderboardManager.h"
#include "LevelSectionTable.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirEventsManager.h"
#include "QirHUDUpdater.h"
#include "QirProfileStore.h"
#include "QirGoal.h"
#include "QirMicroGoalsManager.h"
#include "ObjectKindDefinition.h"
#include "WholeAppHarness.h"
#include "WholeGameHarness.h"
#include "ZovLogCapture.h"
#include "ZovServerStorage.h"
#include "ZovTestSupport.h"

namespace {
std::string DataPath(const char* name) {
    return zovtest::SourcePath(std::string("tests/app/data/") + name);
}

std::string PlayScripted() {
    wholegame::WholeGame game;
    wholegame::Options options;
    options.script = wholegame::ParseScript(wholegame::ReadFile(DataPath("whole_game_script.txt")));
    options.tutorialViewed = true;
    options.takeFirstContinue = true;
    return game.Play(options);
}

// The wish rows of the results window as the player sees them ("A" the
// ended wish with its score, "i" another wish, "-" a hidden row) and the
// local single-wish list (entry count, committed ones).
// The digits of the resume count-down that show now (more than half opaque).
std::string ResumeDigitsShown() {
    NuvUINode* popup = wholeapp::WholeApp::FindNode(wholeapp::WholeApp::Current(), "resume_countdown");
    std::string shown;
    if (!popup || !popup->IsVisible()) return shown;
    for (NuvUINode* child : popup->GetChildren())
        if (auto* text = dynamic_cast<NuvUITextInterface*>(child); text && child->GetAlpha() > 0.5f)
            shown += text->GetText().c_str();
    return shown;
}

// Adds the digit that shows now to the ones seen, while the game waits on the
// count-down; true when it is a new one.
bool NoteNewDigit(std::string& counted) {
    const std::string shown = wholeapp::WholeApp::Frozen() ? ResumeDigitsShown() : "";
    if (shown.empty() || (!counted.empty() && counted.substr(counted.rfind(' ') + 1) == shown)) return false;
    counted += (counted.empty() ? "" : " ") + shown;
    return true;
}

// Whether the run's sounds ("sfx/game") are paused in the game's sound engine.
std::string GameSoundsPaused() {
    QirAudio* audio = QirAudio::Get();
    QirLinuxSoundEngine* engine = audio ? audio->GetEngine() : nullptr;
    QirSoundCategory* category = nullptr;
    bool paused = false;
    if (!engine || engine->GetCategory("sfx/game", &category) != QIR_SOUND_OK || !category) return "unknown";
    category->GetPaused(&paused);
    return paused ? "yes" : "no";
}

std::string WishRowsAndLocalList() {
    using wholeapp::WholeApp;
    std::string rows;
    for (int i = 0; i < 4; ++i) {
        NuvUINode* row = WholeApp::FindNode(WholeApp::Current(), ("wish_" + std::to_string(i)).c_str());
        NuvUINode* active = row ? row->GetChildByContext(NuvString("active")) : nullptr;
        NuvUINode* score = row ? row->GetChildByContext(NuvString("score")) : nullptr;
        rows += !row || !row->IsVisible()                             ? "-"
                : active && active->IsVisible() && score->IsVisible() ? "A"
                                                                      : "i";
    }
    QirApplication* application = QirApplication::Get();
    GameProfile* profile = application ? application->m_gameProfile : nullptr;
    LeaderboardManager* boards = profile ? profile->GetLeaderboardManager() : nullptr;
    int entries = 0, committed = 0;
    if (boards)
        for (const LeaderboardManager::Entry& entry : boards->GetEntries(0)) {
            entries += entry.score > 0;
            committed += entry.score > 0 && entry.committed;
        }
    return "wish rows " + rows + ", single-wish list " + std::to_string(entries) + " (" +
           std::to_string(committed) + " committed)";
}
// The local lists of the three types (entries, committed ones) and whether
// the single-wish list holds exactly the ended wishes' scores.
std::string LocalLists(const std::vector<int>& wishScores) {
    QirApplication* application = QirApplication::Get();
    GameProfile* profile = application ? application->m_gameProfile : nullptr;
    LeaderboardManager* boards = profile ? profile->GetLeaderboardManager() : nullptr;
    if (!boards) return "no leaderboards";
    std::string out = "local lists";
    std::vector<int> single;
    for (int type = 0; type < 3; ++type) {
        int entries = 0, committed = 0;
        for (const LeaderboardManager::Entry& entry : boards->GetEntries(type)) {
            if (entry.score <= 0) continue;
            ++entries;
            committed += entry.committed;
            if (type == 0) single.push_back(entry.score);
        }
        out +=
            (type ? ", " : " ") + std::to_string(entries) + " (" + std::to_string(committed) + " committed)";
    }
    std::vector<int> ended = wishScores;
    std::sort(ended.begin(), ended.end(), std::greater<int>());
    return out + "; the single-wish list holds the wishes' scores: " + (single == ended ? "yes" : "no");
}

// What the game's own server (embedded, so it has rivals) keeps after the
// game: whether the player signed in, the boards the player's scores went to
// (the best single wish and the wishes' total), and whether a community day
// has been settled (opening today settles the days before it).
std::string ServerSummary(const std::string& home, const std::vector<int>& wishScores) {
    ZovServerStorage storage;
    if (!storage.Open(home + "/Library/Server/server.sqlite")) return "server: no database\n";
    ZovStatement players = storage.Prepare(
        "SELECT COUNT(*) FROM users u JOIN sessions s ON s.user_id = u.id WHERE u.is_rival = 0");
    const bool signedIn = players.Step() && players.ColumnInt64(0) > 0;
    int total = 0, best = 0;
    for (int score : wishScores) {
        total += score;
        best = std::max(best, score);
    }
    std::string out = std::string("server: signed in ") + (signedIn ? "yes" : "no") + "\n";
    ZovStatement scores = storage.Prepare(
        "SELECT o.board, o.score FROM online_scores o JOIN users u ON u.id = o.user_id "
        "WHERE u.is_rival = 0 AND o.board NOT LIKE '%\\_Daily' ESCAPE '\\' "
        "AND o.board NOT LIKE '%\\_Weekly' ESCAPE '\\' ORDER BY o.board");
    while (scores.Step()) {
        const int64_t score = scores.ColumnInt64(1);
        out += "  board " + scores.ColumnText(0) + ": " +
               (score == total  ? "the wishes' total"
                : score == best ? "the best wish"
                                : std::to_string(score)) +
               "\n";
    }
    ZovStatement settled = storage.Prepare("SELECT COUNT(*) FROM community_settlements");
    out += std::string("  a community day settled: ") +
           (settled.Step() && settled.ColumnInt64(0) > 0 ? "yes" : "no") + "\n";
    return out;
}

// The leaderboard popup's list as the player reads it: whether the player's
// own row is there and whether other players are.
std::string BoardAsShown(QirWindow* window) {
    using wholeapp::WholeApp;
    NuvUINode* list = WholeApp::FindNode(window, "list");
    int others = 0;
    bool player = false;
    std::function<void(NuvUINode*)> walk = [&](NuvUINode* node) {
        if (!node || !node->IsVisible()) return;
        const NuvString name = node->GetNodeName();
        if (name == NuvString("PlayerMe")) player = true;
        if (name == NuvString("PlayerRival") || name == NuvString("PlayerGeneric")) ++others;
        for (int i = 0; i < node->GetNumChildren(); ++i) walk(node->GetChildByIndex(i));
    };
    walk(list);
    return std::string("board shown: the player ") + (player ? "yes" : "no") + ", other players " +
           (others > 0 ? "yes" : "no");
}

// The player's record after the goals: coins and stars (and whether the goals
// screen saved them), the rank, the three goal slots ("goal", "done" when
// completed, "-" empty) and what the status bar on screen shows. The game
// runs on the harness's fixed frame and its generator is seeded as PLAY is
// pressed, so the numbers are the same every run.
std::string RecordAfterGoals() {
    QirApplication* application = QirApplication::Get();
    GameProfile* profile = application ? application->m_gameProfile : nullptr;
    QirMicroGoalsManager* goals = profile ? profile->GetMicroGoalsManager() : nullptr;
    if (!goals) return "no record";
    std::string slots;
    for (int i = 0; i < 3; ++i) {
        const QirGoal* goal = goals->GetGoal(i);
        slots += std::string(i ? " " : "") + (!goal ? "-" : goal->GetCompleted() ? "done" : "goal");
    }
    QirProfileStore* store = application->m_profileStore;
    const bool saved = store && store->GetInt("currency") == profile->GetCurrency() &&
                       store->GetInt("stars") == profile->GetStars();
    auto shown = [](const char* name) {
        auto* text = dynamic_cast<NuvUITextInterface*>(
            wholeapp::WholeApp::FindNode(wholeapp::WholeApp::Current(), name));
        return text ? std::string(text->GetText().c_str()) : std::string("-");
    };
    return "coins " + std::to_string(profile->GetCurrency()) + ", stars " +
           std::to_string(profile->GetStars()) + " (saved " + (saved ? "yes" : "no") + "), rank " +
           std::to_string(profile->GetRank()) + ", slots " + slots + "; status bar " + shown("CurrentRank") +
           ", coins " + shown("Currency");
}

// A player one star short of the next rank, with a "play 3 games" goal two
// games along: the game ends with the goal completed and a rank-up. The other
// slot holds a goal this game does not reach (the goals dealt at start-up
// follow the clock).
void OneStarShortOfARank() {
    GameProfile* profile = QirApplication::Get()->m_gameProfile;
    QirMicroGoalsManager* goals = profile->GetMicroGoalsManager();
    profile->AddStars(profile->GetStarRequirement() - 1);
    goals->ClearSlot(0);
    goals->ClearSlot(1);
    goals->AssignGoal(1, 0);   // "play_3_games"
    goals->AssignGoal(13, 1);  // "hoops_5"
    if (QirGoal* goal = goals->GetGoal(0)) goal->SetProgress(goal->GetTargetValue() - 1, true);
}
}  // namespace

TEST(WholeGame, WithoutInputThreeDeathsEndTheGame) {
    zovtest::LogCapture log;
    wholegame::WholeGame game;
    const std::string summary = game.Play(wholegame::Options{});
    EXPECT_FALSE(log.Contains("Resizing NuvPoolIterableMemory"))
        << "the menu and the course keep within the world's pools";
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

// The first game is the tutorial: its prompts come before what they teach,
// so a player who has not touched anything yet is told to jump before the
// first gap, and the course then teaches gliding and the dash.
TEST(WholeGame, TheFirstGameTeachesTheJumpBeforeTheFirstGap) {
    struct Order {
        std::vector<std::string> seen;
        void OnStep(int kind) { seen.push_back(std::to_string(kind)); }
        void OnDied() { seen.push_back("died"); }
    } order;
    wholegame::WholeGame game;
    game.course.hub.TutorialStep.AddMethod(&order, &Order::OnStep);
    game.course.hub.UnicornDied.AddMethod(&order, &Order::OnDied);
    wholegame::Options options;
    options.maxFrames = 60 * 20;
    game.Play(options);
    game.course.hub.TutorialStep.RemoveMethod(&order, &Order::OnStep);
    game.course.hub.UnicornDied.RemoveMethod(&order, &Order::OnDied);
    ASSERT_GE(order.seen.size(), 3u);
    EXPECT_EQ(order.seen[0], std::to_string(kKindTutorialStart));
    EXPECT_EQ(order.seen[1], std::to_string(kKindTutorialJump));
    EXPECT_EQ(order.seen[2], "died");
    // Further on, the lessons of the course: glide, dash, in that order.
    const LevelSection* tutorial = FindLevelSection("tutorial.xml");
    ASSERT_NE(tutorial, nullptr);
    std::vector<std::pair<float, int>> along;
    for (const SectionObject& object : tutorial->objects)
        if (object.kind >= kKindTutorialStart && object.kind <= kKindTutorialCollect)
            along.push_back({object.x, object.kind});
    std::sort(along.begin(), along.end());
    std::vector<int> lessons;
    for (const auto& [x, kind] : along) lessons.push_back(kind);
    const auto at = [&lessons](int kind) {
        return std::find(lessons.begin(), lessons.end(), kind) - lessons.begin();
    };
    EXPECT_LT(at(kKindTutorialJump), at(kKindTutorialHoldToJump));
    EXPECT_LT(at(kKindTutorialHoldToJump), at(kKindTutorialDash));
    EXPECT_LT(at(kKindTutorialDash), std::ptrdiff_t(lessons.size()));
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
        // A course whose hard section has both a giant and an eruptor.
        options.seed = 2;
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

// The real start-up with the shipped bundle, played through the windows by
// taps, focus changes and the Escape key: the intro takes the touches meant
// for the menu, a focus loss and the pause button both pause into the pause
// menu, resume counts down and play goes on, settings keep the music volume,
// both answers to the continue offer close it, the results go on with NEXT,
// quitting from the pause menu leads back to the main menu, and the rank's
// reward closed on the goals screen plays the next game. The game is
// online against its own embedded server, as a player's is: each ended wish
// enters the local lists and is posted to the played world's board and to
// "AllWorlds", the leaderboard popup shows the player among the server's
// rivals, and the server has settled the community's past day.
TEST(WholeGame, RealStartUpPlayedThroughTheWindowsMatchesTheGoldenStack) {
    using wholeapp::WholeApp;
    WholeApp app;
    float storeX = 0.0f, storeY = 0.0f;
    int stepsWhilePaused = -1;
    std::string counted;
    int stepsCounting = -1;
    int waited = 0;
    auto tapCurrent = [&app](const char* name, float fx = 0.5f) {
        return [&app, name, fx] { app.Tap(WholeApp::Current(), name, fx); };
    };
    auto stateIs = [](int state) { return [state] { return WholeApp::GameIn(state); }; };
    // The ended wish's score, as each wish's results show it.
    std::vector<int> wishScores;
    auto results = [&app, &wishScores] {
        wishScores.push_back(WholeApp::Game()->GetWishScore(WholeApp::Game()->GetActiveWish() - 1));
        app.Note(WishRowsAndLocalList());
    };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         [&] {
             OneStarShortOfARank();
             // Where STORE is, for the tap that comes during the intro.
             NuvUINode* store = WholeApp::FindNode(WholeApp::Current(), "btn_store");
             if (!store) return;
             const NuvVector3 at = WholeApp::ScreenPoint(store);
             storeX = at.x;
             storeY = at.y;
         },
         30},
        {"play pressed", nullptr,
         [&] {
             app.Seed(1234);
             app.Tap(WholeApp::Current(), "btn_play");
         },
         4},
        // The intro's length in frames depends on the machine: what counts is
        // that the game goes on and the store never opens.
        {"store pressed during the intro", nullptr, [&] { app.TapAt(storeX, storeY); }, 8, 900,
         [] {
             const bool game =
                 WholeApp::Game() && WholeApp::Game()->IsInGame() && !WholeApp::IsCurrent("MainMenu");
             return "flow " + WholeApp::ActiveFlowNode() + ", in the game " + (game ? "yes" : "no");
         }},
        {"play",
         [&] {
             // A profile with boosts goes through the boosts screen first.
             if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS))
                 app.Tap(WholeApp::Current(), "btn_go");
             return WholeApp::Playing();
         },
         nullptr, 30},
        {"focus lost", nullptr, [&] { app.Focus(false); }, 6},
        {"focus regained", nullptr,
         [&] {
             stepsWhilePaused = WholeApp::Game()->GetStepCount();
             app.Focus(true);
         },
         20},
        {"resume pressed", nullptr,
         [&] {
             app.Note(std::string("no steps while paused: ") +
                      (WholeApp::Game()->GetStepCount() == stepsWhilePaused ? "yes" : "no"));
             app.Tap(WholeApp::Current(), "btn_resume");
         },
         2},
        // The count-down shows 3, 2 and 1 one at a time while play waits.
        {"count-down over",
         [&] {
             if (NoteNewDigit(counted)) stepsCounting = WholeApp::Game()->GetStepCount() - stepsWhilePaused;
             return !WholeApp::Frozen();
         },
         [&] {
             app.Note("count-down shown: " + counted +
                      ", steps while it counted: " + std::to_string(stepsCounting));
         },
         10, 600},
        {"pause button", nullptr, tapCurrent("btn_pause"), 10},
        {"settings", nullptr, tapCurrent("btn_settings"), 10},
        {"music slider at a quarter", nullptr, [&] { app.Tap(WholeApp::Current(), "slider_music", 0.25f); },
         6},
        {"back to the pause menu", nullptr,
         [&] {
             const float music = WholeApp::ProfileFloat("volume_music");
             app.Note(std::string("music volume in the profile: ") +
                      (music > 0.2f && music < 0.3f ? "a quarter" : "not set"));
             app.Tap(WholeApp::Current(), "btn_back");
         },
         10},
        {"resumed from the pause menu", nullptr, tapCurrent("btn_resume"), 2},
        {"continue offered", stateIs(MainFlowNode::STATE_CONTINUE), nullptr, 20, 2400},
        {"continue YES", nullptr, [&] { app.Tap(WholeApp::Foreground(), "Button"); }, 4},
        {"wish results",
         [] { return WholeApp::IsCurrent("ResultsWish") && WholeApp::Game()->GetCountdown() <= 0.0f; },
         results, 10},
        {"NEXT", nullptr, tapCurrent("btn_next"), 4},
        {"second wish plays", [] { return WholeApp::Playing(); }, nullptr, 10},
        {"continue offered again", stateIs(MainFlowNode::STATE_CONTINUE), nullptr, 20, 2400},
        {"continue NO", nullptr, [&] { app.Tap(WholeApp::Foreground(), "btn_no"); }, 2},
        {"wish results again",
         [] { return WholeApp::IsCurrent("ResultsWish") && WholeApp::Game()->GetCountdown() <= 0.0f; },
         results, 10},
        {"NEXT again", nullptr, tapCurrent("btn_next"), 4},
        {"third wish plays", [] { return WholeApp::Playing(); }, nullptr, 10},
        {"Escape", nullptr, [&] { app.Key(SDLK_ESCAPE); }, 10},
        {"resumed after Escape", nullptr, tapCurrent("btn_resume"), 2},
        {"last wish over",
         [&] {
             // A continue offered once more is turned down.
             if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground() &&
                 ++waited % 30 == 1)
                 app.Tap(WholeApp::Foreground(), "btn_no");
             return WholeApp::IsCurrent("ResultsWish") && WholeApp::Game()->GetCountdown() <= 0.0f;
         },
         results, 10, 3600},
        // The leaderboards from the results: everyone's board of the game's
        // own server, the player among the rivals.
        {"leaderboards", nullptr, tapCurrent("btn_leaderboards"), 4},
        {"board read",
         [] {
             return WholeApp::IsCurrent("popup_leaderboards") &&
                    BoardAsShown(WholeApp::Current()).find("the player yes") != std::string::npos;
         },
         [&] { app.Note(BoardAsShown(WholeApp::Current())); }, 4, 1200},
        {"back to the results", nullptr, tapCurrent("btn_close"), 10},
        {"NEXT to the goals", nullptr, tapCurrent("btn_next"), 4},
        {"the next game from the goals",
         [&] {
             // The game-end ad and the rank's reward close once they may;
             // rank-up popups are read and closed as they come; all lie over
             // the goals screen and take its taps.
             // One beat for all of them: a count advanced by each would let
             // one window's taps fall between another's.
             const bool beat = ++waited % 30 == 1;
             QirAdPageWindow* ad = QirAdPageWindow::Get();
             QirWindow* notice = QirWindowSystem::Get()->GetNotificationWindow();
             if (ad && ad->IsOpen() && ad->CanClose() && beat) app.Tap(notice, "btn_close");
             // The promotion page the game shows once the game is over is
             // closed as a player would.
             else if (WholeApp::NameOf(notice) == "WebPage" && beat)
                 app.Tap(notice, "btn_close");
             // A popup under the ad or the page takes no tap: it waits for
             // them to go.
             QirWindow* popup = WholeApp::Foreground();
             if (popup && !notice && WholeApp::FindNode(popup, "btn_continue") && beat) {
                 // A popup with a status bar shows the record as it is now.
                 auto* rank = dynamic_cast<NuvUITextInterface*>(WholeApp::FindNode(popup, "CurrentRank"));
                 app.Note("popup " + WholeApp::NameOf(popup) +
                          (rank ? std::string(", status bar ") + rank->GetText().c_str() : ""));
                 app.Tap(popup, "btn_continue");
             }
             // The rank's reward, closed on the goals screen, plays the
             // next game: its boosts screen.
             return WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) &&
                    !popup && !QirWindowSystem::Get()->GetNotificationWindow();
         },
         [&] {
             app.Note(RecordAfterGoals());
             app.Note(LocalLists(wishScores));
         },
         10, 1800},
    };
    zovtest::TempDir home("wholeapp");
    std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    summary += ServerSummary(home.path(), wishScores);
    const std::string goldenPath = DataPath("whole_app_golden.txt");
    if (std::getenv("ZOV_UPDATE_GOLDEN")) std::ofstream(goldenPath) << summary;
    EXPECT_EQ(summary, wholegame::ReadFile(goldenPath));
}

// The boosts screen as a player meets it once boosts are unlocked: PLAY opens
// it, a boost tapped in the grid is paid at once and sits in a slot, GO starts
// the wish with it, and the slots are kept through the game.
TEST(WholeGame, BoostsScreenChargesABoostThatGoesIntoTheGame) {
    using wholeapp::WholeApp;
    WholeApp app;
    int coinsBefore = 0;
    auto profile = [] {
        QirApplication* application = QirApplication::Get();
        return application ? application->m_gameProfile : nullptr;
    };
    auto slots = [&profile] {
        GameProfile* p = profile();
        std::string out = "slots";
        for (int i = 0; p && i < 3; ++i) out += p->GetBoostSlot(i) >= 0 ? " boost" : " -";
        return out;
    };
    int paidAtScreen = 0;
    // At the boosts screen the coins paid are the slots' cost; once the wish
    // starts the cost is settled and the coins stay paid, not charged twice.
    auto charged = [&] {
        GameProfile* p = profile();
        paidAtScreen = p ? coinsBefore - p->GetCurrency() : 0;
        return slots() + ", paid " + (paidAtScreen > 0 ? "yes" : "no") + ", boost cost matches " +
               (p && paidAtScreen == p->GetBoostCost() ? "yes" : "no");
    };
    auto kept = [&] {
        GameProfile* p = profile();
        const int paid = p ? coinsBefore - p->GetCurrency() : 0;
        return slots() + ", paid once " + (paid == paidAtScreen ? "yes" : "no");
    };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         [&] {
             // A player past the first rank, with coins to spend.
             GameProfile* p = profile();
             p->GetUnlockManager()->SetUnlocked(NuvString("boosts"), true);
             p->AddCurrency(5000);
             coinsBefore = p->GetCurrency();
         },
         30},
        {"PLAY", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 4},
        {"boosts screen",
         [] { return WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS); },
         nullptr, 30, 900, [&] { return slots(); }},
        {"a boost tapped", nullptr, [&] { app.Tap(WholeApp::Current(), "button"); }, 20, 900, charged},
        {"GO", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_go"); }, 4},
        {"playing with the boost", [] { return WholeApp::Playing(); }, nullptr, 10, 1800, kept},
        {"Escape", nullptr, [&] { app.Key(SDLK_ESCAPE); }, 10},
        {"quit from the pause menu", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_quit"); }, 2},
        {"main menu again",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         nullptr, 10},
    };
    zovtest::TempDir home("wholeboosts");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_NE(summary.find("boosts screen: slots - - -"), std::string::npos) << summary;
    EXPECT_NE(summary.find("a boost tapped: slots boost - -, paid yes, boost cost matches yes"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("playing with the boost: slots boost - -, paid once yes"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("main menu again"), std::string::npos) << summary;
}

namespace {
enum class PauseBy { ESCAPE, LEAVE, BUTTON };
struct PauseCase {
    const char* name;
    PauseBy first;
    PauseBy again;   // while the first count-down shows its second digit
    bool untouched;  // ten seconds before RESUME; else RESUME at once
};

// A run paused, resumed and paused again during the count-down's digits, then
// resumed, played on and quit, with the checks the pause tests share: with
// nothing touched for ten seconds (the first count-down's end in them), the
// pause menu shows over a world that does not move (no step, the unicorn where
// it was, no wish ended); RESUME counts down in full, also when it comes at
// once (the first count-down's end does not end the second one's freeze), and
// plays on; a game quit from the pause menu leaves a main menu whose world runs.
void PauseDuringTheCountDown(const PauseCase& c) {
    using wholeapp::WholeApp;
    using enum PauseBy;
    SCOPED_TRACE(c.name);
    WholeApp app;
    int stepsAtReturn = 0;
    NuvVector3 unicornAtReturn{};
    int wishesAtReturn = -1;
    int waited = 0;
    std::string counted;
    int stepsCounting = -1;
    auto tapCurrent = [&app](const char* name) {
        return [&app, name] { app.Tap(WholeApp::Current(), name); };
    };
    auto unicornAt = [] {
        QirGameObject* unicorn = WholeApp::Game()->GetUnicornObject();
        return unicorn ? unicorn->GetPosition() : NuvVector3{};
    };
    auto atReturn = [&] {
        stepsAtReturn = WholeApp::Game()->GetStepCount();
        unicornAtReturn = unicornAt();
        wishesAtReturn = WholeApp::Game()->GetActiveWish();
    };
    auto stillSinceReturn = [&] {
        const NuvVector3 at = unicornAt();
        const bool unicorn =
            WholeApp::Game()->GetUnicornObject() && at.x == unicornAtReturn.x && at.y == unicornAtReturn.y;
        return "window " + WholeApp::NameOf(WholeApp::Current()) + ", state " +
               std::to_string(WholeApp::Game()->GetGameState()) + ", count-down over " +
               (WholeApp::Frozen() ? "no" : "yes") + ", steps since the return " +
               std::to_string(WholeApp::Game()->GetStepCount() - stepsAtReturn) + ", unicorn still " +
               (unicorn ? "yes" : "no") + ", wishes ended since " +
               std::to_string(WholeApp::Game()->GetActiveWish() - wishesAtReturn) + ", run's sounds paused " +
               GameSoundsPaused();
    };
    std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         nullptr, 30},
        // Seeded: the same course every run, on which the unicorn is still
        // running at the last Escape.
        {"PLAY", nullptr,
         [&] {
             app.Seed(1234);
             app.Tap(WholeApp::Current(), "btn_play");
         },
         4},
        {"play",
         [&] {
             if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS))
                 app.Tap(WholeApp::Current(), "btn_go");
             return WholeApp::Playing();
         },
         nullptr, 30, 1800},
    };
    // The pause, from the step's condition on; what the world does is
    // counted from the pause menu's return (or the window's).
    auto pause = [&](PauseBy how, const std::string& label, std::function<bool()> ready) {
        if (how == LEAVE) {
            steps.push_back({label + ": window left", std::move(ready), [&] { app.Focus(false); }, 6});
            steps.push_back({"window back", nullptr,
                             [&] {
                                 app.Focus(true);
                                 atReturn();
                             },
                             10});
            return;
        }
        steps.push_back({label + (how == ESCAPE ? ": Escape" : ": pause button"), std::move(ready),
                         [&app, &atReturn, how] {
                             atReturn();
                             if (how == ESCAPE)
                                 app.Key(SDLK_ESCAPE);
                             else
                                 app.Tap(WholeApp::Current(), "btn_pause");
                         },
                         10});
    };
    auto pauseMenuUp = [] { return WholeApp::IsCurrent("GamePause"); };
    pause(c.first, "paused", nullptr);
    steps.push_back({"RESUME", pauseMenuUp, tapCurrent("btn_resume"), 2});
    pause(c.again, "paused during the count-down", [] { return ResumeDigitsShown() == "2"; });
    if (c.untouched)
        // Ten seconds of the game's frames, and the first count-down's
        // animation over (it ends on its own clock).
        steps.push_back({"ten seconds untouched", [&] { return ++waited >= 300 && !WholeApp::Frozen(); },
                         nullptr, 0, 900, stillSinceReturn});
    const std::vector<wholeapp::Step> rest = {
        {"RESUME again", pauseMenuUp, tapCurrent("btn_resume"), 0},
        {"count-down over",
         [&] {
             if (NoteNewDigit(counted)) stepsCounting = WholeApp::Game()->GetStepCount() - stepsAtReturn;
             return !counted.empty() && !WholeApp::Frozen();
         },
         nullptr, 0, 600,
         [&] {
             return "count-down shown: " + counted +
                    ", steps since the return as it counted: " + std::to_string(stepsCounting);
         }},
        {"plays on", [] { return WholeApp::Playing(); }, atReturn, 20, 900,
         [&] {
             return "steps go on " +
                    std::string(WholeApp::Game()->GetStepCount() > stepsAtReturn ? "yes" : "no") +
                    ", run's sounds paused " + GameSoundsPaused();
         }},
        {"Escape again", nullptr, [&] { app.Key(SDLK_ESCAPE); }, 10, 900,
         [] { return "run's sounds paused " + GameSoundsPaused(); }},
        {"quit", nullptr, tapCurrent("btn_quit"), 2},
        {"main menu again",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         atReturn, 20, 900,
         [&] {
             return "menu steps go on " +
                    std::string(WholeApp::Game()->GetStepCount() > stepsAtReturn ? "yes" : "no") +
                    ", run's sounds paused " + GameSoundsPaused();
         }},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    zovtest::TempDir home("wholepause");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    // The run's sounds pause with the pause menu (also when an earlier
    // count-down ends under it) and play on with play, and in the menu after.
    if (c.untouched) {
        EXPECT_NE(summary.find("ten seconds untouched: window GamePause, state 8, count-down over yes, steps "
                               "since the return 0, unicorn still yes, wishes ended since 0, run's sounds "
                               "paused yes"),
                  std::string::npos)
            << summary;
    }
    EXPECT_NE(summary.find("plays on: steps go on yes, run's sounds paused no"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Escape again: run's sounds paused yes"), std::string::npos) << summary;
    EXPECT_NE(
        summary.find("count-down over: count-down shown: 3 2 1, steps since the return as it counted: 0"),
        std::string::npos)
        << summary;
    EXPECT_NE(summary.find("main menu again: menu steps go on yes, run's sounds paused no"),
              std::string::npos)
        << summary;
}
}  // namespace

// A run paused by leaving the window during the count-down stays paused until
// RESUME, whether Escape or leaving the window paused it first.
TEST(WholeGame, ARunPausedByLeavingTheWindowStaysPausedUntilResume) {
    using enum PauseBy;
    for (const PauseCase& c : {PauseCase{"Escape, then leaving the window", ESCAPE, LEAVE, true},
                               PauseCase{"leaving the window twice", LEAVE, LEAVE, true}})
        PauseDuringTheCountDown(c);
}

// Escape and the pause button raise the pause menu during the count-down's
// digits as they do in play, and the run stays paused until RESUME.
TEST(WholeGame, EscapeOrThePauseButtonDuringTheCountDownPausesUntilResume) {
    using enum PauseBy;
    for (const PauseCase& c : {PauseCase{"Escape twice", ESCAPE, ESCAPE, true},
                               PauseCase{"Escape, then the pause button", ESCAPE, BUTTON, true},
                               PauseCase{"Escape twice, RESUME at once", ESCAPE, ESCAPE, false}})
        PauseDuringTheCountDown(c);
}

// ---------------------------------------------------------------------------
// The menu keys of one frame act once and in their order, in the shipped game:
// the keys pushed together reach the game in one frame. On the pause menu with
// RESTART selected (by Down), Escape then Return closes the menu (a
// count-down, no restart), Return then Escape restarts (no pause menu over the
// new run), Escape alone closes it; Escape in the store and in the credits
// leaves nothing for the run played next.
namespace {
using wholeapp::WholeApp;

int g_restarts = 0;
int g_countdowns = 0;
void CountRestart() {
    ++g_restarts;
}
void CountCountdown() {
    ++g_countdowns;
}

bool PauseButtonShown() {
    MainFlowNode* game = WholeApp::Game();
    return game && game->GetHUD() && game->GetHUD()->IsPauseButtonShown();
}

std::string PauseSelection() {
    NuvUINode* nav = WholeApp::FindNode(WholeApp::Current(), "nav");
    NuvUINode* selected = WholeApp::IsCurrent("GamePause") && nav ? nav->GetSelectedNode() : nullptr;
    return selected ? selected->GetNodeName().c_str() : "";
}

bool OnMainMenu() {
    return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
           WholeApp::Still("btn_play");
}

struct KeysCase {
    std::string name;
    // Where the keys are pressed: "pause" (the pause menu, RESTART
    // selected), "store" or "credits" (from the main menu).
    std::string where;
    std::vector<SDL_Keycode> keys;
    // What the game does after: the count-downs and restarts it made, and
    // whether the pause menu came up after the keys.
    int countdowns, restarts;
};

// The case played in a game of its own: what the game did after the keys,
// once it has been in play (not paused, not counting down) for 45 frames or
// has stayed on the pause menu for 60.
std::string PlayKeysCase(const KeysCase& c) {
    WholeApp app;
    app.UseBackToBackFrames();
    int running = 0, playing = 0, paused = 0;
    bool pauseSeen = false;
    int restartsAtKeys = 0, countdownsAtKeys = 0;
    auto hook = [] {
        QirEventsManager* hub = QirApplication::Get()->m_eventsManager;
        hub->GameRestarted.AddFunction(&CountRestart);
        hub->RunResumed.AddFunction(&CountCountdown);
    };
    auto keys = [&app, &c, &restartsAtKeys, &countdownsAtKeys] {
        restartsAtKeys = g_restarts;
        countdownsAtKeys = g_countdowns;
        for (SDL_Keycode key : c.keys) app.Key(key);
    };
    // In play with the pause button up, the unicorn running.
    auto inPlay = [&app, &running] {
        if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) &&
            WholeApp::Still("btn_go"))
            app.Tap(WholeApp::Current(), "btn_go");
        running = WholeApp::Playing() && PauseButtonShown() ? running + 1 : 0;
        return running >= 20;
    };
    // The boot passes the initial-load interstitial on its way in.
    std::vector<wholeapp::Step> steps = {{"main menu", OnMainMenu, hook, 2, 1800}};
    if (c.where == "store" || c.where == "credits") {
        const bool store = c.where == "store";
        steps.push_back({c.where, nullptr,
                         [&app, store] { app.Tap(WholeApp::Current(), store ? "btn_store" : "btn_credits"); },
                         2});
        steps.push_back({"keys",
                         [store] {
                             return store
                                        ? WholeApp::ActiveFlowNode() == "StoreFlowNode" &&
                                              WholeApp::IsCurrent("StoreMain") && WholeApp::Still("btn_back")
                                        : WholeApp::IsCurrent("Credits") &&
                                              WholeApp::GameIn(MainFlowNode::STATE_CREDITS);
                         },
                         // The store's load and its interstitial take seconds
                         // of a loaded machine's frames.
                         keys, 10, 3600});
        if (store)
            steps.push_back({"back", nullptr, [&app] { app.Tap(WholeApp::Current(), "btn_back"); }, 2});
        steps.push_back({"main menu again", OnMainMenu, nullptr, 2, 1800});
    }
    steps.push_back({"PLAY", nullptr,
                     [&app] {
                         app.Seed(1234);
                         app.Tap(WholeApp::Current(), "btn_play");
                     },
                     2});
    if (c.where == "pause") {
        steps.push_back({"play", inPlay, [&app] { app.Key(SDLK_ESCAPE); }, 2, 1800});
        steps.push_back({"pause menu",
                         [] { return WholeApp::IsCurrent("GamePause") && WholeApp::Still("nav"); },
                         [&app] { app.Key(SDLK_DOWN); }, 2});
        steps.push_back({"keys", [] { return PauseSelection() == "btn_restart"; }, keys, 0});
    }
    steps.push_back({"after the keys",
                     [&] {
                         paused = WholeApp::IsCurrent("GamePause") ? paused + 1 : 0;
                         pauseSeen = pauseSeen || paused > 0;
                         if (WholeApp::IsCurrent("GameBoosts") &&
                             WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) && WholeApp::Still("btn_go"))
                             app.Tap(WholeApp::Current(), "btn_go");
                         playing = WholeApp::Playing() ? playing + 1 : 0;
                         // In play again, or left paused.
                         return playing >= 45 || paused >= 60;
                     },
                     nullptr, 0, 1200,
                     [&] {
                         return "count-downs " + std::to_string(g_countdowns - countdownsAtKeys) +
                                ", restarts " + std::to_string(g_restarts - restartsAtKeys) +
                                ", pause menu seen " + (pauseSeen ? "yes" : "no") + "; " + WholeApp::Stack();
                     }});
    zovtest::TempDir home("menukeys");
    return app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
}
}  // namespace

TEST(WholeGame, MenuKeysOfOneFrameActOnceInTheirOrder) {
    const std::vector<KeysCase> cases = {
        {"pause menu: Escape and Return", "pause", {SDLK_ESCAPE, SDLK_RETURN}, 1, 0},
        {"pause menu: Return and Escape", "pause", {SDLK_RETURN, SDLK_ESCAPE}, 0, 1},
        {"pause menu: Escape alone", "pause", {SDLK_ESCAPE}, 1, 0},
        {"store: Escape twice", "store", {SDLK_ESCAPE, SDLK_ESCAPE}, 0, 0},
        {"credits: Escape twice", "credits", {SDLK_ESCAPE, SDLK_ESCAPE}, 0, 0},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string summary = PlayKeysCase(c);
        std::cout << c.name << "\n" << summary;
        const std::string expected = "after the keys: count-downs " + std::to_string(c.countdowns) +
                                     ", restarts " + std::to_string(c.restarts) +
                                     ", pause menu seen no; window GameWindow";
        EXPECT_NE(summary.find(expected), std::string::npos) << summary;
    }
}
