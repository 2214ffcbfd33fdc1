// A whole game without a window: the shipped bundle, a fresh profile, the
// main flow node on a fixed frame clock (exactly one simulation step per
// frame after the first, or an uneven clock), a seeded C generator, touches
// (or keys) from a script, and doubles that record what the game reports to
// the leaderboards and the analytics layer. The menu buttons a player would press are pressed by the
// harness as the states come up: play, accept the boosts, refuse (or take) a
// continue, the next wish, the goal screen and the exit to the menu.
#pragma once

#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>

#include "GameReporting.h"
#include "MainFlowNode.h"
#include "NuvFilePath.h"
#include "NuvTouchController.h"
#include "NuvFrameClock.h"
#include "NuvTimeSource.h"
#include "EruptorComponent.h"
#include "GiantComponent.h"
#include "PlatformDefinition.h"
#include "PlatformNameTable.h"
#include "QirResourceSetLoader.h"
#include "ScoreTracker.h"
#include "TerrainManager.h"
#include "SharedResourceHolder.h"
#include "UnicornFixture.h"
#include "WorldEnvironment.h"
#include "ZovKeyboardActions.h"
#include "../platform/SDLEventsTestSupport.h"

namespace wholegame {

class RecordingReporting : public GameReporting {
public:
    void SubmitScore(int board, int score) override {
        calls.push_back("submit " + std::to_string(board) + " " + std::to_string(score));
    }
    void RemoveUncommittedScores() override { calls.push_back("withdraw"); }
    void RequestTopScores(int board) override { calls.push_back("top " + std::to_string(board)); }
    void LogEvent(const char* name, const char* parameter, float value, int set) override {
        std::ostringstream line;
        line << "log " << name << " " << parameter << " " << value << " " << set;
        calls.push_back(line.str());
    }
    std::vector<std::string> calls;
};

class FixedClock : public MainFlowNode::FrameClock {
public:
    float NextFrameSeconds() override { return seconds; }
    float seconds = MainFlowNode::kStep;
};

// Frames of an uneven number of simulation steps, the pattern over and over
// (e.g. 1, 0, 2: a frame that runs no step and one that runs two, as a frame
// rate off the step's gives them). The first frame also brings half a step,
// which keeps the node's remainder off the step's edge.
class UnevenClock : public MainFlowNode::FrameClock {
public:
    explicit UnevenClock(std::vector<int> steps = {1, 0, 2}) : pattern(std::move(steps)) {}
    float NextFrameSeconds() override {
        const int steps = pattern[next++ % pattern.size()];
        const float extra = first ? 0.5f : 0.0f;
        first = false;
        return (float(steps) + extra) * MainFlowNode::kStep;
    }
    std::vector<int> pattern;
    size_t next = 0;
    bool first = true;
};

// One scripted input: at a simulation step, a touch going down or up on a side.
struct ScriptEvent {
    int step = 0;
    bool down = true;
    bool left = true;
};

// "<step> down|up left|right" lines; '#' starts a comment.
inline std::vector<ScriptEvent> ParseScript(const std::string& text) {
    std::vector<ScriptEvent> events;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ScriptEvent e;
        std::string what, side;
        if (!(fields >> e.step >> what >> side)) continue;
        e.down = what == "down";
        e.left = side == "left";
        events.push_back(e);
    }
    return events;
}

class WholeGame;

struct Options {
    std::vector<ScriptEvent> script;
    // Called before every frame (a player that looks at the game and touches).
    std::function<void(WholeGame&)> player;
    unsigned seed = 1234;
    bool tutorialViewed = false;
    bool takeFirstContinue = false;
    // Continues taken in all (beyond the first one above).
    int continuesToTake = 0;
    // The summary also tells the course: the highest stage played, and the
    // giants and eruptors met.
    bool reportCourse = false;
    int maxFrames = 60 * 60 * 6;
};

class WholeGame {
public:
    static constexpr float kWidth = 1024.0f;

    // overrides: game settings written over the shipped ones (UnicornFixture.h).
    explicit WholeGame(const std::vector<std::pair<std::string, float>>& overrides = {}) : course(overrides) {
        services.hub = &course.hub;
        services.profile = &course.profile;
        services.store = course.store.get();
        services.touches = &touches;
        services.reporting = &reporting;
        services.loader = &loader;
        services.screenWidth = kWidth;
        services.clock = &clock;
        services.resourceHolder = &resourceHolder;
        node.SetServices(services);
        lockStep.SetDeltaLimits(0.1f, 0.1f);
        Record(true);
    }
    ~WholeGame() {
        node.OnExit();
        Record(false);
        // The sets the game switched in stay global: the next game starts without them.
        for (const char* set : {"ZOV2GameResourceSet", "ZOV2MainResourceSet", "QirMenuResourceSet_Sky"})
            loader.UnloadIfReferenced(set);
    }

    // Plays from the main menu to the main menu again; the summary of the game.
    std::string Play(const Options& options) {
        IGameFlow::SetActive(nullptr);
        std::srand(options.seed);
        if (options.tutorialViewed) course.profile.SetTutorialViewed(true);
        node.OnEnter();
        ReadCollision();
        node.Update(NuvTimeStep{});
        node.StartGame();
        size_t next = 0;
        bool finished = false;
        for (int frame = 0; frame < options.maxFrames && !finished; ++frame) {
            while (next < options.script.size() && options.script[next].step <= node.GetStepCount())
                Touch(options.script[next++]);
            if (options.player) options.player(*this);
            RestTouches();
            if (keys) keys->controllers->Update();
            node.Update(NuvTimeStep{});
            ++frames;
            switch (node.GetGameState()) {
                case MainFlowNode::STATE_BOOSTS:
                    node.AcceptBoosts();
                    break;
                case MainFlowNode::STATE_PLAY:
                    ++playSteps;
                    if (options.reportCourse) WatchCourse();
                    break;
                case MainFlowNode::STATE_CONTINUE:
                    ++continueOffers;
                    if ((options.takeFirstContinue && node.GetTotalContinues() == 0) ||
                        node.GetTotalContinues() < options.continuesToTake)
                        node.ContinueYes();
                    else
                        node.ContinueNo();
                    break;
                case MainFlowNode::STATE_WISH_RESULTS:
                case MainFlowNode::STATE_FINAL_RESULTS:
                    if (node.GetCountdown() > 0.0f) break;
                    if (node.GetActiveWish() < 3) {
                        node.ContinueGame();
                    } else {
                        node.FinishGame();
                        node.RequestExit();
                    }
                    break;
                case MainFlowNode::STATE_MAIN_MENU:
                    finished = frame > 0 && node.GetActiveWish() > 0;
                    break;
                default:
                    break;
            }
        }
        std::string summary = Summary(finished);
        if (options.reportCourse) {
            std::ostringstream course;
            course << "stage_max " << maxStage << "\ngiants " << giants.size() << "\neruptors "
                   << eruptors.size() << "\n";
            summary += course.str();
        }
        return summary;
    }

    // Touches for the scripted inputs (ids per side); keys after UseKeys.
    void Touch(const ScriptEvent& e) {
        if (keys) {
            down[e.left ? 0 : 1] = e.down;
            keys->keyboard->HandleEvent(
                sdltest::Key(e.down ? SDL_KEYDOWN : SDL_KEYUP, e.left ? SDLK_SPACE : SDLK_RIGHT));
            return;
        }
        NuvTouchEventList list;
        const uintptr_t id = e.left ? 11 : 12;
        list.push_back(NuvTouchEvent(id, NuvTouchSample{0.0, e.left ? 100.0f : kWidth - 100.0f, 300.0f, 0}));
        down[e.left ? 0 : 1] = e.down;
        if (e.down)
            touches.OnTouchesBegan.Fire(list);
        else
            touches.OnTouchesEnded.Fire(list);
    }

    // From here on the players press keys, Space for the left side and Right
    // for the right, through the keyboard controller and the game's input
    // actions as the window gives them; the controllers are updated once a
    // frame, before the game's frame.
    void UseKeys() {
        if (keys) return;
        keys = std::make_unique<zovtest::KeyboardActions>(int(kWidth));
        services.actions = keys->game;
        node.SetServices(services);
    }

    // A touch counts on its side for one step only: a finger resting on the
    // screen keeps a side down through the game's input actions, as a held
    // key or mouse button does. With holdTouches a side that is down is
    // touched again before every step, which holds it the same way.
    bool holdTouches = false;
    bool down[2] = {false, false};

    std::string Summary(bool finished) const {
        std::ostringstream out;
        out << "finished " << finished << "\n";
        for (const Wish& w : wishes)
            out << "wish " << w.index << " score " << w.score << " distance " << w.distance << " coins "
                << w.coins << " premium " << w.premium << "\n";
        for (const auto& [name, count] : counts) out << "event " << name << " " << count << "\n";
        for (const std::string& call : reporting.calls) out << call << "\n";
        out << "game_ended " << gameEndedScore << " " << gameEndedDistance << "\n";
        return out.str();
    }

    unicorntest::Course course;
    MainFlowNode::Services services;
    NuvTouchController touches;
    // The key path, after UseKeys.
    std::unique_ptr<zovtest::KeyboardActions> keys;
    RecordingReporting reporting;
    QirResourceSetLoader loader;
    FixedClock clock;
    // The application's holder of shared resource references, which the
    // node empties when it exits.
    SharedResourceHolder resourceHolder;
    // The node's time source, as the application gives it (its first
    // lock-step source, bounded to 0.1 s); its step counts once the fixed
    // clock is taken away (SetFrameClock(nullptr)).
    NuvFrameClock frameClock{NuvTime()};
    NuvLockStepTimeSource lockStep{&frameClock, 0, false, 60.0f};
    MainFlowNode node{nullptr, &lockStep};
    struct Wish {
        int index, score, distance, coins, premium;
    };
    std::vector<Wish> wishes;
    std::map<std::string, int> counts;
    int gameEndedScore = -1, gameEndedDistance = -1;
    int maxStage = -1;
    int giantWarnings = 0;
    std::set<QirGameObject*> giants, eruptors;
    // Steps of play over every game this harness played, and the play step
    // at which the first giant warned and the first eruptor came on screen
    // (-1: not yet).
    int playSteps = 0;
    int continueOffers = 0;
    int firstGiantStep = -1, firstEruptorStep = -1;
    int frames = 0;

private:
    void RestTouches() {
        if (!holdTouches) return;
        for (int side = 0; side < 2; ++side) {
            if (!down[side]) continue;
            NuvTouchEventList list;
            list.push_back(NuvTouchEvent(
                side == 0 ? 11 : 12, NuvTouchSample{0.0, side == 0 ? 100.0f : kWidth - 100.0f, 300.0f, 0}));
            touches.OnTouchesBegan.Fire(list);
        }
    }
    void WatchCourse() {
        const TerrainManager* terrain = node.GetTerrainManager();
        if (!terrain) return;
        maxStage = std::max(maxStage, terrain->GetStage());
        for (QirGameObject* object : terrain->GetLevelObjects()) {
            if (object->GetComponent<GiantComponent>()) giants.insert(object);
            if (object->GetComponent<EruptorComponent>()) {
                eruptors.insert(object);
                const QirGameObject* unicorn = node.GetUnicornObject();
                if (firstEruptorStep < 0 && unicorn &&
                    object->GetPosition().x < unicorn->GetPosition().x + 40.0f)
                    firstEruptorStep = playSteps;
            }
        }
    }
    void ReadCollision() {
        TerrainManager* terrain = node.GetTerrainManager();
        if (!terrain) return;
        const char* folder = GetWorldEnvironment(course.profile.GetWorld())->environmentFolder;
        for (int i = 0; i < kPlatformNameCount; ++i) {
            const std::string path =
                std::string("fs:") + folder + "_platforms/" + GetPlatformName(i)->name + ".dae.xml";
            if (PlatformDefinition* piece = terrain->GetPlatformDefinition(GetPlatformName(i)->name))
                piece->ParseCollisionFile(NuvFilePath(path.c_str()));
        }
    }
    void Count(const char* name) { ++counts[name]; }
    void OnResults(int wish) {
        const ScoreTracker* score = node.GetScoreTracker();
        wishes.push_back({wish, node.GetWishScore(wish), score ? int(score->GetWishDistance(wish)) : 0,
                          node.GetWishCoins(), node.GetWishPremium()});
    }
    void OnGameEnded(int score, int distance) {
        gameEndedScore = score;
        gameEndedDistance = distance;
    }
// clang-format off (one event a line; the formatter reflows such lists anew on every pass)
#define WHOLE_GAME_EVENTS(X)                 \
    X(UnicornJumped, "jump")                 \
    X(UnicornDashed, "dash")                 \
    X(FairyCollected, "fairy")               \
    X(HoopJumped, "hoop")                    \
    X(StarDashed, "star")                    \
    X(WishEndedOnPlatform, "death_platform") \
    X(WishEndedByFall, "death_fall")         \
    X(WishEndedOnStar, "death_star")         \
    X(WishEndedByGiant, "death_giant")       \
    X(WishEndedByGiantLaser, "death_laser")  \
    X(RunStarted, "game_started")            \
    X(RunPlayStarted, "game_intro")          \
    X(UnicornLanded, "landed")
// clang-format on
#define WHOLE_GAME_HANDLER(member, name) \
    void On##member() {                  \
        Count(name);                     \
    }
    WHOLE_GAME_EVENTS(WHOLE_GAME_HANDLER)
    void OnCurrency(int) {
        Count("currency");
    }
    void OnWishStarted(int) {
        Count("wish_started");
    }
    void OnWishOver(int) {
        Count("wish_over");
    }
    void OnGiantWarning(QirGameObject*) {
        ++giantWarnings;
        if (firstGiantStep < 0) firstGiantStep = playSteps;
    }
    void OnScore(int, int, int, bool) {
        Count("score_changed");
    }

    void Record(bool add) {
        QirEventsManager& hub = course.hub;
#define WHOLE_GAME_LINK(member, name)                       \
    if (add)                                                \
        hub.member.AddMethod(this, &WholeGame::On##member); \
    else                                                    \
        hub.member.RemoveMethod(this, &WholeGame::On##member);
        WHOLE_GAME_EVENTS(WHOLE_GAME_LINK)
        if (add) {
            hub.CurrencyCollected.AddMethod(this, &WholeGame::OnCurrency);
            hub.WishEnded.AddMethod(this, &WholeGame::OnWishStarted);
            hub.WishLost.AddMethod(this, &WholeGame::OnWishOver);
            hub.ScoreChanged.AddMethod(this, &WholeGame::OnScore);
            hub.GiantWarning.AddMethod(this, &WholeGame::OnGiantWarning);
            hub.WishResultsShown.AddMethod(this, &WholeGame::OnResults);
            hub.GameEnded.AddMethod(this, &WholeGame::OnGameEnded);
        } else {
            hub.CurrencyCollected.RemoveMethod(this, &WholeGame::OnCurrency);
            hub.WishEnded.RemoveMethod(this, &WholeGame::OnWishStarted);
            hub.WishLost.RemoveMethod(this, &WholeGame::OnWishOver);
            hub.ScoreChanged.RemoveMethod(this, &WholeGame::OnScore);
            hub.GiantWarning.RemoveMethod(this, &WholeGame::OnGiantWarning);
            hub.WishResultsShown.RemoveMethod(this, &WholeGame::OnResults);
            hub.GameEnded.RemoveMethod(this, &WholeGame::OnGameEnded);
        }
    }
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace wholegame
