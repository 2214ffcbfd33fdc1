#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ResourcePhaseFixture.h"
#include "ZovLogCapture.h"

namespace {

using fwtest::Journal;
typedef std::vector<std::string> Lines;

int g_team = 0;
int TeamValue() {
    return g_team;
}
int CurrentWorld() {
    return 1;
}
const char* EnvironmentSet(int world) {
    return world == 1 ? "fs:resourcesets/world_env.xml" : "fs:none_env.xml";
}
const char* MenuSet(int world) {
    return world == 1 ? "fs:resourcesets/world_menu.xml" : "fs:none_menu.xml";
}

class PhaseTest : public fwtest::ResourcePhaseTest {
protected:
    void SetUp() override {
        SetUpPhases({.getTeam = &TeamValue,
                     .getWorld = &CurrentWorld,
                     .worldCount = 3,
                     .getEnvironmentSet = &EnvironmentSet,
                     .getMenuSet = &MenuSet});
        g_team = 0;
        for (const char* phase : {"InitPhase", "MainPhase", "StorePhase"})
            phases->AddPhase(phase, "Game Config");
        phases->AddResourceSet("InitPhase", "fs:resourcesets/init.xml", 0, 2);
        phases->AddResourceSet("MainPhase", "fs:resourcesets/main_ui.xml", 0, 2);
        phases->AddResourceSet("MainPhase", "fs:resourcesets/main_game.xml", 0, 1);
        phases->AddResourceSet("StorePhase", "fs:resourcesets/store.xml", 0, 1);
        phases->AddResourceSet("StorePhase", "fs:resourcesets/store_custom.xml", 0, 2);
    }
    void Load(const char* phase) {
        phases->LoadPhase(phase, &QirLoadingFlowNode::AddEffectResourceSets, (void*)"MainLoadingFlowNode",
                          nullptr);
    }
};

TEST_F(PhaseTest, PhaseWalkKeepsReloadsAndForgetsByKeepMode) {
    Load("InitPhase");
    EXPECT_EQ(Take(), (Lines{"load init_a"}));
    EXPECT_STREQ(phases->GetCurrentPhase(), "InitPhase");
    EXPECT_EQ(phases->GetLoadCounter(), 1);

    // The callback adds the camp effects (team 0) and the current world's sets.
    Load("MainPhase");
    EXPECT_EQ(Take(), (Lines{"load ui_a", "load ui_b", "load game_a", "load game_b", "load game_c",
                             "load fx_camp", "load env_a", "load menu_a"}));
    EXPECT_EQ(phases->GetLoadCounter(), 6);

    // Last to first; keep mode 2 stays.
    Load("StorePhase");
    EXPECT_EQ(Take(), (Lines{"unload menu_a", "unload env_a", "unload fx_camp", "unload game_c",
                             "unload game_b", "unload game_a", "load store_a", "load custom_a"}));
    EXPECT_EQ(phases->GetLoadCounter(), 4);                        // 6 - 4 unloaded + 2 loaded
    EXPECT_EQ(phases->FindPhase("MainPhase")->loaded.size(), 2u);  // the keep-mode-0 entries are forgotten
    EXPECT_NE(NuvResourceSet::FindGlobal("MainUISet"), nullptr);

    // Back to the main phase: the keep-mode-1 set reloads, the callback is
    // asked again (metal this time), the store's kept set stays.
    g_team = 3;
    Load("MainPhase");
    EXPECT_EQ(Take(), (Lines{"unload store_a", "load game_a", "load game_b", "load game_c", "load fx_metal",
                             "load env_a", "load menu_a"}));
    EXPECT_EQ(phases->GetLoadCounter(), 7);
    EXPECT_EQ(phases->FindPhase("MainPhase")->loaded.size(), 5u);

    // The manager unloads the rest, the most recently loaded first.
    delete phases;
    phases = nullptr;
    EXPECT_EQ(Take(),
              (Lines{"unload menu_a", "unload env_a", "unload fx_metal", "unload game_c", "unload game_b",
                     "unload game_a", "unload custom_a", "unload ui_b", "unload ui_a", "unload init_a"}));
}

TEST_F(PhaseTest, TeamValueWithBitOneClearedPicksTheEffects) {
    struct Case {
        int team;
        const char* expected;
    };
    for (const Case& c : {Case{0, "load fx_camp"}, Case{2, "load fx_camp"}, Case{1, "load fx_metal"},
                          Case{6, "load fx_metal"}}) {
        SCOPED_TRACE(c.team);
        g_team = c.team;
        Load("MainPhase");
        Lines lines = Take();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.expected), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "load fx_camp") +
                      std::count(lines.begin(), lines.end(), "load fx_metal"),
                  1);
    }
}

TEST_F(PhaseTest, CallbackOnlyForTheMainLoadingNodesOnMainPhase) {
    phases->LoadPhase("MainPhase", &QirLoadingFlowNode::AddEffectResourceSets, (void*)"StoreLoadingFlowNode",
                      nullptr);
    EXPECT_EQ(Take(), (Lines{"load ui_a", "load ui_b", "load game_a", "load game_b", "load game_c"}));
    phases->LoadPhase("StorePhase", &QirLoadingFlowNode::AddEffectResourceSets, (void*)"MainLoadingFlowNode",
                      nullptr);
    EXPECT_EQ(phases->HasResourceSet("StorePhase", "resourcesets/qireffects_camp.xml"), 0);
    EXPECT_EQ(phases->FindPhase("StorePhase")->loaded.size(), 2u);
}

TEST_F(PhaseTest, PendingListOperationsAndUnknownPhase) {
    phases->AddResourceSet("MainPhase", "x.xml", 0, 0);
    phases->AddResourceSet("MainPhase", "x.xml", 0, 1);
    EXPECT_EQ(phases->HasResourceSet("MainPhase", "x.xml"), 1);
    EXPECT_EQ(phases->HasResourceSet("StorePhase", "x.xml"), 0);
    phases->RemoveResourceSet("MainPhase", "x.xml");
    EXPECT_EQ(phases->HasResourceSet("MainPhase", "x.xml"), 1);  // only the first goes
    phases->RemoveResourceSet("MainPhase", "x.xml");
    EXPECT_EQ(phases->HasResourceSet("MainPhase", "x.xml"), 0);
    phases->AddPhase("MainPhase", "Other");  // a known name keeps its phase
    EXPECT_STREQ(phases->FindPhase("MainPhase")->group, "Game Config");
    EXPECT_EQ(phases->FindPhase("MainPhase")->pending.size(), 2u);

    Load("InitPhase");
    Take();
    fwtest::LogCapture log;
    Load("NoSuchPhase");
    EXPECT_TRUE(log.Contains("Unknown resource phase NoSuchPhase"));
    EXPECT_STREQ(phases->GetCurrentPhase(), "InitPhase");
    EXPECT_TRUE(Take().empty());
}

TEST_F(PhaseTest, ListedLoadLeavesSetsForPiecewiseLoading) {
    NuvVector<NuvString> names;
    phases->LoadPhase("MainPhase", nullptr, nullptr, &names);
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "MainUISet");
    EXPECT_EQ(names[1], "MainGameSet");

    // Quitting before the loading node has referenced them unloads nothing and
    // reports nothing; a set it did finish is released.
    NuvResourceSet::FindGlobal("MainUISet")->AddReference(0);
    Take();
    {
        zovtest::LogCapture log;
        delete phases;
        phases = nullptr;
        for (const std::string& text : log.texts)
            EXPECT_EQ(text.find("nonexistant"), std::string::npos) << text;
    }
    EXPECT_EQ(Take(), (Lines{"unload ui_b", "unload ui_a"}));
}

}  // namespace
