/*
 * Checks that the stats of an equipped part come back from the manager held within the limits of
 * the shipped settings file. The fixture starts the engine services and mounts a temporary folder
 * as "tmp". The test then loads the real settings, writes a table with one part into that folder,
 * equips the part and compares five stats with the values expected after limiting.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "CustomisationManager.h"
#include "NuvFileSystem.h"
#include "NuvRelativeFileSystemDriver.h"
#include "QirGameSettings.h"
#include "ZovEngineServices.h"
#include "ZovTestSupport.h"

// The shipped game settings bound the summed stats of the parts.
class CustomisationBoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.mounted);
        ASSERT_TRUE(
            NuvFileSystem::Mount("tmp", new NuvRelativeFileSystemDriver(services.fs, tmp.dir().c_str())));
        evds = services.evds;
    }

    // Declared before tmp, so it is built first and destroyed last; SetUp builds the "tmp" driver
    // on its file system.
    zovtest::EngineServices services{zovtest::SourcePath("data").c_str()};
    zovtest::TempDir tmp{"bounds"};
    NuvEVDS* evds = nullptr;
};

TEST_F(CustomisationBoundsTest, SumsAreHeldWithinTheBoundSettings) {
    QirGameSettings settings(evds, "fs:game_settings/qir_game_settings.xml");
    ASSERT_TRUE(settings.IsContainerLoaded());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadParts reads it.
    std::ofstream(tmp.path() + "/parts.xml")
        << "<Parts><P product_id=\"body\" type=\"Body\" unicorn_dash_length_time=\"0.1\""
           " unicorn_gear_2_velocity=\"100\" unicorn_jump_velocity_y=\"100\" "
           "unicorn_num_jumps=\"2\"/></Parts>";
    CustomisationResource parts(0, "bounds_parts", "tmp:parts.xml");
    ASSERT_TRUE(parts.LoadParts(NuvFilePath("tmp:parts.xml"), true));
    CustomisationManager manager(nullptr, &parts, nullptr);
    ASSERT_TRUE(manager.EquipPart("body"));
    struct Case {
        int stat;
        float value;
    };
    const Case cases[] = {
        {STAT_DASH_LENGTH_TIME, 0.3f},   // raised to the minimum
        {STAT_GEAR_0_VELOCITY + 2, 60},  // cut to the maximum
        {STAT_JUMP_VELOCITY_Y, 100},     // a stat without bounds
        {STAT_NUM_JUMPS, 2},             // within its bounds
        {STAT_NUM_GEARS, 1},             // no gears given: one at least
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(manager.GetStat(c.stat), c.value) << c.stat;
}
