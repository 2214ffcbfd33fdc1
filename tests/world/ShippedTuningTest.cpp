// The shipped tuning over the course a player meets: an autopilot that never
// dies runs the course built with the shipped game settings for two minutes
// at the speed the unicorn's gears give a survivor (each gear eases to the
// next over its period, holds to its redline, then shifts up), and counts
// the giants and eruptors that came into view; the starting parts tune the
// unicorn as those settings do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "EruptorComponent.h"
#include "FakeGameplayHost.h"
#include "GiantComponent.h"
#include "PlatformDefinition.h"
#include "PlatformNameTable.h"
#include "QirGameSettings.h"
#include "TerrainManager.h"
#include "UnicornComponent.h"
#include "UnicornFixture.h"
#include "WorldEnvironment.h"

namespace {

struct Met {
    int giants = 0;
    int eruptors = 0;
};

// A survivor's speed over time from the shipped gear settings.
class GearSpeed {
public:
    GearSpeed() {
        QirGameSettings* settings = QirGameSettings::Get();
        for (int g = 0; g < kGears; ++g) {
            char name[64];
            std::snprintf(name, sizeof name, "unicorn_gear_%d_period", g);
            Read(settings, name, m_period[g]);
            std::snprintf(name, sizeof name, "unicorn_gear_%d_velocity", g);
            Read(settings, name, m_velocity[g]);
            std::snprintf(name, sizeof name, "unicorn_redline_%d", g);
            Read(settings, name, m_redline[g]);
        }
    }
    // The speed after dt more seconds of running.
    float Next(float dt) {
        if (m_gear >= kGears - 1) return m_velocity[kGears - 1];
        m_clock += dt;
        const float p = m_period[m_gear], r = m_redline[m_gear];
        const float a = m_velocity[m_gear], b = m_velocity[m_gear + 1];
        if (p <= 0.0f || m_clock >= p + r) {
            ++m_gear;
            m_clock = 0.0f;
            return m_velocity[m_gear];
        }
        return m_clock >= p ? b : a + (b - a) * std::sin(m_clock / p * 1.5707964f);
    }

private:
    static constexpr int kGears = 5;
    static void Read(QirGameSettings* settings, const char* name, float& value) {
        settings->BindFloat(name, &value, nullptr);
        settings->Unbind(&value);
    }
    float m_period[kGears] = {}, m_velocity[kGears] = {}, m_redline[kGears] = {};
    int m_gear = 0;
    float m_clock = 0.0f;
};

// Two minutes of the course from the first level, the view moving with a
// survivor.
Met RunTwoMinutes(unicorntest::Course& course, int seed) {
    zovtest::FakeGameplayHost host;
    course.world.GetContext()->gameplay = &host;
    TerrainManager terrain(&course.world, nullptr);
    terrain.LoadPlatforms();
    for (int i = 0; i < kPlatformNameCount; ++i) {
        const std::string path = std::string("fs:") + GetWorldEnvironment(0)->environmentFolder +
                                 "_platforms/" + GetPlatformName(i)->name + ".dae.xml";
        terrain.GetPlatformDefinition(GetPlatformName(i)->name)
            ->ParseCollisionFile(NuvFilePath(path.c_str()));
    }
    terrain.m_levelSeed = seed;
    terrain.Reset(false);
    terrain.LoadFirstLevel();
    terrain.m_chaining = true;
    const float startX = terrain.m_startPoint.x;
    float x = startX;
    std::set<QirGameObject*> giants, eruptors;
    GearSpeed speed;
    for (int step = 0; step < 60 * 120; ++step) {
        x += speed.Next(unicorntest::kStep) * unicorntest::kStep;
        host.left = x - 20.0f;
        host.right = x + 40.0f;
        terrain.Update(unicorntest::kStep);
        course.world.Update(unicorntest::kStep);
        for (QirGameObject* object : terrain.GetLevelObjects()) {
            if (object->GetPosition().x > host.right) continue;
            if (object->GetComponent<GiantComponent>()) giants.insert(object);
            if (object->GetComponent<EruptorComponent>()) eruptors.insert(object);
        }
    }
    if (std::getenv("ZOV_TUNING_DEBUG"))
        std::fprintf(stderr, "seed %d x %f stage %d placed %d giants %zu eruptors %zu\n", seed, x - startX,
                     terrain.GetStage(), terrain.GetPlacedCount(), giants.size(), eruptors.size());
    terrain.Reset(true);
    course.world.GetContext()->gameplay = nullptr;
    return {int(giants.size()), int(eruptors.size())};
}

}  // namespace

TEST(ShippedTuning, ATwoMinuteSurvivorMeetsAGiantAndAnEruptor) {
    unicorntest::Course course;
    for (int seed = 1; seed <= 10; ++seed) {
        const Met met = RunTwoMinutes(course, seed);
        EXPECT_GT(met.giants, 0) << "seed " << seed;
        EXPECT_GT(met.eruptors, 0) << "seed " << seed;
    }
}

// Outside the developer's live tuning the unicorn is tuned by the stats of
// the parts it wears: a new player's starting parts give it the starting
// tuning of the game settings, value for value.
TEST(ShippedTuning, TheStartingPartsGiveTheStartingTuning) {
    unicorntest::Course course;
    course.Platform(-10, 400);
    const UnicornTuning& tuning = course.Unicorn(0, 0)->GetTuning();
    QirGameSettings* settings = QirGameSettings::Get();
    ASSERT_NE(settings, nullptr);
    auto setting = [settings](const std::string& name) {
        float value = -12345.0f;
        settings->BindFloat(name.c_str(), &value, nullptr);
        settings->Unbind(&value);
        return value;
    };
    auto count = [settings](const char* name) {
        int value = -12345;
        settings->BindInt(name, &value, nullptr);
        settings->Unbind(&value);
        return value;
    };
    bool live = true;
    settings->BindBool("use_live_debug_values", &live, nullptr);
    settings->Unbind(&live);
    EXPECT_FALSE(live) << "the parts, not the settings, tune the shipped unicorn";
    const std::pair<const char*, float> values[] = {
        {"unicorn_jump_velocity_y", tuning.jumpVelocity},
        {"unicorn_dash_length_time", tuning.dashTime},
        {"unicorn_gravity", tuning.gravity},
        {"unicorn_jump_input_window_length", tuning.jumpWindow},
        {"unicorn_dash_cooldown_period_1", tuning.dashCooldown[0]},
        {"unicorn_dash_cooldown_period_2", tuning.dashCooldown[1]},
        {"unicorn_dash_cooldown_period_3", tuning.dashCooldown[2]},
        {"unicorn_flight_velocity_max_y", tuning.flightCeilingSpeed},
        {"unicorn_flight_acceleration_y", tuning.flightAcceleration},
    };
    for (const auto& [name, value] : values) EXPECT_FLOAT_EQ(value, setting(name)) << name;
    EXPECT_EQ(tuning.gearCount, count("unicorn_num_gears"));
    EXPECT_EQ(tuning.jumpCount, count("unicorn_num_jumps"));
    for (int g = 0; g < tuning.gearCount; ++g) {
        SCOPED_TRACE(g);
        EXPECT_FLOAT_EQ(tuning.gearPeriod[g], setting("unicorn_gear_" + std::to_string(g) + "_period"));
        EXPECT_FLOAT_EQ(tuning.gearVelocity[g], setting("unicorn_gear_" + std::to_string(g) + "_velocity"));
        EXPECT_FLOAT_EQ(tuning.redline[g], setting("unicorn_redline_" + std::to_string(g)));
    }
}
