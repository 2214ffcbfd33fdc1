/*
 * Starts a profile over the fixture's tables and checks the unlocked and new flags, the
 * announcements made through the hub, and the refusal of ids the table lacks. UnlockRecorder is
 * subscribed to the hub and keeps the announced ids in order, so a test can compare whole
 * sequences.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgressionFixture.h"
#include "ZovLogCapture.h"

using progtest::ProfileTest;

namespace {
struct UnlockRecorder {
    std::vector<std::string> ids;
    void On(const NuvString& id) { ids.push_back(id.c_str()); }
};
}  // namespace

TEST_F(ProfileTest, UnlockDefaultsOnTheFirstStart) {
    Start();
    struct Case {
        const char* id;
        bool unlocked, isNew;
    };
    const Case cases[] = {
        {"body_camp", true, true},      // default customisation: new
        {"boost_vacuum", true, false},  // default of another type
        {"iceworld", false, false},
        // Repeated id: the later element wins, and only "1" means unlocked.
        {"purchased_music_lava_03", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Unlocks().IsUnlocked(c.id), c.unlocked) << c.id;
        EXPECT_EQ(Unlocks().IsNew(c.id), c.isNew) << c.id;
    }
}

TEST_F(ProfileTest, UnlockingMarksNewRemembersRankUpInfoAndAnnounces) {
    Start();
    UnlockRecorder recorder;
    m_hub->Unlocked.AddMethod(&recorder, &UnlockRecorder::On);
    Unlocks().SetUnlocked("community", true);
    EXPECT_TRUE(Unlocks().IsNew("community"));
    EXPECT_TRUE(Unlocks().IsLastUnlockCommunity());
    // Clearing first shows that the repeated unlock below does not remember the rank-up info
    // again, although it is announced.
    Unlocks().ClearLastUnlock();
    Unlocks().SetUnlocked("community", true);  // already unlocked: still new, announced again
    EXPECT_FALSE(Unlocks().IsLastUnlockCommunity());
    Unlocks().SetNew("community", false);
    Unlocks().SetUnlocked("community", true);  // seen: no announcement
    EXPECT_EQ(recorder.ids, (std::vector<std::string>{"community", "community"}));

    // A world brings its music track and the track's purchase.
    recorder.ids.clear();
    Unlocks().SetUnlocked("lavaworld", true);
    EXPECT_EQ(recorder.ids,
              (std::vector<std::string>{"lavaworld", "music_lava_03", "purchased_music_lava_03"}));
    // This id starts locked, as the defaults test shows, so the unlock can only have come from the
    // world.
    EXPECT_TRUE(Unlocks().IsUnlocked("purchased_music_lava_03"));
    recorder.ids.clear();
    Unlocks().SetUnlocked("iceworld", true);
    EXPECT_EQ(recorder.ids, (std::vector<std::string>{"iceworld", "music_ice_01", "purchased_music_ice_01"}));
    // The recorder is a local, so it must leave the hub before the test ends; the hub lives on
    // until TearDown.
    m_hub->Unlocked.RemoveMethod(&recorder, &UnlockRecorder::On);
}

TEST_F(ProfileTest, IdsOutsideTheTableAreRefused) {
    Start();
    zovtest::LogCapture log;
    EXPECT_FALSE(Unlocks().HasUnlock("moonworld"));
    Unlocks().SetUnlocked("moonworld", true);
    Unlocks().SetNew("moonworld", true);
    EXPECT_FALSE(Unlocks().IsUnlocked("moonworld"));
    EXPECT_FALSE(Unlocks().IsNew("moonworld"));
    EXPECT_TRUE(log.Contains("unknown unlock id 'moonworld'"));
    // Saving after the refused calls shows that they left nothing behind for the store to write.
    Profile().Save();
    EXPECT_FALSE(m_store->HasKey("unlock_moonworld"));
}
