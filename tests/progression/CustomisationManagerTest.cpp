/*
 * Exercises how equipped parts turn into stats, saved values and defaults, using the profile
 * fixture's part table. A part can be displayed or chosen separately: stats and saved assets
 * follow the chosen part, while equipping looks a part up by product id and reports whether that
 * worked. Each test calls Start() first, because the parts and the store are read through the
 * running profile.
 */
#include <gtest/gtest.h>

#include "ProgressionFixture.h"

using progtest::ProfileTest;

TEST_F(ProfileTest, StatsSumTheChosenParts) {
    Start();
    // camp body 1, horn 2, trail 3, mane 4, plain wings 5
    EXPECT_FLOAT_EQ(Parts().GetStat(STAT_JUMP_VELOCITY_Y), 15.0f);
    // Displaying changes nothing; choosing does.
    Parts().DisplayPart(Parts().FindPart("body_metal"));
    EXPECT_FLOAT_EQ(Parts().GetStat(STAT_JUMP_VELOCITY_Y), 15.0f);
    Parts().ChoosePart(Parts().FindPart("body_metal"));
    // The camp body's 1 leaves the sum and the metal body's 10 enters it: 15 - 1 + 10 = 24.
    EXPECT_FLOAT_EQ(Parts().GetStat(STAT_JUMP_VELOCITY_Y), 24.0f);
    // An unknown id is refused and leaves the body slot as it was, so the metal body is still
    // equipped afterwards.
    EXPECT_FALSE(Parts().EquipPart("body_unknown"));
    EXPECT_TRUE(Parts().IsPartEquipped("body_metal"));
}

TEST_F(ProfileTest, SetBonusPartsCountOnlyInAFullSet) {
    Start();
    struct Case {
        const char* mane;
        const char* wings;
        float jumps;
    };
    const Case cases[] = {
        {"mane_gold", "wings_feather", 1.0f},     // all five gold
        {"mane_gold", "wings_a_none", 0.0f},      // wings of another theme
        {"mane_gold_yes", "wings_a_none", 1.0f},  // "yes" is not a set-bonus marker
    };
    for (const char* id : {"body_gold", "horn_gold", "trail_gold"}) ASSERT_TRUE(Parts().EquipPart(id));
    // The cases share one profile and run in order. Each sets both mane and wings, so nothing
    // carries over from the case before, while body, horn and trail stay gold throughout.
    for (const Case& c : cases) {
        ASSERT_TRUE(Parts().EquipPart(c.mane));
        ASSERT_TRUE(Parts().EquipPart(c.wings));
        EXPECT_FLOAT_EQ(Parts().GetStat(STAT_NUM_JUMPS), c.jumps) << c.mane << " + " << c.wings;
    }
}

TEST_F(ProfileTest, GearCountIsHeldWithinOneToFive) {
    Start();
    EXPECT_FLOAT_EQ(Parts().GetStat(STAT_NUM_GEARS), 4.0f);  // camp body
    ASSERT_TRUE(Parts().EquipPart("wings_feather"));         // +3
    // GetStatSum gives the raw total, 4 + 3 = 7, and GetStat gives the same total cut to 5. With
    // both gear-bearing parts replaced below, the sum falls to 0 and GetStat raises it to 1.
    EXPECT_FLOAT_EQ(Parts().GetStatSum(STAT_NUM_GEARS), 7.0f);
    EXPECT_FLOAT_EQ(Parts().GetStat(STAT_NUM_GEARS), 5.0f);
    ASSERT_TRUE(Parts().EquipPart("body_metal"));  // no gears of its own
    ASSERT_TRUE(Parts().EquipPart("wings_a_none"));
    EXPECT_FLOAT_EQ(Parts().GetStat(STAT_NUM_GEARS), 1.0f);
}

TEST_F(ProfileTest, RibbonFlagFollowsTheChosenMane) {
    Start();
    ASSERT_TRUE(Parts().EquipPart("mane_metal"));
    Parts().DisplayPart(Parts().FindPart("mane_camp"));
    // Saved while mane_camp is displayed but mane_metal is chosen, so the store must receive the
    // chosen one. DisplayChosenParts then brings the displayed mane back in line.
    Profile().Save();
    EXPECT_TRUE(m_store->GetBool("is_ribbon"));
    EXPECT_EQ(m_store->GetString("mane_asset"), "mane_metal");
    Parts().DisplayChosenParts();
    EXPECT_EQ(Parts().GetDisplayedPart(SLOT_MANE)->productId, "mane_metal");
}

TEST_F(ProfileTest, TeamPartsSwitchBothSetsButNotTheWingsAndTuneAsWorn) {
    Start();
    ASSERT_TRUE(Parts().EquipPart("wings_feather"));
    EXPECT_FLOAT_EQ(Parts().GetStatSum(STAT_NUM_GEARS), 7.0f);  // camp body 4, feather wings 3
    // Replaces four slots, both chosen and displayed, and leaves the wings alone. The gear sum
    // drops from 7 to 3 because the camp body's 4 goes and the feather wings' 3 stay.
    Parts().EquipTeamParts("metal");
    for (int slot : {SLOT_BODY, SLOT_HORN, SLOT_TRAIL, SLOT_MANE}) {
        EXPECT_EQ(Parts().GetChosenPart(slot)->team, "metal") << slot;
        EXPECT_EQ(Parts().GetDisplayedPart(slot)->team, "metal") << slot;
    }
    EXPECT_EQ(Parts().GetChosenPart(SLOT_WINGS)->productId, "wings_feather");
    EXPECT_TRUE(Parts().HasWings());
    // The stats are the parts' now worn: the metal body brings no gears.
    EXPECT_FLOAT_EQ(Parts().GetStatSum(STAT_NUM_GEARS), 3.0f);
}

TEST_F(ProfileTest, DefaultsAndAssetsFromTheTable) {
    Start();
    EXPECT_EQ(m_store->GetDefaultString("wings_asset"), "wings_a_none");  // first wings, any team
    EXPECT_EQ(m_store->GetDefaultString("body_asset"), "body_camp");
    EXPECT_EQ(Parts().FindPart("body_camp")->asset, "c/body");  // high class: forward slashes
    EXPECT_EQ(Parts().GetTrailParticlesName(), "sparks");
    std::vector<const CustomisationPart*> manes;
    Parts().GetPartsOfCategory(manes, SLOT_MANE);
    ASSERT_EQ(manes.size(), 4u);
    EXPECT_EQ(manes[0]->productId, "mane_camp");  // product-id order
}
