// What the unicorn meets along its path, how it dies, the continue and the
// respawn, hazards and the distance counters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "QirAudio.h"
#include "UnicornFixture.h"

using unicorntest::Course;
using unicorntest::kStep;
using U = UnicornComponent;

namespace {

// Runs a unicorn along small courses built from platforms, walls and level objects, and compares
// the events it fires with the expected ones. The course records the events and a fake game counts
// effects and offered continues; this list filters the record, so that others, such as "landed",
// do not disturb the comparison. A test builds the course and sets the profile first, then creates
// the unicorn and steps frame by frame until it dies or gets where it should. Each case has a
// course of its own, so no used boost or old event carries over.
const std::vector<std::string> kContactEvents = {
    "dash",         "star", "hanging_star",   "cave",       "barrier",    "pickup",      "giant",
    "giant_medium", "died", "death_platform", "death_fall", "death_star", "death_giant", "death_laser"};

}  // namespace

// Sends one unicorn at each kind of object with the same approach, so that only dashing, the boost
// and being in a game decide the outcome.
TEST(UnicornContacts, EachObjectAheadByDashingAndBoosts) {
    struct Case {
        const char* what;
        std::function<void(Course&)> build;
        bool dash;
        int boost;  // -1 none
        bool inGame;
        std::vector<std::string> events;
    };
    const int none = -1;
    auto wall = [](Course& c) { c.Box(15, 17, 0, 6, 1, 0); };
    auto cave = [](Course& c) { c.Platform(15, 25, 6, true); };
    auto star = [](Course& c) { c.Level(kKindStar, 15, 0); };
    const std::vector<std::string> deathPlatform = {"died", "death_platform"};
    const Case cases[] = {
        {"wall", wall, false, none, true, deathPlatform},
        {"wall dashing", wall, true, none, true, {"dash", "died", "death_platform"}},
        {"cave entrance", cave, false, none, true, deathPlatform},
        {"cave entrance dashing", cave, true, none, true, {"dash", "cave", "star"}},
        {"star", star, false, none, true, {"died", "death_star"}},
        {"star dashing", star, true, none, true, {"dash", "star"}},
        {"star with the auto dash", star, false, GameProfile::BOOST_AUTO_DASH_STAR, true, {"dash", "star"}},
        {"star dashing outside a game", star, true, none, false, {"dash"}},
        {"second star after the auto dash",
         [](Course& c) {
             // The stars stand 30 units apart, so the automatic dash from the first is over at the
             // second. The boost is used up by then, and the second star kills.
             c.Level(kKindStar, 15, 0);
             c.Level(kKindStar, 45, 0);
         },
         false,
         GameProfile::BOOST_AUTO_DASH_STAR,
         true,
         {"dash", "star", "died", "death_star"}},
        {"hanging star dashing",
         [](Course& c) { c.Level(kKindHangingStar, 15, 4); },
         true,
         none,
         true,
         {"dash", "hanging_star"}},
        {"barrier", [](Course& c) { c.Level(kKindBarrier, 15, 0); }, false, none, true, {"barrier"}},
        {"barrier outside a game", [](Course& c) { c.Level(kKindBarrier, 15, 0); }, false, none, false, {}},
        {"crystal", [](Course& c) { c.Level(kKindCrystal, 15, 1); }, false, none, true, {"pickup"}},
        {"giant",
         [](Course& c) { c.Giant(kKindGiantMedium, 15, 0); },
         false,
         none,
         true,
         {"died", "death_giant"}},
        {"giant dashing",
         [](Course& c) { c.Giant(kKindGiantMedium, 15, 0); },
         true,
         none,
         true,
         {"dash", "giant", "giant_medium"}},
        {"giant with the auto dash",
         [](Course& c) { c.Giant(kKindGiantMedium, 15, 0); },
         false,
         GameProfile::BOOST_AUTO_DASH_GIANT,
         true,
         {"dash", "giant", "giant_medium"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Course course;
        course.game.inGame = c.inGame;
        course.Platform(-10, 200);
        c.build(course);
        // Set before the unicorn is created, so it starts with the boost in place.
        if (c.boost >= 0) course.profile.SetBoostSlot(0, c.boost);
        U* u = course.Unicorn(0, 0);
        // The owner can be destroyed after a death, and the component with it. The handle is
        // therefore asked before u is used, in the loop and after it.
        QirGameObjectHandle unicorn(u->GetOwner());
        bool dashed = false;
        for (int frame = 0; frame < 240 && unicorn.IsLive() && u->GetState() != U::STATE_DEAD; ++frame) {
            // Dashes once, 4 units before the object at 15, so the dash is still going on when
            // they meet.
            if (c.dash && !dashed && u->GetPosition().x >= 11.0f) {
                u->Dash(false);
                dashed = true;
            }
            course.Step();
        }
        EXPECT_EQ(course.Only(kContactEvents), c.events);
        // True when the last event begins with "death": a fatal case ends with its cause, as in
        // "died", "death_star", while "dash", "star" is survived.
        const bool died = !c.events.empty() && c.events.back().rfind("death", 0) == 0;
        EXPECT_EQ(unicorn.IsLive() && u->GetState() != U::STATE_DEAD, !died);
        if (std::string(c.what) == "crystal") {
            EXPECT_EQ(course.game.Count(19), 1);
        }
        if (std::string(c.what) == "star with the auto dash") {
            EXPECT_EQ(course.game.Count(32), 1);
        }
        if (std::string(c.what) == "cave entrance dashing") {
            EXPECT_EQ(course.game.Count(15), 1);
        }
    }
}

// The unicorn only reports a pickup it meets: the game that hears the report
// plays its sound (one sound, also for a pickup a vacuum pulls in).
TEST(UnicornContacts, APickupContactPlaysNoSoundOfItsOwn) {
    Course course;
    QirAudio audio;
    std::vector<std::string> plays;
    // Keeps only the names of sounds that are started; other actions of the audio are ignored.
    audio.SetListener([&plays](const char* action, const char* name) {
        if (std::string(action) == "play") plays.push_back(name);
    });
    course.Platform(-10, 200);
    course.Level(kKindCrystal, 15, 1);
    U* u = course.Unicorn(0, 0);
    std::vector<std::string> atThePickup;
    for (int frame = 0; frame < 240 && course.Only({"pickup"}).empty(); ++frame) {
        // Emptied before each step, so what remains after the loop was played in the very frame of
        // the contact. Sounds from earlier in the run do not count.
        plays.clear();
        course.Step();
        atThePickup = plays;
    }
    // Also proves that the loop ended at a pickup and not at its frame limit, without which the
    // empty sound list would mean nothing.
    ASSERT_EQ(course.Only({"pickup"}), std::vector<std::string>{"pickup"});
    EXPECT_EQ(atThePickup, std::vector<std::string>{});
    EXPECT_NE(u->GetState(), U::STATE_DEAD);
}

TEST(UnicornContacts, GiantsHearTheDashAtTheHitPoint) {
    Course course;
    course.Platform(-10, 200);
    unicorntest::GiantStub* giant = course.Giant(kKindGiantLarge, 20, 0);
    U* u = course.Unicorn(0, 0);
    ASSERT_TRUE(course.StepUntil([&] { return u->GetPosition().x >= 15.0f; }));
    u->Dash(false);
    course.Step(20);
    // Twenty frames of contact and passing through must still give the giant a single call.
    EXPECT_EQ(giant->dashed, 1);
    // The point is where they touch, one unit before the giant's x of 20 and one above the ground,
    // not the giant's own position.
    EXPECT_NEAR(giant->lastPoint.x, 19.0f, 0.05f);
    EXPECT_NEAR(giant->lastPoint.y, 1.0f, 0.05f);
    EXPECT_EQ(course.Count("giant"), 1);
}

// Follows a crash through its three outcomes: final at once before the tutorial has been viewed,
// final after the offer is declined, or undone by a revival that leaves no saviour for the next
// crash.
TEST(UnicornContacts, TheSaviourOffersOneContinueOnlyAfterTheTutorial) {
    struct Case {
        bool tutorialViewed;
        bool accept;
    };
    for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(std::to_string(c.tutorialViewed) + std::to_string(c.accept));
        Course course;
        course.profile.SetTutorialViewed(c.tutorialViewed);
        course.Platform(-10, 200);
        course.Box(20, 22, 0, 6, 1, 0);  // a wall
        U* u = course.Unicorn(0, 0);
        QirGameObjectHandle unicorn(u->GetOwner());
        // Waiting for the continue comes after dead in the order of states, so this stops at
        // either and the branches below tell them apart.
        ASSERT_TRUE(course.StepUntil([&] { return u->GetState() >= U::STATE_DEAD; }, 600));
        if (!c.tutorialViewed) {
            EXPECT_EQ(u->GetState(), U::STATE_DEAD);
            EXPECT_EQ(course.Only(kContactEvents), (std::vector<std::string>{"died", "death_platform"}));
            EXPECT_EQ(course.game.continuesOffered, 0);
            course.Step();
            EXPECT_FALSE(unicorn.IsLive()) << "a dead unicorn's object goes";
            continue;
        }
        // The first death waits for the player's answer and fires nothing yet.
        EXPECT_EQ(u->GetState(), U::STATE_AWAITING_CONTINUE);
        EXPECT_EQ(course.game.continuesOffered, 1);
        EXPECT_TRUE(course.Only(kContactEvents).empty());
        EXPECT_EQ(course.game.Count(30), 1) << "saviour death effect";
        // Kept as a copy, since the respawn point is derived from where the crash happened.
        const NuvVector3 at = u->GetPosition();
        // Time alone must not decide: the unicorn waits until FinishDying or Revive is called.
        course.Step(30);
        EXPECT_EQ(u->GetState(), U::STATE_AWAITING_CONTINUE);
        if (!c.accept) {
            // Declining fires the death events that were held back when the offer was made.
            u->FinishDying();
            EXPECT_EQ(course.Only(kContactEvents), (std::vector<std::string>{"died", "death_platform"}));
            // Released by the next update, gone at the start of the one after.
            course.Step(2);
            EXPECT_FALSE(unicorn.IsLive());
            continue;
        }
        u->Revive();
        EXPECT_EQ(u->GetState(), U::STATE_RESPAWNING);
        EXPECT_EQ(u->GetSavioursLeft(), 0);
        // Nothing known of the course: a little above where it hit the wall.
        EXPECT_FLOAT_EQ(u->GetRespawnPoint().x, at.x);
        EXPECT_FLOAT_EQ(u->GetRespawnPoint().y, at.y + 2.0f);
        // Stops just before half a second has passed, when the respawn effect must not have shown
        // yet.
        course.Step(int(0.5f / kStep) - 1);
        EXPECT_EQ(course.game.Count(31), 0) << "still in the saviour's pause";
        ASSERT_TRUE(course.StepUntil([&] { return course.game.Count(31) == 1; }, 120));
        // At 60 frames a second this is int(39.6) - 2 = 37 frames, still inside the respawn. The 5
        // frames allowed below then pin its end closely.
        course.Step(int(0.66f / kStep) - 2);
        EXPECT_EQ(u->GetState(), U::STATE_RESPAWNING);
        EXPECT_TRUE(course.Only(kContactEvents).empty());
        ASSERT_TRUE(course.StepUntil([&] { return u->GetState() != U::STATE_RESPAWNING; }, 5));
        EXPECT_EQ(course.Count("landed"), 1) << "running again, visible";
        EXPECT_GE(course.game.companionsCreated, 1);
        EXPECT_NEAR(u->GetPosition().y, 0.0f, 1e-4f) << "back on the ground";
        // The wall is still there, and without a saviour the crash is final at once.
        EXPECT_EQ(u->GetState(), U::STATE_DEAD);
        // The record covers the whole run, so a single pair shows that the revived death was never
        // reported.
        EXPECT_EQ(course.Only(kContactEvents), (std::vector<std::string>{"died", "death_platform"}));
    }
}

// Hits the unicorn whenever it can be hurt. The flag decides whether the automatic dash may answer
// the hit: with 0 it is spent on a dash, with 1 the hit kills in spite of it.
TEST(UnicornContacts, HazardsBeamImmunityAndTheAutoDashGiant) {
    struct Case {
        int boost;
        int flag;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {GameProfile::BOOST_BEAM_IMMUNITY, 1, {}},
        {GameProfile::BOOST_AUTO_DASH_GIANT, 1, {"died", "death_laser"}},
        {GameProfile::BOOST_AUTO_DASH_GIANT, 0, {"dash"}},
        {-1, 0, {"died", "death_laser"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boost * 10 + c.flag);
        Course course;
        course.Platform(-10, 400);
        if (c.boost >= 0) course.profile.SetBoostSlot(0, c.boost);
        U* u = course.Unicorn(0, 0);
        course.Step();
        ASSERT_TRUE(u->IsVulnerable());
        // Hit every frame for three seconds while it can be hurt.
        for (int frame = 0; frame < 180 && u->GetState() != U::STATE_DEAD; ++frame) {
            // Asked each frame, because a forced dash makes the unicorn invulnerable for a while.
            // The next hit lands in the first frame after that.
            if (u->IsVulnerable()) u->HitByHazard(c.flag);
            // Checked straight after the hit and before any step, so the dash must take hold
            // within the call itself.
            if (c.boost == GameProfile::BOOST_AUTO_DASH_GIANT && c.flag == 0 && frame == 0) {
                EXPECT_FALSE(u->CanJump()) << "locked until the forced dash ends";
                EXPECT_FALSE(u->IsVulnerable());
            }
            // A dead unicorn's object goes with the next step, and the loop condition would then
            // read a destroyed component.
            if (u->GetState() != U::STATE_DEAD) course.Step();
        }
        std::vector<std::string> events = course.Only(kContactEvents);
        // A lone "dash" in the table marks the case that survives its first hit; the full list
        // includes the death that follows later.
        if (c.events == std::vector<std::string>{"dash"}) {
            // The consumable is used once; the next hit kills.
            EXPECT_EQ(events, (std::vector<std::string>{"dash", "died", "death_laser"}));
            EXPECT_EQ(course.game.Count(33), 1);
        } else {
            EXPECT_EQ(events, c.events);
        }
        if (c.boost == GameProfile::BOOST_BEAM_IMMUNITY) {
            // The hits go on for 180 frames, yet the effect shows only at frames 0 and 120. The
            // next would be due at 4 seconds, after the end.
            EXPECT_EQ(course.game.Count(26), 2) << "at 0 s and 2 s";
        }
    }
}

// Crosses a gap of 15 units with a jump and a glide, so distance is gathered both on the ground
// and in the air.
TEST(UnicornContacts, DistanceCountersCarryWholeUnits) {
    Course course;
    course.Platform(-10, 30);
    course.Platform(45, 400);
    U* u = course.Unicorn(0, 0);
    const float start = u->GetPosition().x;
    ASSERT_TRUE(course.StepUntil([&] { return u->GetPosition().x >= 25.0f; }));
    u->Jump();
    ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_GLIDING; }));
    // Ends the glide early, so the unicorn comes down and runs on the second platform before the
    // totals are taken.
    u->StopGliding();
    ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_RUNNING; }));
    course.Step(30);
    int lane = 0, air = 0;
    for (int n : course.laneUnits) lane += n;
    for (int n : course.airUnits) air += n;
    const float travelled = u->GetPosition().x - start;
    // Fractions must be carried from step to step: after 61.7 units the sum is 61. Dropping the
    // rest in each frame would give far less.
    EXPECT_EQ(lane, int(travelled));
    // The lane total covers the flight as well, so the air total must exceed the gap and stay
    // below the whole distance.
    EXPECT_GT(air, 15);
    EXPECT_LT(air, lane);
}
