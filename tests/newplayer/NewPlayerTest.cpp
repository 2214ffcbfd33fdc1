// A new player's first games with the shipped course and tuning: a beginner
// who does what the tutorial's prompts say (NewPlayerBeginner.h), then an
// ordinary player (HumanPlayer.h) who jumps and dashes with a human's
// reaction time and dies now and then. The tutorial must end in the first
// game, each lesson must clear for a beginner's presses across its window, and
// the course must bring a giant and an eruptor within five minutes of play
// (the first rank's goals: FirstRankTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "HumanPlayer.h"
#include "NewPlayerBeginner.h"
#include "ObjectKindDefinition.h"
#include "WholeGameHarness.h"

namespace {

struct FirstGames {
    int games = 0;
    int tutorialGames = -1;  // games played when the tutorial was over
    int continues = 0;
    float giantSeconds = -1.0f, eruptorSeconds = -1.0f, playSeconds = 0.0f;
};

// Games from a fresh profile until five minutes of play (or ten games): the
// tutorial played by a beginner who answers its prompts half a second late.
FirstGames PlayFirstGames(unsigned seed) {
    wholegame::WholeGame game;
    game.holdTouches = true;
    wholegame::HumanPlayer player(seed);
    wholegame::NewPlayerBeginner beginner(&game.course.hub);
    FirstGames out;
    wholegame::Options options;
    options.seed = seed;
    options.reportCourse = true;
    options.maxFrames = 60 * 60 * 10;
    options.player = [&](wholegame::WholeGame& g) {
        beginner.Play(g, player, !g.course.profile.IsTutorialViewed());
    };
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
        EXPECT_EQ(first.tutorialGames, 1) << "seed " << seed;
        EXPECT_GT(first.continues, 0) << "seed " << seed;
        EXPECT_GE(first.giantSeconds, 0.0f) << "seed " << seed;
        EXPECT_LT(first.giantSeconds, 300.0f) << "seed " << seed;
        EXPECT_GE(first.eruptorSeconds, 0.0f) << "seed " << seed;
        EXPECT_LT(first.eruptorSeconds, 300.0f) << "seed " << seed;
    }
}

namespace {

struct TutorialGame {
    std::vector<int> prompts;  // in the order they came, over the whole game
    std::vector<std::string> deaths;
    bool viewed = false;  // the tutorial is over after the game
};

// A beginner's hands: reactions from the popup fully drawn, and the frames
// its keys take to reach the game on its machine.
struct Beginner {
    float reaction, tap, again;
    int fps = 60, lateFrames = 0;
    float jumpReaction = -1.0f;  // for the jump and double jump prompts (< 0: reaction)
    int ignored = -1;
    float glideHold = 0.0f;
    // Keys instead of touches, on a frame clock of 1, 0 and 2 steps a frame
    // (fps unused), the presses delayed by that many steps.
    bool keys = false;
    int delaySteps = 0;
    float thenDash = 0.3f;
    std::map<int, float> reactionFor = {};
};

// One game from a fresh profile: the beginner follows the prompts until the
// tutorial is over, then the ordinary player plays on.
TutorialGame PlayTutorialGame(const Beginner& b, unsigned seed = 3) {
    wholegame::WholeGame game;
    wholegame::UnevenClock uneven;
    if (b.keys) {
        game.UseKeys();
        game.node.SetFrameClock(&uneven);
    }
    game.holdTouches = !b.keys;
    wholegame::NewPlayerBeginner beginner(&game.course.hub);
    beginner.reaction = b.reaction;
    beginner.tap = b.tap;
    beginner.again = b.again;
    beginner.ignored = b.ignored;
    beginner.glideHold = b.glideHold;
    beginner.jumpReaction = b.jumpReaction;
    beginner.lateFrames = b.lateFrames;
    beginner.stepsPerFrame = b.keys ? 0 : 60 / b.fps;
    beginner.delaySteps = b.delaySteps;
    beginner.thenDash = b.thenDash;
    beginner.reactionFor = b.reactionFor;
    wholegame::HumanPlayer player(seed);
    wholegame::Options options;
    options.seed = seed;
    // The first wish's tutorial and a little more.
    options.maxFrames = 60 * 60;
    TutorialGame out;
    struct Deaths {
        std::vector<std::string>& list;
        void Platform() { list.push_back("platform"); }
        void Fall() { list.push_back("fall"); }
        void Star() { list.push_back("star"); }
    } deaths{out.deaths};
    QirEventsManager& hub = game.course.hub;
    hub.WishEndedOnPlatform.AddMethod(&deaths, &Deaths::Platform);
    hub.WishEndedByFall.AddMethod(&deaths, &Deaths::Fall);
    hub.WishEndedOnStar.AddMethod(&deaths, &Deaths::Star);
    options.player = [&](wholegame::WholeGame& g) {
        beginner.Play(g, player, !g.course.profile.IsTutorialViewed());
    };
    game.Play(options);
    hub.WishEndedOnPlatform.RemoveMethod(&deaths, &Deaths::Platform);
    hub.WishEndedByFall.RemoveMethod(&deaths, &Deaths::Fall);
    hub.WishEndedOnStar.RemoveMethod(&deaths, &Deaths::Star);
    for (const auto& p : beginner.prompts) out.prompts.push_back(p.kind);
    out.viewed = game.course.profile.IsTutorialViewed();
    return out;
}

}  // namespace

// A beginner who does what each prompt says 0.4 s to 0.6 s after its popup
// is fully drawn (0.3 s to 0.9 s for the jump and double jump), with a short
// or a long tap, a quick or a slower second tap, glides held until the
// unicorn is down (or let go after a second), and keys that reach the game
// one or two frames late at 30 or 60 frames a second, meets every lesson once
// and ends the tutorial in the first wish of the first game: each lesson is
// laid out from the moment its popup is readable.
TEST(NewPlayer, ABeginnerFollowingThePromptsEndsTheTutorialInTheFirstWish) {
    const Beginner beginners[] = {
        // reaction, tap, again, fps, late frames, jump reaction, -, glide hold
        {0.5f, 0.12f, 0.35f},
        {0.4f, 0.08f, 0.25f, 60, 1},
        {0.4f, 0.2f, 0.4f, 30, 2},
        {0.6f, 0.08f, 0.3f, 60, 2},
        {0.6f, 0.2f, 0.35f, 30, 2},
        {0.5f, 0.12f, 0.35f, 30, 1},
        {0.6f, 0.12f, 0.4f, 30, 1},
        // The jumps answered early or late.
        {0.5f, 0.08f, 0.25f, 60, 0, 0.3f},
        {0.4f, 0.2f, 0.35f, 30, 1, 0.3f},
        {0.5f, 0.08f, 0.4f, 30, 2, 0.9f},
        {0.6f, 0.2f, 0.25f, 60, 2, 0.9f},
        // A glide's press let go after a second.
        {0.4f, 0.12f, 0.35f, 60, 1, -1.0f, -1, 1.0f},
        {0.6f, 0.12f, 0.35f, 30, 2, -1.0f, -1, 1.0f},
    };
    for (const Beginner& b : beginners) {
        SCOPED_TRACE("reaction " + std::to_string(b.reaction) + " jump " + std::to_string(b.jumpReaction) +
                     " tap " + std::to_string(b.tap) + " again " + std::to_string(b.again) + " at " +
                     std::to_string(b.fps) + " fps, " + std::to_string(b.lateFrames) +
                     " frames late, glide " + std::to_string(b.glideHold));
        const TutorialGame game = PlayTutorialGame(b);
        EXPECT_EQ(wholegame::FirstTry(game.prompts), wholegame::kLessons);
        EXPECT_TRUE(game.viewed);
    }
}

// Each lesson needs what its prompt asks: a beginner who lets one prompt
// pass dies at that lesson, before the next prompt, and tries again.
TEST(NewPlayer, ALessonLetPassEndsTheWishBeforeTheNextPrompt) {
    const struct {
        int ignored;
        const char* death;
    } cases[] = {{kKindTutorialJump, "platform"},
                 {kKindTutorialHoldToJump, "fall"},
                 {kKindTutorialDash, "star"},
                 {kKindTutorialDoubleJump, "fall"},
                 {kKindTutorialJumpDash, "platform"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("ignored " + std::to_string(c.ignored));
        Beginner b{0.5f, 0.12f, 0.35f};
        b.ignored = c.ignored;
        const TutorialGame game = PlayTutorialGame(b);
        const std::vector<int> first = wholegame::FirstTry(game.prompts);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.back(), c.ignored);
        ASSERT_FALSE(game.deaths.empty());
        EXPECT_EQ(game.deaths.front(), c.death);
    }
}

// Keys on a frame clock of uneven frames (1, 0 and 2 steps): each press is
// taken by the step after it wherever it falls. The beginner's presses are
// moved one step at a time across the clock's frames, the jump dash's dash
// comes 0.2 s, 0.3 s or 0.4 s after its jump, and the keys reach the game on
// time or a frame late.
TEST(NewPlayer, ABeginnerOnKeysWithUnevenFramesEndsTheTutorialInTheFirstWish) {
    for (int late = 0; late <= 1; ++late)
        for (int delay = 0; delay < 3; ++delay)
            for (float dash : {0.2f, 0.3f, 0.4f}) {
                SCOPED_TRACE("delay " + std::to_string(delay) + " steps, dash " + std::to_string(dash) +
                             " s after the jump, " + std::to_string(late) + " frames late");
                Beginner b{0.5f, 0.12f, 0.35f};
                b.lateFrames = late;
                b.keys = true;
                b.delaySteps = delay;
                b.thenDash = dash;
                const TutorialGame game = PlayTutorialGame(b);
                EXPECT_EQ(wholegame::FirstTry(game.prompts), wholegame::kLessons);
                EXPECT_TRUE(game.viewed);
            }
}

// How far each lesson's press may come from the beginner's 0.7 s (42 steps)
// after its prompt, through keys whose every press the next step takes: the
// first and the last step of each lesson's window clear it (the windows the
// course's maker lays the tutorial out for). The jump dash's window is its
// jump's, for a dash 0.2 s, 0.3 s or 0.4 s later; its star wall is met 1.22 s
// after the prompt, so a late dash is a dead one.
TEST(NewPlayer, EachLessonClearsForPressesAcrossItsWindow) {
    const struct {
        int lesson, next;
        float dash;
        int first, last;  // steps after the prompt
    } lessons[] = {
        {kKindTutorialJump, kKindTutorialHoldToJump, 0.3f, 24, 72},
        {kKindTutorialHoldToJump, kKindTutorialDash, 0.3f, 12, 81},
        {kKindTutorialDash, kKindTutorialDoubleJump, 0.3f, 33, 56},
        {kKindTutorialDoubleJump, kKindTutorialJumpDash, 0.3f, 18, 80},
        {kKindTutorialJumpDash, kKindTutorialCollect, 0.2f, 38, 61},
        {kKindTutorialJumpDash, kKindTutorialCollect, 0.3f, 32, 55},
        {kKindTutorialJumpDash, kKindTutorialCollect, 0.4f, 26, 49},
    };
    for (const auto& l : lessons) {
        EXPECT_LE(l.first, 42 - 4) << l.lesson;
        EXPECT_GE(l.last, 42 + 4) << l.lesson;
        for (int at : {l.first, l.last}) {
            SCOPED_TRACE("lesson " + std::to_string(l.lesson) + " pressed " + std::to_string(at) +
                         " steps after its prompt, dash " + std::to_string(l.dash) + " s later");
            Beginner b{0.5f, 0.12f, 0.35f};
            b.keys = true;
            b.glideHold = 1.2f;
            b.thenDash = l.dash;
            // Steps(): the popup's 0.2 s and the reaction, to the nearest step.
            b.reactionFor[l.lesson] = float(at) * MainFlowNode::kStep - 0.2f;
            const std::vector<int> first = wholegame::FirstTry(PlayTutorialGame(b).prompts);
            EXPECT_NE(std::find(first.begin(), first.end(), l.next), first.end());
        }
    }
}
