// A new player's first games through the real start-up and the shipped
// windows, from a fresh home and without skipping anything: a beginner who
// does what each tutorial prompt says half a second after its popup is fully
// drawn (NewPlayerBeginner.h), then the ordinary player of HumanPlayer.h, runs with
// the keys (Space jumps, Right dashes) and answers every screen as a player
// would (PLAY, GO, NEXT, no thanks to a continue, the obvious button of a
// popup). The tutorial ends in the first game; within seven games the boosts
// screen opens before a game and a death offers a continue.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "HumanPlayer.h"
#include "NewPlayerBeginner.h"
#include "QirEventsManager.h"
#include "QirApplication.h"
#include "QirWindowSystem.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"
#include "../platform/SDLEventsTestSupport.h"

namespace {

using wholeapp::WholeApp;

// Six simulation steps a frame, as on a device drawing 10 frames a second:
// a third of the frames (and so of the drawing) of the harness's own clock
// for the same games. Set again every frame, after the harness sets its own.
class TenFramesASecond : public MainFlowNode::FrameClock {
public:
    float NextFrameSeconds() override { return 6.0f * MainFlowNode::kStep + 1e-6f; }
};

// The boosts come with the first rank, three goals done: most players get
// there in three to five games, one whose goals drawn (they follow the
// menus' pace on this machine) are slower to reach may take two more.
constexpr int kGames = 7;

class NewPlayer {
public:
    explicit NewPlayer(WholeApp& app) : m_app(app), m_player(7) { m_player.reaction = 0.5f; }

    int games = 0;
    int tutorialGames = -1;  // games started when the tutorial was over
    int boostsGame = -1;     // the game before which the boosts screen opened
    int continueGame = -1;   // the game in which a continue was offered
    std::vector<std::string> popups;

    bool Done() const { return boostsGame > 0 && continueGame > 0; }
    // The game shut down, and its hub with it: nothing is left to unlink from.
    void GameShutDown() { m_beginner.HubGone(); }

    // Once a frame: plays, or answers the screen in front of it. True once
    // both moments came, or after the last game allowed.
    bool Frame() {
        if (Done() || games > kGames) return true;
        MainFlowNode* game = WholeApp::Game();
        if (!game) return false;
        QirApplication* application = QirApplication::Get();
        m_beginner.Listen(application ? application->m_eventsManager : nullptr);
        const bool tutorial = !WholeApp::Profile() || !WholeApp::Profile()->IsTutorialViewed();
        if (tutorialGames < 0 && !tutorial) tutorialGames = games;
        game->SetFrameClock(&m_clock);
        wholegame::KeyboardHands keys{*game};
        m_beginner.Play(keys, m_player, tutorial);  // lifts whatever it held off play
        if (WholeApp::Playing()) return false;
        // A screen gets a moment to settle before the player answers it.
        const std::string screen = WholeApp::Stack();
        if (screen != m_screen) {
            m_screen = screen;
            m_wait = 20;
            if (std::getenv("ZOV_NEWPLAYER_DEBUG"))
                std::fprintf(stderr, "game %d: %s, popup %s\n", games, screen.c_str(),
                             WholeApp::NameOf(WholeApp::TopPopup()).c_str());
        }
        if (m_wait-- > 0) return false;
        m_wait = 30;
        if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground()) {
            if (continueGame < 0) continueGame = games;
            if (Done()) return true;
            m_app.Tap(WholeApp::Foreground(), "btn_no");
        } else {
            if (QirWindow* top = WholeApp::TopPopup()) {
                const std::string name = WholeApp::NameOf(top);
                if (popups.empty() || popups.back() != name) popups.push_back(name);
            } else if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS)) {
                if (boostsGame < 0) boostsGame = games;
                if (Done()) return true;
            }
            if (!m_app.GoOn(m_taps) && WholeApp::IsCurrent("MainMenu") &&
                WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU)) {
                ++games;
                m_app.Tap(WholeApp::Current(), "btn_play");
            }
        }
        return false;
    }

private:
    WholeApp& m_app;
    wholegame::HumanPlayer m_player;
    wholegame::NewPlayerBeginner m_beginner;
    TenFramesASecond m_clock;
    std::string m_screen;
    int m_wait = 0;
    int m_taps = 0;
};

// Driven by the game's frames (two simulation steps each), not the clock:
// the same games on a busy machine. ZOV_NEWPLAYER_DEBUG=1 prints each screen
// the player meets.
TEST(NewPlayerApp, EndsTheTutorialInTheFirstGameAndMeetsTheBoostsScreenAndAContinueWithinSeven) {
    WholeApp app;
    NewPlayer player(app);
    const std::vector<wholeapp::Step> steps = {
        {"first games", [&player] { return player.Frame(); }, nullptr, 2, 60 * 60 * 30,
         [&player] {
             std::string line = "games " + std::to_string(player.games) + ", tutorial over after " +
                                std::to_string(player.tutorialGames) + ", boosts before game " +
                                std::to_string(player.boostsGame) + ", continue in game " +
                                std::to_string(player.continueGame) + ", popups";
             for (const std::string& popup : player.popups) line += " " + popup;
             return line + "; " + WholeApp::Stack();
         }},
    };
    zovtest::TempDir home("newplayerapp");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps);
    player.GameShutDown();
    std::cout << summary;
    EXPECT_EQ(player.tutorialGames, 1) << summary;
    EXPECT_GT(player.boostsGame, 0) << summary;
    EXPECT_LE(player.boostsGame, kGames) << summary;
    EXPECT_GT(player.continueGame, 0) << summary;
    EXPECT_LE(player.continueGame, kGames) << summary;
}

// The tutorial played again and again from the menu with keys, on a frame
// clock of uneven frames (1, 0 and 2 steps), by beginners whose presses are
// moved by a step at a time across the clock's frames and whose jump dash's
// dash comes at a given time after its jump. Each play ends once the tutorial
// is over (quit from the pause menu); then the tutorial is made new again.
class TutorialReplays {
public:
    struct Play {
        int delaySteps;
        float thenDash;
        std::vector<int> prompts;  // met in the play's first try
        int wishesEnded = -1;      // when the tutorial ended (-1: it did not)
    };
    TutorialReplays(WholeApp& app, std::vector<Play> plays_) : plays(std::move(plays_)), m_app(app) {}

    std::vector<Play> plays;

    // Once a frame: true when every play is over, or one failed.
    bool Frame() {
        MainFlowNode* game = WholeApp::Game();
        if (!game) return false;
        if (m_beginner) {
            QirApplication* application = QirApplication::Get();
            m_beginner->Listen(application ? application->m_eventsManager : nullptr);
            game->SetFrameClock(&m_clock);
            wholegame::KeyboardHands keys{*game};
            m_beginner->Step(keys);
            Play& play = plays[m_play];
            if (WholeApp::Profile() && WholeApp::Profile()->IsTutorialViewed()) {
                play.wishesEnded = game->GetActiveWish();
                End(play);
                m_app.Key(SDLK_ESCAPE);  // pauses the run, to quit it
                m_wait = 20;
                return false;
            }
            // A wish lost before the tutorial's end is the play's failure.
            if (game->GetActiveWish() > 0) {
                End(play);
                return true;
            }
            // On the way in, a popup is answered and a PLAY that did not take
            // (the menu still moving in) is tapped again.
            if (!WholeApp::GameIn(MainFlowNode::STATE_PLAY) && m_wait-- <= 0) {
                m_wait = 30;
                if (QirWindow* top = WholeApp::TopPopup())
                    m_app.AnswerPopup(top, m_taps);
                else if (WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU))
                    m_app.Tap(WholeApp::Current(), "btn_play");
            }
            return false;
        }
        if (m_wait-- > 0) return false;
        m_wait = 20;
        if (WholeApp::IsCurrent("GamePause")) {
            m_app.Tap(WholeApp::Current(), "btn_quit");
        } else if (QirWindow* top = WholeApp::TopPopup()) {
            m_app.AnswerPopup(top, m_taps);
        } else if (WholeApp::Playing()) {
            m_app.Key(SDLK_ESCAPE);  // the pause did not come: again
        } else if (WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU)) {
            if (m_play + 1 >= int(plays.size())) return m_play >= 0;
            ++m_play;
            if (WholeApp::Profile()) WholeApp::Profile()->SetTutorialViewed(false);
            m_beginner = std::make_unique<wholegame::NewPlayerBeginner>();
            m_beginner->stepsPerFrame = 0;  // it may press on any frame
            m_beginner->delaySteps = plays[m_play].delaySteps;
            m_beginner->thenDash = plays[m_play].thenDash;
            m_beginner->glideHold = 1.2f;
            m_app.Tap(WholeApp::Current(), "btn_play");
            m_wait = 30;
        }
        return false;
    }

    // The game shut down, and its hub with it.
    void GameShutDown() {
        if (m_beginner) m_beginner->HubGone();
    }

private:
    void End(Play& play) {
        std::vector<int> kinds;
        for (const auto& p : m_beginner->prompts) kinds.push_back(p.kind);
        play.prompts = wholegame::FirstTry(kinds);
        m_beginner->Listen(nullptr);
        m_beginner.reset();
    }

    WholeApp& m_app;
    wholegame::UnevenClock m_clock;
    std::unique_ptr<wholegame::NewPlayerBeginner> m_beginner;
    int m_play = -1;
    int m_wait = 0;
    int m_taps = 0;
};

TEST(NewPlayerApp, ABeginnerOnKeysWithUnevenFramesEndsTheTutorialInTheFirstWish) {
    WholeApp app;
    app.UseBackToBackFrames();
    TutorialReplays replays(app, {{0, 0.2f, {}}, {1, 0.3f, {}}, {2, 0.4f, {}}});
    const std::vector<wholeapp::Step> steps = {
        {"tutorials", [&replays] { return replays.Frame(); }, nullptr, 2, 60 * 60 * 10},
    };
    zovtest::TempDir home("newplayerkeys");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps);
    replays.GameShutDown();
    std::cout << summary;
    for (const TutorialReplays::Play& play : replays.plays) {
        SCOPED_TRACE("presses " + std::to_string(play.delaySteps) + " steps later, dash " +
                     std::to_string(play.thenDash) + " s after the jump");
        EXPECT_EQ(play.prompts, wholegame::kLessons) << summary;
        EXPECT_EQ(play.wishesEnded, 0) << summary;
    }
}

}  // namespace
