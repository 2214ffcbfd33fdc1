// The unicorn's motion on small courses with the shipped starting tuning:
// running, the jump across a gap, air jumps, dashes and their cooldowns,
// gears, the flight ceiling, and its settings bindings.
#include <gtest/gtest.h>

#include <cmath>

#include "CustomisationManager.h"
#include "UnicornFixture.h"

using unicorntest::Course;
using unicorntest::kStep;
using U = UnicornComponent;

// Takes off at 52, eight units before the edge at 60, and must come down beyond 75. The jump is
// driven by state changes rather than frame counts, so it follows the tuning's timing.
TEST(UnicornMovement, JumpsAcrossAFifteenUnitGapAndLandsRunning) {
    Course course;
    course.Platform(0, 60);
    // Kept so that the landing can be tied to this platform and not just to the right height.
    QirGameObject* far = course.Platform(75, 400);
    U* u = course.Unicorn(5, 0);
    ASSERT_EQ(u->GetState(), U::STATE_RUNNING);
    ASSERT_TRUE(course.StepUntil([&] { return u->GetPosition().x >= 52.0f; }));
    EXPECT_EQ(u->GetState(), U::STATE_RUNNING);
    EXPECT_NEAR(u->GetPosition().y, 0.0f, 1e-4f);

    ASSERT_TRUE(u->CanJump());
    u->Jump();
    // The jump holds its speed through the window, then rises under gravity
    // and glides at the top until the control is let go.
    ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_GLIDING; }));
    EXPECT_NEAR(u->GetPosition().y, 8.5f, 0.3f);
    // Letting go ends the glide at once, without waiting for the next step.
    u->StopGliding();
    EXPECT_EQ(u->GetState(), U::STATE_FALLING);
    ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_RUNNING; }));

    EXPECT_GT(u->GetPosition().x, 75.0f);
    EXPECT_NEAR(u->GetPosition().y, 0.0f, 1e-4f);
    EXPECT_EQ(u->GetGroundObject(), far);
    // The whole list is compared, so a second landing, an extra jump or a death would fail here
    // too.
    EXPECT_EQ(course.events, (std::vector<std::string>{"gear 0", "jumped", "landed"}));
    int air = 0;
    // The air units arrive in pieces and are summed. From 52 to past 75 is at least 23 units,
    // which the range of 20 to 30 allows for.
    for (int n : course.airUnits) air += n;
    EXPECT_GE(air, 20);
    EXPECT_LE(air, 30);
    EXPECT_EQ(course.game.Count(4), 1) << "ground jump effects";
    EXPECT_EQ(course.game.Count(8), 1) << "landing effect";
}

// The ground jump uses up one of the jumps, so what is left after it is the number of air jumps:
// one, or two with the boost.
TEST(UnicornMovement, AirJumpsCountTheGroundJumpAndTheBoostJumpShowsItsEffect) {
    struct Case {
        bool extraJumpBoost;
        int airJumps;
    };
    for (const Case c : {Case{false, 1}, Case{true, 2}}) {
        SCOPED_TRACE(c.extraJumpBoost);
        Course course;
        course.Platform(0, 400);
        // The boost goes into the profile before the unicorn is created, as in the other tests
        // that use one.
        if (c.extraJumpBoost) course.profile.SetBoostSlot(0, GameProfile::BOOST_EXTRA_JUMP);
        U* u = course.Unicorn(5, 0);
        course.Step();
        u->Jump();
        EXPECT_EQ(u->GetJumpsLeft(), c.airJumps);
        for (int i = 0; i < c.airJumps; ++i) {
            // The next jump waits for the released state, which the unicorn reaches some steps
            // after the jump begins.
            ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_JUMP_RELEASED; }));
            ASSERT_TRUE(u->CanJump());
            u->Jump();
        }
        EXPECT_EQ(u->GetJumpsLeft(), 0);
        ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_JUMP_RELEASED; }));
        EXPECT_FALSE(u->CanJump());
        // The boost's own effect shows once, although two air jumps are made; the ordinary air
        // jump effect shows for both.
        EXPECT_EQ(course.game.Count(23), c.extraJumpBoost ? 1 : 0);
        EXPECT_EQ(course.game.Count(6), c.airJumps) << "air jump effects";
        // Ground and air jumps send the same event, so the count is 2 without the boost and 3 with
        // it.
        EXPECT_EQ(course.Count("jumped"), c.airJumps + 1);
    }
}

TEST(UnicornMovement, ADashLastsHalfItsDashTimeThenLingers) {
    Course course;
    course.Platform(-50, 400, 0);
    U* u = course.Unicorn(0, 0);
    course.Step();
    // The dash timer falls twice per frame.
    u->Dash(false);
    EXPECT_EQ(u->GetState(), U::STATE_GROUND_DASH);
    EXPECT_TRUE(u->IsDashingForContacts());
    int frames = 0;
    // The frame limit ends the loop if the dash never does; the check below then fails instead of
    // the test hanging.
    while (u->GetState() == U::STATE_GROUND_DASH && frames < 100) {
        course.Step();
        ++frames;
    }
    // With a step of 1/60 s this is 0.6 / (2 / 60) = 18 frames. The tolerance of one covers the
    // cut to a whole number and the frame on which the dash ends.
    EXPECT_NEAR(frames, int(0.6f / (2 * kStep)), 1);
    EXPECT_EQ(u->GetState(), U::STATE_RUNNING);
    EXPECT_FLOAT_EQ(u->GetDashLinger(), 0.1f) << "the linger starts when the dash ends";
    // The unicorn is already running, yet contacts still treat it as dashing until the linger has
    // passed.
    EXPECT_TRUE(u->IsDashingForContacts());
    // Seven steps of 1/60 s are about 0.117 s, just past the 0.1 s linger.
    course.Step(7);
    EXPECT_FALSE(u->IsDashingForContacts());
    EXPECT_EQ(course.Count("dash"), 1);
}

TEST(UnicornMovement, AirDashCooldownsGrowUntilTheLanding) {
    Course course;
    // The platform lies 75 units below the start, leaving a fall long enough for three dashes and
    // the waits between them.
    course.Platform(-50, 400, -45);
    U* u = course.Unicorn(0, 30);
    course.Step();
    ASSERT_EQ(u->GetState(), U::STATE_FALLING);
    // Each air dash doubles the wait for the next. The loop waits for CanDash every time, so each
    // cooldown has run out before the next one is measured.
    for (float cooldown : {0.5f, 1.0f, 2.0f}) {
        ASSERT_TRUE(course.StepUntil([&] { return u->CanDash(); }));
        u->Dash(false);
        EXPECT_EQ(u->GetState(), U::STATE_AIR_DASH);
        EXPECT_FLOAT_EQ(u->GetDashCooldown(), cooldown);
        EXPECT_EQ(u->GetJumpsLeft(), 1) << "an air dash gives back the air jumps";
    }
    // The long fall gets its own step limit in place of the default.
    ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_RUNNING; }, 1200));
    ASSERT_TRUE(course.StepUntil([&] { return u->CanDash(); }));
    u->Dash(false);
    EXPECT_EQ(u->GetState(), U::STATE_GROUND_DASH);
    // Back to the first cooldown: without the landing, the fourth dash would not start again at
    // 0.5.
    EXPECT_FLOAT_EQ(u->GetDashCooldown(), 0.5f);
}

TEST(UnicornMovement, GearsShiftAfterPeriodAndRedlineAndFlightComesWithTheFifthGear) {
    struct Case {
        bool wings;
        int lane;  // 0 none, else the lane boost
        float laneScale;
    };
    // The second row changes two things at once: the wings decide the flight in the fifth gear,
    // and the slow lane stretches the time to each shift.
    const Case cases[] = {{false, 0, 1.0f}, {true, GameProfile::BOOST_SLOW_LANE, 0.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wings);
        Course course;
        course.Platform(-10, 6000);
        if (c.wings) {
            ASSERT_TRUE(course.profile.GetCustomisationManager()->EquipPart("wings_crystal"));
        }
        if (c.lane) course.profile.SetBoostSlot(0, c.lane);
        U* u = course.Unicorn(0, 0);
        int frame = 0, firstShift = -1;
        // Gears count from 0, so 4 is the fifth. The frame limit leaves room for the slow lane and
        // still ends a run that never shifts.
        while (u->GetGear() < 4 && frame < 10000) {
            course.Step();
            ++frame;
            if (firstShift < 0 && u->GetGear() == 1) firstShift = frame;
        }
        ASSERT_EQ(u->GetGear(), 4);
        // Gear 0: 1.5 s easing plus 8 s at the redline, stretched by the lane.
        EXPECT_NEAR(firstShift * kStep, 9.5f / c.laneScale, 2 * kStep);
        const std::string fifth = c.wings ? "gear 4 fly" : "gear 4";
        EXPECT_EQ(course.Only({"gear 0", "gear 1", "gear 2", "gear 3", fifth}),
                  (std::vector<std::string>{"gear 0", "gear 1", "gear 2", "gear 3", fifth}));
        EXPECT_EQ(u->AreWingsUnfolded(), c.wings);
        EXPECT_EQ(course.game.Count(12), c.wings ? 1 : 0) << "wing unfurl";
        // Four shifts are made. With wings the last one shows the unfurl in place of the gear
        // change, which leaves three.
        EXPECT_EQ(course.game.Count(2), c.wings ? 3 : 4) << "gear change";
        EXPECT_EQ(u->CanFly(), c.wings);

        // The top gear keeps its speed; its clock stands still.
        course.Step(120);
        EXPECT_FLOAT_EQ(u->GetSpeed(), 42.0f);
        EXPECT_FLOAT_EQ(u->GetGearClock(), 0.0f);
        // Still one after the extra steps: the top gear does not wrap round to the first.
        EXPECT_EQ(course.Count("gear 0"), 1);

        // Only without wings, since a unicorn that can fly takes off from a jump and would not
        // pass through the jump states below.
        if (!c.wings) {
            // Above gear 3 an air jump costs nothing.
            u->Jump();
            // Read after the ground jump, so the loop compares air jumps only.
            const int left = u->GetJumpsLeft();
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_JUMP_RELEASED; }));
                u->Jump();
                EXPECT_EQ(u->GetJumpsLeft(), left);
            }
        }
    }
}

// Nobody steers after the jump: the climb itself carries the unicorn to the ceiling, and leaving
// the flying state is the sign that it got there.
TEST(UnicornMovement, FlyingIntoTheCeilingIsNudgedBackAndFallsWithoutDying) {
    Course course;
    course.Platform(-10, 2000, 40);
    ASSERT_TRUE(course.profile.GetCustomisationManager()->EquipPart("wings_crystal"));
    course.profile.SetBoostSlot(0, GameProfile::BOOST_FLIGHT_ALWAYS);
    U* u = course.Unicorn(0, 40);
    course.Step();
    ASSERT_TRUE(u->CanFly());
    u->Jump();
    ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_FLYING; }));
    // The wait for flying has to come first; before take-off this condition already holds and
    // would end the wait at once.
    ASSERT_TRUE(course.StepUntil([&] { return u->GetState() != U::STATE_FLYING; }));
    EXPECT_EQ(u->GetState(), U::STATE_FALLING);
    EXPECT_EQ(course.game.Count(11), 1) << "ceiling nudge";
    EXPECT_LT(u->GetPosition().y, 50.0f);
    EXPECT_LE(u->GetVelocity().y, 0.0f);
    // Refused while the nudge holds it at the ceiling.
    EXPECT_FALSE(u->CanJump());
    EXPECT_FALSE(u->CanDash());
    EXPECT_FALSE(u->CanFly());
    ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_RUNNING; }));
    EXPECT_EQ(course.Count("death_fall"), 0);
    // The refusal is temporary: once the unicorn has landed, flight is allowed again.
    EXPECT_TRUE(u->CanFly());
}

// Tuning is used as it is given, and still runs: a gear without a period
// holds the next gear's speed through its redline before it shifts (nothing
// divides by the period), and a jump count of 0 leaves the ground jump with
// no air jump after it.
TEST(UnicornMovement, TuningOutsideItsRangeStillRuns) {
    {
        Course course({{"use_live_debug_values", 1.0f}, {"unicorn_gear_0_period", 0.0f}});
        course.Platform(-10, 400);
        U* u = course.Unicorn(0, 0);
        course.Step(30);
        EXPECT_TRUE(std::isfinite(u->GetPosition().x));
        EXPECT_EQ(u->GetGear(), 0);
        // With no period to ease over, the second gear's speed is reached while the gear is still
        // 0.
        EXPECT_FLOAT_EQ(u->GetSpeed(), u->GetTuning().gearVelocity[1]);
        const float redline = u->GetTuning().redline[0];
        // Makes sure that the shift still lies ahead after the 30 steps already run, so the loop
        // below really measures it.
        ASSERT_GT(redline, 1.0f);
        // Starts at 30 to count the steps taken above, since the redline runs from the beginning.
        int steps = 30;
        while (u->GetGear() == 0 && steps < 2000) {
            course.Step();
            ++steps;
        }
        EXPECT_EQ(u->GetGear(), 1);
        EXPECT_NEAR(steps * kStep, redline, 2 * kStep) << "the redline held from the start";
    }
    {
        Course course({{"use_live_debug_values", 1.0f}, {"unicorn_num_jumps", 0.0f}});
        course.Platform(-10, 400);
        U* u = course.Unicorn(0, 0);
        course.Step();
        EXPECT_EQ(u->GetTuning().jumpCount, 0);
        // The count limits air jumps only; a unicorn on the ground may jump even when it is 0.
        ASSERT_TRUE(u->CanJump());
        u->Jump();
        EXPECT_EQ(u->GetState(), U::STATE_JUMPING);
        ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_JUMP_RELEASED; }));
        EXPECT_FALSE(u->CanJump()) << "no air jump";
    }
}

TEST(UnicornMovement, SettingsBindingsEndWithTheUnicorn) {
    Course course;
    course.Platform(-10, 400);
    const char* names[] = {"use_live_debug_values", "unicorn_gravity", "unicorn_glide_gravity",
                           "camera_shake_unicorn_dash_magnitude", "boost_head_start_speed"};
    // Takes the number of bindings on each setting, in the order of the names, so that two moments
    // can be compared whole.
    auto bindings = [&] {
        std::vector<size_t> counts;
        for (const char* name : names)
            counts.push_back(course.env.settings->FindSetting(name)->m_bindings.size());
        return counts;
    };
    const std::vector<size_t> before = bindings();
    U* u = course.Unicorn(0, 0);
    // Shows that creating the unicorn does bind something; otherwise the equality after the
    // release would prove nothing.
    EXPECT_NE(bindings(), before);
    // The unicorn goes with its owner, so its pointer must not be used from here on.
    course.world.ReleaseObject(u->GetOwner(), 1);
    EXPECT_EQ(bindings(), before);
    // A refresh writes values through the bindings. One left behind would write into the memory of
    // the released unicorn.
    course.env.settings->Refresh();  // writes nowhere now
}

TEST(UnicornMovement, HeadStartFliesHiddenThenComesBackWithoutTheSaviourPause) {
    // The distance is cut to 60 so that the head start ends within the default step limit.
    Course course({{"boost_head_start_distance", 60.0f}});
    course.Platform(-10, 400);
    course.profile.SetBoostSlot(0, GameProfile::BOOST_HEAD_START);
    U* u = course.Unicorn(0, 0);
    u->StartHeadStart();
    EXPECT_EQ(u->GetState(), U::STATE_HEAD_START);
    ASSERT_TRUE(course.StepUntil([&] { return u->GetState() != U::STATE_HEAD_START; }));
    // No course to ask: the extension grows by 50 past 300, then the respawn.
    EXPECT_EQ(u->GetState(), U::STATE_RESPAWNING);
    EXPECT_GE(u->GetPosition().x, 60.0f);
    // Twice the distance per second covers it in half a second: a respawn point 10 units ahead
    // gives a speed of 20.
    EXPECT_NEAR(u->GetVelocity().x, 2.0f * (u->GetRespawnPoint().x - u->GetPosition().x), 1e-3f);
    EXPECT_EQ(u->GetSavioursLeft(), 1) << "the head start uses no saviour";
    // The limit is tight on purpose, 0.66 s and five steps: a pause before the return would run
    // past it and fail.
    ASSERT_TRUE(course.StepUntil([&] { return u->GetState() == U::STATE_RUNNING; }, int(0.66f / kStep) + 5));
    EXPECT_EQ(course.Count("died"), 0);
}
