// A bundle with small progression tables and a profile store in a temporary
// home, so that a game profile can start, save and start again as the game
// does across restarts.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "GameProfileParts.h"
#include "CustomisationManager.h"
#include "GameProfile.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvStringPool.h"
#include "QirCommandLine.h"
#include "QirEventsManager.h"
#include "QirLinuxRemoteNamedValueStorage.h"
#include "QirProfileStore.h"
#include "RanksResource.h"
#include "UnlockManager.h"
#include "ZovTestSupport.h"

namespace progtest {

// Three ranks of 10 stars each; the third grants "iceworld".
inline const char* kRanks = R"(<Ranks>
  <Rank id="0" string_id="RANK_A" star_requirement="10" currency="100" unlock_0="boost_vacuum" goal_skip_cost_1="5" goal_skip_cost_2="6" goal_skip_cost_3="7"/>
  <Rank id="1" string_id="RANK_B" star_requirement="10" currency="200" unlock_1="community"/>
  <Rank id="2" string_id="RANK_C" star_requirement="10" currency="300" unlock_0="iceworld" unlock_3="community"/>
</Ranks>)";

// The ids here must cover those that kRanks grants, since the rank rows name unlocks only by id.
// Only community and iceworld carry show_rank_up_info. lavaworld goes without it and no rank
// grants it, so it can be unlocked without touching the rank table. purchased_music_lava_03 is
// listed twice on purpose of the lookup tests: keep the "true" row after the "0" row.
inline const char* kUnlockables = R"(<Unlockables>
  <U unlock_id="body_camp" type="CustomisationUnlock" unlocked_by_default="1"/>
  <U unlock_id="boost_vacuum" type="BoostUnlock" unlocked_by_default="1"/>
  <U unlock_id="community" type="FeatureUnlock" unlocked_by_default="0" show_rank_up_info="1"/>
  <U unlock_id="community_goals" type="FeatureUnlock" unlocked_by_default="0"/>
  <U unlock_id="iceworld" type="WorldUnlock" unlocked_by_default="0" show_rank_up_info="1"/>
  <U unlock_id="lavaworld" type="WorldUnlock" unlocked_by_default="0"/>
  <U unlock_id="music_ice_01" type="MusicUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_music_ice_01" type="PurchaseUnlock" unlocked_by_default="0"/>
  <U unlock_id="music_lava_03" type="MusicUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_music_lava_03" type="PurchaseUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_music_lava_03" type="PurchaseUnlock" unlocked_by_default="true"/>
</Unlockables>)";

// Camp and metal parts of the four team slots, two wings parts (the first
// without an asset) and a "gold" set whose mane only counts as a full set.
inline const char* kCustomisations = R"(<Parts>
  <P product_id="body_camp" type="Body" team="camp" theme_pack="camp" asset_name="c\body" unicorn_jump_velocity_y="1" unicorn_num_gears="4"/>
  <P product_id="horn_camp" type="Horn" team="camp" theme_pack="camp" asset_name="c\horn" unicorn_jump_velocity_y="2"/>
  <P product_id="trail_camp" type="Trail" team="camp" theme_pack="camp" particles_name="sparks" unicorn_jump_velocity_y="3"/>
  <P product_id="mane_camp" type="Mane" team="camp" theme_pack="camp" unicorn_jump_velocity_y="4"/>
  <P product_id="wings_a_none" type="Wings" theme_pack="camp" asset_name="" unicorn_jump_velocity_y="5"/>
  <P product_id="wings_feather" type="Wings" theme_pack="gold" asset_name="w\feather" unicorn_num_gears="3"/>
  <P product_id="body_metal" type="Body" team="metal" theme_pack="metal" unicorn_jump_velocity_y="10"/>
  <P product_id="horn_metal" type="Horn" team="metal" theme_pack="metal"/>
  <P product_id="trail_metal" type="Trail" team="metal" theme_pack="metal"/>
  <P product_id="mane_metal" type="Mane" team="metal" theme_pack="metal" mesh="ribbon"/>
  <P product_id="body_gold" type="Body" theme_pack="gold"/>
  <P product_id="horn_gold" type="Horn" theme_pack="gold"/>
  <P product_id="trail_gold" type="Trail" theme_pack="gold"/>
  <P product_id="mane_gold" type="Mane" theme_pack="gold" set_bonus_only="True" unicorn_num_jumps="1"/>
  <P product_id="mane_gold_yes" type="Mane" theme_pack="gold" set_bonus_only="yes" unicorn_num_jumps="1"/>
</Parts>)";

// Goals of four micro-goal types and two achievement types; "bad_ach" is a
// micro-goal type named by an achievement row (dropped).
inline const char* kGoals = R"(<Goals>
  <G id="dash_5" type="Dash" scope="SinglePlay" target_value="5"/>
  <G id="stars_3" type="DashStars" scope="SinglePlay" target_value="3"/>
  <G id="coins_100" type="CollectCurrency" target_value="100"/>
  <G id="hoops_2" type="JumpHoops" scope="SingleWish" target_value="2"/>
  <G id="ach_stars" type="AchievementDashStars" target_value="10"/>
  <G id="ach_distance" type="AchievementRunDistance" target_value="100"/>
  <G id="bad_ach" type="Dash" target_value="10"/>
</Goals>)";

// Each goal_id must name a row of kGoals. Row 3 leaves out currency_value, and the goal hoops_2
// has no row here, so both gaps are part of the data.
inline const char* kMicroGoals = R"(<MicroGoals>
  <M id="1" enabled="True" goal_id="dash_5" star_value="1" currency_value="10"/>
  <M id="2" enabled="True" goal_id="stars_3" star_value="2" currency_value="20"/>
  <M id="3" enabled="True" goal_id="coins_100" star_value="3"/>
</MicroGoals>)";

// Row 12 sits between two rows whose goals have achievement types, so dropping it leaves ids 11
// and 13: a position in the loaded list is not a position in this table.
inline const char* kAchievements = R"(<Achievements>
  <A id="11" goal_id="ach_stars" game_center_id="gc.stars"/>
  <A id="12" goal_id="bad_ach" game_center_id="gc.bad"/>
  <A id="13" goal_id="ach_distance" game_center_id="gc.distance"/>
</Achievements>)";

// Opening the stream truncates an existing file, so a second call replaces the text instead of
// adding to it. Directories are not created, so the parent must exist. The file is closed, and so
// flushed, when the function returns.
inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// SetUp only lays out the bundle and mounts it; no profile exists until a test calls Start. A test
// that needs other tables calls WriteBundleFile first, and one that needs to act on an unloaded
// profile sets m_beforeLoad first.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The string pool is global and TearDown leaves it alone, so a later test in the same
        // process finds it already there and must not create it again.
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        const std::string bundle = m_tmp.path() + "/bundle";
        m_bundle = bundle;
        // mkdir makes one level at a time, so the bundle directory has to come before its
        // progression directory.
        mkdir(bundle.c_str(), 0755);
        mkdir((bundle + "/progression").c_str(), 0755);
        WriteText(bundle + "/progression/ranks.xml", kRanks);
        WriteText(bundle + "/progression/unlockables.xml", kUnlockables);
        WriteText(bundle + "/progression/customisations.xml", kCustomisations);
        WriteText(bundle + "/progression/goals.xml", kGoals);
        WriteText(bundle + "/progression/microgoals.xml", kMicroGoals);
        WriteText(bundle + "/progression/achievements.xml", kAchievements);
        NuvFilePath::InitialisePool(256, 0);
        // Mounting the bundle as "fs" and searching "fs:" lets a relative path such as
        // progression/ranks.xml resolve to the files written above. If the mount fails, the fatal
        // assertion keeps the test body from running, though TearDown still runs.
        ASSERT_TRUE(NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver(bundle.c_str())));
        NuvFileSystem::AddSearchPath("fs:");
        // The preferences file lies beside the bundle and is only named here, not written, so the
        // first Start of a test has no saved values to load.
        m_prefs = m_tmp.path() + "/zovrun2.prefs";
    }

    void TearDown() override {
        // The profile, store and hub go while the file system is still up. m_tmp is a member and
        // outlives TearDown.
        Close();
        QirCommandLine::Destroy();
        NuvFileSystem::Shutdown();
    }

    // One start of the game: hub, store over the home's file, profile, load.
    void Start() {
        // Whatever ran before is dropped without a call to Save, so calling Start twice models a
        // game that was killed. Restart is the way to carry state over.
        Close();
        m_hub.reset(new QirEventsManager(nullptr));
        m_store.reset(
            new QirProfileStore(new QirLinuxRemoteNamedValueStorage(m_prefs.c_str(), nullptr, "dev")));
        // The store gets its hub and the parts are registered before the profile is constructed,
        // because the profile is built from both pointers and Load comes only after it exists.
        m_store->SetEventsManager(m_hub.get());
        zovtest::RegisterGameProfileParts();
        m_profile.reset(new GameProfile(m_hub.get(), m_store.get()));
        // The hook stays set, so it runs on every later Start and Restart too, until the test
        // clears it.
        if (m_beforeLoad) m_beforeLoad();
        m_store->Load();
    }

    // Saves as the game does before it goes, then starts again.
    void Restart() {
        // Save has to come first, since Start begins by destroying this profile. A Start must have
        // come before, as m_profile is used unchecked.
        m_profile->Save();
        Start();
    }

    // Goes in the reverse order of creation, because the profile was given raw pointers to the
    // store and the hub, and the store one to the hub. Resetting an empty pointer does nothing, so
    // this may run before the first Start or twice in a row.
    void Close() {
        m_profile.reset();
        m_store.reset();
        m_hub.reset();
    }

    // Replaces a file of the bundle (before the next Start).
    void WriteBundleFile(const std::string& relative, const std::string& text) {
        // The path is taken relative to the bundle, for example progression/ranks.xml.
        WriteText(m_bundle + "/" + relative, text);
    }

    // These three accessors need a Start first. The references belong to the current profile, so
    // fetch them again after Restart or Close instead of keeping them.
    GameProfile& Profile() { return *m_profile; }
    CustomisationManager& Parts() { return *m_profile->GetCustomisationManager(); }
    UnlockManager& Unlocks() { return *m_profile->GetUnlockManager(); }

    zovtest::TempDir m_tmp{"prog"};
    std::string m_bundle;
    // Runs in Start between the profile's creation and the store's load.
    std::function<void()> m_beforeLoad;
    std::string m_prefs;
    // Declared in creation order: members are destroyed in reverse, which matches Close even if it
    // was not called.
    std::unique_ptr<QirEventsManager> m_hub;
    std::unique_ptr<QirProfileStore> m_store;
    std::unique_ptr<GameProfile> m_profile;
};

}  // namespace progtest
