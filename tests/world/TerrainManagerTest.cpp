// The endless course: its random sequence, the stage machine and section
// choice over the shipped table, placement, spawn points and a long run.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BundleTest.h"
#include "CourseRandom.h"
#include "FakeGameplayHost.h"
#include "LevelSectionTable.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"
#include "NuvStringPool.h"
#include "ObjectKindDefinition.h"
#include "PlatformDefinition.h"
#include "PlatformNameTable.h"
#include "PropComponent.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "TerrainComponent.h"
#include "TerrainManager.h"
#include "WorldEnvironment.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

namespace {

// Drives the endless course over the shipped section table, with a fake host standing in for the
// game's view and world index. A test makes a terrain with a fixed seed, resets it, loads the
// first level and turns chaining on, then puts the host's right edge past the course's end so that
// the next update places another section. The placed names, looked up again as table rows, and the
// countdowns and object counts show what was chosen. The world, the event hub and the host are
// shared by all pieces of a test, so the terrain has to go before the world.
class TerrainManagerTest : public zovtest::BundleTest {
protected:
    void SetUp() override {
        zovtest::BundleTest::SetUp();
        // The expected names and counts below belong to this table, so a table of another size
        // stops the test here.
        ASSERT_EQ(GetLevelSectionCount(), 186);
        world = new QirGameWorld(4, nullptr);
        world->GetContext()->eventsManager = &hub;
        world->GetContext()->gameplay = &host;
    }
    void TearDown() override {
        // The terrain was built on the world and goes first. Both pointers may be null here, which
        // delete accepts.
        delete terrain;
        delete world;
        zovtest::BundleTest::TearDown();
    }

    // A manager with its pieces' collision read from the bundle (the test has
    // no resource set, so LoadPlatforms itself reads none).
    TerrainManager* MakeTerrain(int seed) {
        // The manager goes into the fixture's member for TearDown to delete. A test that makes a
        // second one deletes the first itself.
        terrain = new TerrainManager(world, nullptr);
        terrain->LoadPlatforms();
        for (int i = 0; i < kPlatformNameCount; ++i) {
            // The folder depends on the host's world index, so a test for another world sets
            // worldIndex before it calls MakeTerrain.
            const std::string path = std::string("fs:") +
                                     GetWorldEnvironment(host.worldIndex)->environmentFolder + "_platforms/" +
                                     GetPlatformName(i)->name + ".dae.xml";
            terrain->GetPlatformDefinition(GetPlatformName(i)->name)
                ->ParseCollisionFile(NuvFilePath(path.c_str()));
        }
        terrain->m_levelSeed = seed;
        return terrain;
    }

    // Starts a game on "first.xml" and chains until count sections are placed
    // (the view moving right in 40-unit steps).
    void Chain(int count) {
        // The order matters: Reset draws the stage lengths, so settings and seed must be in place
        // before it, and the first level then uses up one section of the intro.
        terrain->Reset(false);
        terrain->LoadFirstLevel();
        terrain->m_chaining = true;
        // The placed count is the only way out, so the table must have a next section to offer for
        // as long as count asks for one.
        while (terrain->GetPlacedCount() < count) {
            // One unit past the end makes the next section due, however long the last one was. The
            // left edge follows 80 units behind, so what lies further back can be removed.
            host.right = terrain->GetCourseEndX() + 1.0f;
            host.left = host.right - 80.0f;
            terrain->Update(1.0f / 60.0f);
            // The world is updated too, so that objects released behind the view can return to
            // their pools during a long chain.
            world->Update(1.0f / 60.0f);
        }
    }

    // Callers use the result unchecked, because the names they pass were placed from this same
    // shipped table.
    static const LevelSection* Row(const NuvString& name) { return FindLevelSection(name.c_str()); }

    // The world's context keeps the addresses of the hub and the host. As members they outlive the
    // world, which TearDown deletes.
    QirEventsManager hub{nullptr};
    zovtest::FakeGameplayHost host;
    QirGameWorld* world = nullptr;
    TerrainManager* terrain = nullptr;
};

}  // namespace

// Recomputes the generator's steps by hand, then runs two generators from one seed side by side:
// one gives derived draws, the other the raw numbers these must come from.
TEST(CourseRandom, StepsSeedAndDerivedDraws) {
    CourseRandom random;
    random.Seed(5);
    EXPECT_EQ(random.GetState0(), 5u ^ 0x9E3779B9u);
    EXPECT_EQ(random.GetState1(), 5u);
    // n = s0 + rotl(s1, 16); s1 = n; s0 += n.
    uint32_t s0 = 5u ^ 0x9E3779B9u, s1 = 5u;
    // For seed 5 the state starts as 0x9E3779BC and 5. The first step gives 0x9E3779BC +
    // 0x00050000 = 0x9E3C79BC, and adding that to s0 wraps around to 0x3C73F378.
    for (int i = 0; i < 4; ++i) {
        const uint32_t n = s0 + ((s1 << 16) | (s1 >> 16));
        s1 = n;
        s0 += n;
        EXPECT_EQ(random.Next(), n);
    }
    CourseRandom a, b;
    a.Seed(77);
    b.Seed(77);
    const uint32_t n = b.Next();
    // The low 24 bits divided by 2 to the 24th give a value from 0 up to, but not including, 1.
    EXPECT_FLOAT_EQ(a.NextUnit(), float(n & 0xFFFFFF) / 16777216.0f);
    const uint32_t m = b.Next();
    // The maximum is excluded: 12 - 8 = 4 possible values, 8 to 11.
    EXPECT_EQ(a.NextInRange(8, 12), 8 + int(m % 4u));
    // Each derived draw of a is matched by one raw step of b, also where the number is not looked
    // at. Without it the last comparison would be a step apart.
    b.Next();
    EXPECT_EQ(a.NextInRange(5, 5), 5) << "an empty range gives its minimum";
    b.Next();
    EXPECT_EQ(a.NextInRange(9, 3), 9);
    EXPECT_EQ(a.Next(), b.Next()) << "the empty range still took its step";
}

// Builds the course twice from one seed, the second time in a new world, so nothing left from the
// first run can help the names agree.
TEST_F(TerrainManagerTest, SameSeedGivesTheSameCourse) {
    MakeTerrain(1234);
    Chain(40);
    // A copy, because the terrain that holds the names is deleted before the second run is
    // compared with them.
    const std::vector<NuvString> first = terrain->GetPlacedNames();
    std::string listed;
    for (size_t i = 0; i < 12; ++i) listed += std::string(first[i].c_str()) + " ";
    // Pins the actual choice, not just its repeatability: a change in the order of the random
    // draws or in the table's rows shows up here.
    EXPECT_EQ(listed,
              "first.xml intro_000_a.xml intro_004_a.xml easy_023_a.xml easy_012_a.xml easy_009_b.xml "
              "easy_001_a.xml easy_016_a.xml easy_001_challenge.xml easy_001_bonus.xml easy_020_a.xml "
              "easy_016_b.xml ");
    delete terrain;
    delete world;
    world = new QirGameWorld(4, nullptr);
    // The context belongs to the world, so the new world needs its hub and host set before a
    // terrain is made on it.
    world->GetContext()->eventsManager = &hub;
    world->GetContext()->gameplay = &host;
    MakeTerrain(1234);
    Chain(40);
    EXPECT_EQ(terrain->GetPlacedNames(), first);
}

TEST_F(TerrainManagerTest, EachWorldStartsOnItsOwnFirstLevelAndKeepsToItsRows) {
    for (int w : {1, 2}) {
        host.worldIndex = w;
        MakeTerrain(500 + w);
        Chain(30);
        // A reference into the terrain, valid only until the delete at the end of the loop.
        const std::vector<NuvString>& names = terrain->GetPlacedNames();
        EXPECT_STREQ(names[0].c_str(), w == 1 ? "ice_first.xml" : "lava_first.xml");
        for (const NuvString& name : names) {
            // A row of world -1 may appear in any world; other rows must match the host's index.
            const int rowWorld = Row(name)->world;
            EXPECT_TRUE(rowWorld == -1 || rowWorld == w) << name.c_str();
        }
        delete terrain;
        // Cleared so that TearDown does not delete the last manager a second time.
        terrain = nullptr;
    }
}

TEST_F(TerrainManagerTest, StagesEndWithBridgesAndPlainSectionsDoNotRepeatRecentGroups) {
    MakeTerrain(99);
    Chain(60);
    const std::vector<NuvString>& names = terrain->GetPlacedNames();
    // Sixty sections must be enough to reach the last stage, otherwise the changes of difficulty
    // checked below would not all occur.
    ASSERT_EQ(terrain->GetStage(), 3);
    // "first.xml" opens the intro stage; the stage's last section before
    // each change of difficulty is a bridge for easy and medium, and the
    // intro (which has no bridge rows) ends with a plain one.
    EXPECT_STREQ(names[0].c_str(), "first.xml");
    for (size_t i = 1; i + 1 < names.size(); ++i) {
        const LevelSection* row = Row(names[i]);
        const LevelSection* next = Row(names[i + 1]);
        // Rows with a negative difficulty belong to no stage and are passed over. A step from 0 to
        // 1 must leave a plain section, a step from 1 to 2 a bridge.
        if (row->difficulty >= 0 && next->difficulty > row->difficulty) {
            EXPECT_EQ(row->variant, row->difficulty == 0 ? kSectionPlain : kSectionBridge)
                << names[i].c_str();
        }
    }
    for (size_t i = 1; i < names.size(); ++i) {
        const LevelSection* row = Row(names[i]);
        if (row->variant != kSectionPlain) continue;
        // Looks back over at most three sections, fewer near the start: at i = 2 only names[1] and
        // names[0] are compared. Challenges, bonuses and bridges still count as recent sections,
        // though they are not tested as the repeating one.
        for (size_t back = 1; back <= 3 && back <= i; ++back) {
            const LevelSection* recent = Row(names[i - back]);
            EXPECT_FALSE(recent->difficulty == row->difficulty && recent->group == row->group)
                << names[i].c_str() << " repeats " << names[i - back].c_str();
        }
    }
}

TEST_F(TerrainManagerTest, FirstLevelCountsTowardTheIntroAndChallengeChanceDecides) {
    MakeTerrain(7);
    terrain->Reset(false);
    // Read before the first level is loaded, since loading it already takes one off.
    const int introLength = terrain->GetSectionsLeft();
    EXPECT_EQ(introLength, terrain->GetStageLengths()[0]);
    EXPECT_EQ(terrain->GetBridgeCountdown(), -1) << "the intro has no bridge rows";
    terrain->LoadFirstLevel();
    EXPECT_EQ(terrain->GetPlacedCount(), 1);
    EXPECT_EQ(terrain->GetSectionsLeft(), introLength - 1);
    // Checked as a distance, 191.244 units from the start point to the section's end.
    EXPECT_FLOAT_EQ(terrain->GetCourseEndX() - terrain->m_startPoint.x, 122.334f - -68.91f);

    // Chances of 0 and 1 take the luck out of the draw, so both outcomes can be expected for
    // certain.
    for (float chance : {0.0f, 1.0f}) {
        terrain->GetSettings().challengeChance = chance;
        terrain->Reset(false);
        terrain->LoadFirstLevel();
        terrain->m_chaining = true;
        while (terrain->GetStage() < 1) {
            host.right = terrain->GetCourseEndX() + 1.0f;
            terrain->Update(0.0f);
        }
        // Read as soon as the easy stage begins, before any of its sections has counted down. With
        // 4 sections left the bridge is due at 3, the challenge at 2 or not at all (-1), and the
        // bonus at 3 with either chance.
        const int left = terrain->GetSectionsLeft();
        EXPECT_EQ(terrain->GetBridgeCountdown(), left - 1);
        EXPECT_EQ(terrain->GetChallengeCountdown(), chance == 1.0f ? left / 2 : -1) << chance;
        EXPECT_EQ(terrain->GetBonusCountdown(), chance == 1.0f ? left / 2 + 1 : left / 2 + 1) << chance;
    }
}

TEST_F(TerrainManagerTest, SpecialsStillDueAtTheEndOfAStageAreDropped) {
    // An easy stage of two sections with a challenge for sure: the challenge
    // falls due with the closing bridge, loses to it, and the medium stage
    // schedules its own.
    MakeTerrain(11);
    terrain->GetSettings().challengeChance = 1.0f;
    // The maximum is excluded, so 2 and 3 leave only a length of 2. The bridge then falls due at 2
    // - 1 = 1 and the challenge at 2 / 2 = 1, the same section.
    terrain->GetSettings().sectionsMin[1] = 2;
    terrain->GetSettings().sectionsMax[1] = 3;
    Chain(1);  // "first.xml", drawing the stage lengths
    ASSERT_EQ(terrain->GetStageLengths()[1], 2);
    while (terrain->GetStage() < 2) {
        host.right = terrain->GetCourseEndX() + 1.0f;
        terrain->Update(0.0f);
    }
    std::vector<int> easy;
    for (const NuvString& name : terrain->GetPlacedNames())
        if (Row(name)->difficulty == kSectionEasy) easy.push_back(Row(name)->variant);
    EXPECT_EQ(easy, (std::vector<int>{kSectionPlain, kSectionBridge}));
    EXPECT_GE(terrain->GetChallengeCountdown(), 5) << "medium's own challenge, half its length away";
    // One more section opens the medium stage. A challenge carried over from the easy stage would
    // be placed here instead of a plain one.
    host.right = terrain->GetCourseEndX() + 1.0f;
    terrain->Update(0.0f);
    EXPECT_EQ(Row(terrain->GetPlacedNames().back())->variant, kSectionPlain);
}

TEST_F(TerrainManagerTest, ObjectsArriveAtOncePlatformsOnePerUpdate) {
    MakeTerrain(3);
    terrain->Reset(false);
    terrain->LoadFirstLevel();
    EXPECT_EQ(terrain->GetPlatformObjectCount(), 8) << "a named level spawns its platforms at once";
    EXPECT_EQ(terrain->GetLevelObjects().size(), 14u);
    terrain->m_chaining = true;
    host.right = terrain->GetCourseEndX() + 1.0f;
    // Taken before the update, so the growth can be compared with the number of objects in the new
    // section's row.
    const size_t objectsBefore = terrain->GetLevelObjects().size();
    terrain->Update(0.0f);
    const LevelSection* row = Row(terrain->GetPlacedNames().back());
    EXPECT_EQ(terrain->GetLevelObjects().size(), objectsBefore + row->objects.size());
    EXPECT_EQ(terrain->GetPlatformObjectCount(), 9) << "the first platform in the same update";
    EXPECT_EQ(terrain->GetPendingPlatformCount(), int(row->platforms.size()) - 1);
    // The view has not moved, so this update only takes the next platform from the waiting ones.
    terrain->Update(0.0f);
    EXPECT_EQ(terrain->GetPlatformObjectCount(), 10);
    // Placement moves x only.
    const float offset = terrain->GetCourseEndX() - row->endX;
    bool found = false;
    for (QirGameObject* object : terrain->GetLevelObjects()) {
        // The row's last object stands for the others, which needs a section that has objects;
        // seed 3 gives one.
        const SectionObject& o = row->objects.back();
        if (object->GetPosition().x == offset + o.x && object->GetPosition().y == o.y) found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(TerrainManagerTest, SpawnPointsAndRespawn) {
    MakeTerrain(3);
    terrain->Reset(false);
    const NuvQuaternion identity;
    // Placed by hand after a Reset and without a first level, so the search sees these points
    // alone.
    terrain->SpawnObject({10.0f, 0.0f, 0.0f}, identity, kKindSpawnPoint);
    terrain->SpawnObject({30.0f, 20.0f, 0.0f}, identity, kKindSpawnPoint);
    terrain->SpawnObject({45.0f, 1.0f, 0.0f}, identity, kKindSpawnPoint);
    EXPECT_TRUE(terrain->HasSpawnPointAhead(45.0f)) << "a spawn point at the query x is ahead";
    EXPECT_FALSE(terrain->HasSpawnPointAhead(45.5f));
    // From (12, 0): 30 is nearer in x, but 20 up weighs 4 times: 45 wins.
    NuvVector3 at = terrain->FindRespawnPoint(12.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(at.x, 45.0f);
    // The point's own y of 1 plus 2 units of height to drop from.
    EXPECT_FLOAT_EQ(at.y, 3.0f);
    // The point at 10 counts as ahead from exactly 10, while from 12 it was already behind and
    // passed over.
    at = terrain->FindRespawnPoint(10.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(at.x, 10.0f);

    // No spawn point ahead: a platform's left bound, the first one ahead of x
    // preferred over the one behind.
    terrain->SpawnPlatform("platform_01", {0.0f, 0.0f, 0.0f});    // left bound x -40
    terrain->SpawnPlatform("platform_09", {120.0f, 4.0f, 0.0f});  // left bound x 102
    terrain->SpawnPlatform("platform_09", {300.0f, 0.0f, 0.0f});  // left bound x 282
    // From 60 the three spawn points are all behind. The first left bound ahead is 102, and the
    // answer lies 5 units inside it and 2 above the platform's y: 107 and 6.
    at = terrain->FindRespawnPoint(60.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(at.x, 107.0f);
    EXPECT_FLOAT_EQ(at.y, 6.0f);
    terrain->SpawnPlatform("platform_unknown", {0.0f, 0.0f, 0.0f});  // skipped, logged
    EXPECT_EQ(terrain->GetPlatformObjectCount(), 3);
}

// A kind whose pool has run dry places nothing more of it (the course goes
// on with its other objects) until one of its objects comes back.
TEST_F(TerrainManagerTest, APoolRunDryPlacesNothingMoreOfItsKind) {
    MakeTerrain(3);
    terrain->Reset(false);
    const NuvQuaternion identity;
    // Taken from the definition, so the test still fills the pool exactly when its size changes.
    const int pool = GetObjectKindDefinition(kKindEruptor)->poolSize;
    std::vector<QirGameObject*> eruptors;
    for (int i = 0; i < pool; ++i) {
        eruptors.push_back(terrain->SpawnObject({10.0f * float(i), 0.0f, 0.0f}, identity, kKindEruptor));
        ASSERT_NE(eruptors.back(), nullptr) << i;
    }
    EXPECT_EQ(terrain->SpawnObject({500.0f, 0.0f, 0.0f}, identity, kKindEruptor), nullptr);
    // The refused eruptor must leave no entry, not even a null one, in the level's list.
    EXPECT_EQ(terrain->GetLevelObjects().size(), size_t(pool));
    EXPECT_NE(terrain->SpawnObject({510.0f, 0.0f, 0.0f}, identity, kKindHoop), nullptr);
    // One falls behind the view and goes back: the next is placed again.
    world->ReleaseObject(eruptors.front(), 1);
    // Needed between the release and the next spawn, so the object is back in its pool when asked
    // for.
    world->Update(1.0f / 60.0f);
    EXPECT_NE(terrain->SpawnObject({520.0f, 0.0f, 0.0f}, identity, kKindEruptor), nullptr);
}

TEST_F(TerrainManagerTest, TenMinutesAtFortyUnitsASecondReachTheHardStage) {
    MakeTerrain(2024);
    terrain->Reset(false);
    terrain->LoadFirstLevel();
    terrain->m_chaining = true;
    float camera = terrain->m_startPoint.x;
    const float dt = 1.0f / 60.0f;
    // 36000 steps of a sixtieth of a second move the camera 24000 units, with the view 40 units to
    // each side of it.
    for (int step = 0; step < 60 * 600; ++step) {
        camera += 40.0f * dt;
        host.left = camera - 40.0f;
        host.right = camera + 40.0f;
        terrain->Update(dt);
        world->Update(dt);
    }
    EXPECT_EQ(terrain->GetStage(), 3);
    EXPECT_TRUE(terrain->m_chaining);
    // The course must never end inside the view, here checked at the end of the run.
    EXPECT_GE(terrain->GetCourseEndX(), camera + 40.0f);
    EXPECT_GT(terrain->GetPlacedCount(), 30);
    EXPECT_LT(terrain->GetPlatformObjectCount(), 80) << "platforms left behind are removed";
}

TEST_F(TerrainManagerTest, NoSectionToChainStopsTheCourse) {
    // A table with the menu only: no eligible row and no "first.xml".
    std::ofstream(tmp.path() + "/menu_only.xml")
        << "<level_sections><section file=\"menu.xml\" group=\"menu.xml\" difficulty=\"-1\" variant=\"0\" "
           "world=\"-1\" start_x=\"-2.11\" start_y=\"1.557\" end_x=\"2.79\" end_y=\"1.557\" "
           "start_point_x=\"0.933\" start_point_y=\"1.687\" start_point_z=\"0\">"
           "<platform name=\"platform_menu\" x=\"-0.01\" y=\"1.557\"/></section></level_sections>";
    LevelSectionTable table;
    ASSERT_TRUE(table.Load(NuvFilePath("tmp:menu_only.xml")));
    // The third argument replaces the shipped table for this manager.
    terrain = new TerrainManager(world, nullptr, &table);
    terrain->LoadPlatforms();
    terrain->Reset(false);
    terrain->LoadMenuLevel();
    EXPECT_EQ(terrain->GetPlacedCount(), 1);
    terrain->m_chaining = true;
    // Far past the menu's end, so a section is due. The terrain finds no eligible row, falls back
    // to "first.xml", finds that missing as well and switches chaining off.
    host.right = 1000.0f;
    zovtest::LogCapture log;
    terrain->Update(0.0f);
    EXPECT_FALSE(terrain->m_chaining);
    EXPECT_TRUE(log.Contains("no level section first.xml"));
    EXPECT_TRUE(log.Contains("no section to chain"));
    EXPECT_EQ(terrain->GetPlacedCount(), 1);
}
