// The main flow node's frame and its game rules: fixed steps with the
// remainder carried and a cap after a stall, the freeze after a pause, the
// return to the menu, pickups by kind, the retry cost and the game's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AdsScriptFunctions.h"
#include "BackgroundManager.h"
#include "BarrierComponent.h"
#include "CustomisationManager.h"
#include "CustomisationResource.h"
#include "EffectDefinition.h"
#include "GameMusic.h"
#include "GhostTrailComponent.h"
#include "IQirInGameServices.h"
#include "NuvResourceSet.h"
#include "NuvSandboxRewardMoments.h"
#include "NuvUINode.h"
#include "QirAdvertisingManager.h"
#include "ObjectKindDefinition.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirDaxonRenderableComponent.h"
#include "QirGameSettings.h"
#include "QirProfileStore.h"
#include "PickupComponent.h"
#include "ProductCatalogue.h"
#include "PropComponent.h"
#include "QirHUDUpdater.h"
#include "QirLocaliseCurrency.h"
#include "QirWindowSystem.h"
#include "ResultsWishScreen.h"
#include "TrailComponent.h"
#include "TerrainSettings.h"
#include "TrailManager.h"
#include "UnicornComponent.h"
#include "UnlockManager.h"
#include "VacuumComponent.h"
#include "WholeGameHarness.h"
#include "WishScorePopulator.h"
#include "ZovLogCapture.h"

namespace {
bool SetLoaded(const char* name) {
    const NuvResourceBase* set = NuvResourceSet::FindGlobal(name);
    return set && set->GetReferenceCount() > 0;
}

class MainFlowNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        IGameFlow::SetActive(nullptr);
        game.node.OnEnter();
    }
    // One frame of the given length; the simulation steps it ran.
    int Frame(float seconds) {
        game.clock.seconds = seconds;
        const int before = game.node.GetStepCount();
        game.node.Update(NuvTimeStep{});
        return game.node.GetStepCount() - before;
    }
    QirGameObject* Pickup(int kind) {
        QirGameObject* object =
            QirCreateObject(game.node.GetGameWorld() ? game.node.GetGameWorld()->GetContext() : nullptr);
        if (object) QirCreateComponent<PropComponent>(object, kind);
        return object;
    }
    // Straight into play of the first wish.
    void Play() {
        game.node.StartGame();
        for (int i = 0; i < 200 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i) {
            if (game.node.GetGameState() == MainFlowNode::STATE_BOOSTS) game.node.AcceptBoosts();
            Frame(MainFlowNode::kStep);
        }
        ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
    }

    wholegame::WholeGame game;
};
}  // namespace

TEST_F(MainFlowNodeTest, FixedStepsCarryTheRemainderAndCapAStall) {
    const float step = MainFlowNode::kStep;
    struct Case {
        float frame;
        int steps;
    };
    // Exactly one step of time runs nothing (strictly greater); the rest is carried.
    // A stall of 5 s runs 0.1 s of steps.
    const Case cases[] = {{step, 0}, {step, 1}, {step, 1}, {step * 2.5f, 3}, {0.0f, 0}, {5.0f, 6}};
    for (const Case& c : cases) EXPECT_EQ(Frame(c.frame), c.steps) << c.frame;
    EXPECT_LE(game.node.GetAccumulator(), step);

    // The credits run at half speed.
    game.node.StartCredits();
    EXPECT_EQ(game.node.GetTimeScale(), 0.5f);
    int steps = 0;
    for (int i = 0; i < 60; ++i) steps += Frame(step);
    EXPECT_NEAR(steps, 30, 1);
    game.node.EndCredits();
    EXPECT_EQ(game.node.GetTimeScale(), 1.0f);
}

TEST_F(MainFlowNodeTest, AFreezeStopsTheStepsButNotTheFrameActions) {
    Play();
    game.node.SetFlags(1, 1);  // the pause's freeze
    EXPECT_NE(game.node.GetResumeFreeze(), 0.0f);
    const float accumulator = game.node.GetAccumulator();
    EXPECT_EQ(Frame(0.1f), 0);
    EXPECT_EQ(game.node.GetAccumulator(), accumulator);
    // The count-down's end alone does not run a paused game: the pause flag
    // holds it until the resume clears the flag (from the next frame on).
    game.node.EndResumeFreeze();
    EXPECT_EQ(Frame(0.1f), 0);
    EXPECT_EQ(game.node.GetAccumulator(), accumulator);
    game.node.SetFlags(0, 1);
    Frame(0.1f);
    EXPECT_GT(Frame(0.1f), 0);
}

// The world's clock is the node's time source: each frame steps by its step,
// which it bounds to 0.1 s after a stall, and the pause flags pause it from
// the frame after the request until the frame after the resume.
TEST_F(MainFlowNodeTest, TheWorldsClockIsItsTimeSourcePausedWithThePause) {
    Play();
    game.node.SetFrameClock(nullptr);
    int64_t now = 1000000;
    // One frame of the application: its clock sampled, the source stepped, the node updated.
    auto tick = [&](float seconds) {
        now += int64_t(double(seconds) * 1e6);
        game.frameClock.UpdateAt(NuvTime(now));
        game.lockStep.Update();
        const int before = game.node.GetStepCount();
        game.node.Update(NuvTimeStep{});
        return game.node.GetStepCount() - before;
    };
    tick(0.0f);
    int steps = 0;
    for (int i = 0; i < 30; ++i) steps += tick(1.0f / 30.0f);
    EXPECT_NEAR(steps, 60, 1) << "a second of frames, a second of steps";
    EXPECT_LE(tick(0.5f), 6) << "a stall jumps ahead by 0.1 s at most";

    game.node.SetFlags(1, 1);
    EXPECT_FALSE(game.lockStep.IsPaused()) << "the request takes effect at the frame's end";
    tick(1.0f / 30.0f);
    EXPECT_TRUE(game.lockStep.IsPaused());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(tick(1.0f / 30.0f), 0);
    game.node.ResumeGame();
    tick(1.0f / 30.0f);
    EXPECT_FALSE(game.lockStep.IsPaused());
    steps = 0;
    for (int i = 0; i < 30; ++i) steps += tick(1.0f / 30.0f);
    EXPECT_NEAR(steps, 60, 1);
}

// The pause menu's resume waits for the HUD's count-down to end the freeze;
// a HUD that cannot play it (no window here) must not leave play frozen.
TEST_F(MainFlowNodeTest, ResumeWithoutACountDownToWaitForEndsTheFreeze) {
    Play();
    ASSERT_NE(game.node.GetHUD(), nullptr);
    game.node.SetFlags(1, 1);
    EXPECT_EQ(Frame(0.1f), 0);
    game.node.ResumeGame();
    EXPECT_EQ(game.node.GetResumeFreeze(), 0.0f);
    // The cleared pause flag takes effect at the end of the next frame.
    Frame(0.1f);
    EXPECT_GT(Frame(0.1f), 0);
}

// Gems spent during play (a paid continue) show on the HUD at once.
TEST_F(MainFlowNodeTest, TheHudShowsGemsSpentDuringPlay) {
    Play();
    GameProfile& profile = game.course.profile;
    profile.AddPremiumCurrency(5);
    Frame(MainFlowNode::kStep);
    const int gems = profile.GetPremiumCurrency();
    EXPECT_EQ(game.node.GetHUD()->GetPremiumText(), QirLocaliseCurrency(gems));
    profile.SpendPremiumCurrency(2);
    Frame(MainFlowNode::kStep);
    EXPECT_EQ(game.node.GetHUD()->GetPremiumText(), QirLocaliseCurrency(gems - 2));
}

// A window the bundle lacks is skipped, and said so once.
TEST_F(MainFlowNodeTest, AMissingWindowIsLoggedOnce) {
    zovtest::LogCapture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QirWindowSystem::FindWindowOrWarn("RootMenuWindow/NoSuchWindow"), nullptr);
    EXPECT_EQ(log.Count("QirWindowSystem: no window resource RootMenuWindow/NoSuchWindow; skipped"), 1);
}

// The node reads its six game settings from the shipped file while it is
// active, and lets them go when it is left.
TEST_F(MainFlowNodeTest, ReadsItsShippedSettingsWhileActive) {
    const char* const kNames[] = {"world_debug_play_speed",
                                  "intro_camera_shake_magnitude",
                                  "intro_camera_shake_scale_factor_x",
                                  "intro_camera_shake_scale_factor_y",
                                  "intro_camera_shake_damping",
                                  "intro_camera_shake_speed"};
    auto bindings = [](const char* name) {
        const QirGameSettings::Setting* setting = QirGameSettings::Get()->FindSetting(name);
        return setting ? int(setting->m_bindings.size()) : -1;
    };
    for (const char* name : kNames) EXPECT_EQ(bindings(name), 1) << name;
    game.node.OnExit();
    for (const char* name : kNames) EXPECT_EQ(bindings(name), 0) << name;
    game.node.OnEnter();
}

TEST_F(MainFlowNodeTest, ExitReturnsToTheMenuOnTheTwelfthFrame) {
    Play();
    game.node.RequestExit();
    Frame(MainFlowNode::kStep);
    EXPECT_EQ(game.node.GetGameState(), MainFlowNode::STATE_BACK_TO_MENU);
    EXPECT_EQ(game.node.GetLoadingScreenFrames(), 1);
    for (int frame = 2; frame <= 12; ++frame) {
        Frame(MainFlowNode::kStep);
        EXPECT_EQ(game.node.IsGameResourcesLoaded(), frame < 10) << frame;
        // The game's set replaces the main and menu sets for the game, and back.
        EXPECT_EQ(SetLoaded("ZOV2GameResourceSet"), frame < 10) << frame;
        EXPECT_EQ(SetLoaded("ZOV2MainResourceSet"), frame >= 10) << frame;
        EXPECT_EQ(SetLoaded("QirMenuResourceSet_Sky"), frame >= 10) << frame;
        EXPECT_EQ(game.node.GetGameState() == MainFlowNode::STATE_MAIN_MENU, frame == 12) << frame;
    }
}

TEST_F(MainFlowNodeTest, PlayShowsTheBackgroundAndRecordsTheTrailForTheNextWish) {
    BackgroundManager* background = game.node.GetBackground();
    ASSERT_NE(background, nullptr);
    EXPECT_FALSE(background->GetObjects().empty());  // the menu has its scenery too
    game.course.profile.SetBoostSlot(0, GameProfile::BOOST_PAST_LIFE_TRAIL);
    Play();
    EXPECT_FALSE(background->GetObjects().empty());
    QirGameObject* unicorn = game.node.GetUnicornObject();
    ASSERT_NE(unicorn, nullptr);
    auto* ribbon = unicorn->GetComponent<TrailComponent>();
    ASSERT_NE(ribbon, nullptr);
    EXPECT_TRUE(ribbon->IsEnabled());
    EXPECT_EQ(unicorn->GetComponent<GhostTrailComponent>(), nullptr);  // no earlier wish
    for (int i = 0; i < 60; ++i) Frame(MainFlowNode::kStep);
    EXPECT_GE(ribbon->GetPoints().size(), 10u);  // the ribbon follows the running unicorn
    const size_t recorded = game.node.GetTrails()->GetPath().size();
    EXPECT_GE(recorded, 5u);

    // The next wish's unicorn draws the recorded path as its ghost trail.
    game.course.hub.UnicornDied.Fire();
    for (int i = 0; i < 60 && game.node.GetGameState() != MainFlowNode::STATE_WISH_RESULTS; ++i)
        Frame(MainFlowNode::kStep);
    game.node.ContinueGame();
    for (int i = 0; i < 10 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i) {
        if (game.node.GetGameState() == MainFlowNode::STATE_BOOSTS) game.node.AcceptBoosts();
        Frame(MainFlowNode::kStep);
    }
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
    EXPECT_EQ(game.node.GetTrails()->GetPreviousPath().size(), recorded);
    ASSERT_NE(game.node.GetUnicornObject(), nullptr);
    EXPECT_NE(game.node.GetUnicornObject()->GetComponent<GhostTrailComponent>(), nullptr);
    // The past life shows its effect among the unicorn's boost effects.
    const auto* next = game.node.GetUnicornObject()->GetComponent<UnicornComponent>();
    ASSERT_NE(next, nullptr);
    int pastLifeEffects = 0;
    for (int effect : next->GetQueuedEffects()) pastLifeEffects += effect == 27 ? 1 : 0;
    EXPECT_EQ(pastLifeEffects, 1);
    // A barrier stands where the last life ended.
    const NuvVector3 last = game.node.GetTrails()->GetPreviousPath().back();
    int barriers = 0;
    for (QirGameObject* object : game.node.GetTerrainManager()->GetLevelObjects()) {
        if (!object->GetComponent<BarrierComponent>()) continue;
        ++barriers;
        EXPECT_NEAR(object->GetPosition().x, last.x, 0.01f);
    }
    EXPECT_EQ(barriers, 1);
}

// The opening sections are laid before the boosts screen: play gives their
// pickups the vacuum of the boosts the wish is played with, not of those
// equipped when the course was laid.
TEST_F(MainFlowNodeTest, TheOpeningPickupsTakeTheVacuumOfTheBoostsPlayed) {
    GameProfile& profile = game.course.profile;
    profile.SetTutorialViewed(true);
    profile.GetUnlockManager()->SetUnlocked(NuvString("boosts"), true);
    profile.AddCurrency(100000);
    const TerrainSettings& settings = game.node.GetTerrainManager()->GetSettings();
    struct Case {
        const char* name;
        int equipped, chosen;  // boost in the first slot as the game starts, and as it is played
        float radius;          // of every vacuumable pickup's vacuum; 0: none
    };
    const Case cases[] = {
        {"chosen on the boosts screen", -1, GameProfile::BOOST_VACUUM, settings.vacuumRadius},
        {"dropped on the boosts screen", GameProfile::BOOST_VACUUM, -1, 0.0f},
        {"changed to the super vacuum", GameProfile::BOOST_VACUUM, GameProfile::BOOST_SUPER_VACUUM,
         settings.superVacuumRadius},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 30 && game.node.GetGameState() != MainFlowNode::STATE_MAIN_MENU; ++i)
            Frame(MainFlowNode::kStep);
        ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_MAIN_MENU);
        for (int slot = 0; slot < GameProfile::kBoostSlots; ++slot) profile.ClearBoostSlot(slot);
        profile.SetBoostSlot(0, c.equipped);
        game.node.StartGame();
        for (int i = 0; i < 300 && game.node.GetGameState() != MainFlowNode::STATE_BOOSTS; ++i)
            Frame(MainFlowNode::kStep);
        ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_BOOSTS);
        profile.SetBoostSlot(0, c.chosen);
        game.node.AcceptBoosts();
        for (int i = 0; i < 300 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i)
            Frame(MainFlowNode::kStep);
        ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
        int pickups = 0;
        for (QirGameObject* object : game.node.GetTerrainManager()->GetLevelObjects()) {
            const ObjectKindDefinition* kind = GetObjectKindDefinitionOf(object);
            if (!kind || !kind->vacuumable || !object->GetComponent<PickupComponent>()) continue;
            ++pickups;
            const auto* vacuum = object->GetComponent<VacuumComponent>();
            EXPECT_EQ(vacuum ? vacuum->GetRadius() : 0.0f, c.radius) << kind->name;
        }
        EXPECT_GT(pickups, 0) << "the opening sections hold pickups to pull";
        game.node.RequestExit();
    }
}

// The neon grid behind the boosts screen and the one behind the goals after
// a game are the same picture: both drawn with the UI camera, which frames
// it whole (the world camera would leave only the sky behind the goals).
TEST_F(MainFlowNodeTest, TheCommonBackgroundIsDrawnAsBehindTheBoostsScreen) {
    GameProfile& profile = game.course.profile;
    profile.SetTutorialViewed(true);
    profile.GetUnlockManager()->SetUnlocked(NuvString("boosts"), true);
    GryCamera* ui = game.node.GetGameWorld()->GetUICamera();
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(ui, game.node.GetGameWorld()->GetMainCamera());
    auto backgroundCamera = [&]() -> GryCamera* {
        QirGameObject* background = game.node.GetTransitionSlot(1);
        auto* renderable = background ? background->GetComponent<QirDaxonRenderableComponent>() : nullptr;
        return renderable ? renderable->GetCamera() : nullptr;
    };
    game.node.StartGame();
    for (int i = 0; i < 300 && game.node.GetGameState() != MainFlowNode::STATE_BOOSTS; ++i)
        Frame(MainFlowNode::kStep);
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_BOOSTS);
    EXPECT_EQ(backgroundCamera(), ui) << "behind the boosts screen";
    game.node.AcceptBoosts();
    for (int i = 0; i < 300 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i)
        Frame(MainFlowNode::kStep);
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
    // The game's end: the goals screen shows the common background.
    game.node.ShowCommonBackground();
    EXPECT_EQ(backgroundCamera(), ui) << "behind the goals";
}

// Entering queues the first object of every pooled kind, effects and level
// objects alike, for the first frame's model warm-up.
TEST_F(MainFlowNodeTest, EnteringQueuesEveryPooledKindForTheModelWarmUp) {
    QirGameWorld* world = game.node.GetGameWorld();
    std::multiset<std::string> queued;
    for (const QirGameObjectHandle& handle : world->GetWarmUpQueue())
        if (QirGameObject* object = handle.Get())
            if (auto* renderable = object->GetComponent<QirDaxonRenderableComponent>())
                queued.insert(renderable->GetModelName().c_str());
    const std::string crystal = game.node.GetTerrainManager()->GetKindModelName(kKindCrystal).c_str();
    for (const std::string& model :
         {std::string("score_sparkles"), std::string("currency_effect_blue"), crystal})
        EXPECT_EQ(queued.count(model), 1u) << model;
}

// The displayed trail part's particles ride at the head of the unicorn's
// ribbon while it runs, and go with the ribbon: none in the menu, none once
// the unicorn has died.
TEST_F(MainFlowNodeTest, TheTrailPartsParticlesRideAtTheHeadOfTheRibbon) {
    const CustomisationManager* parts = game.course.profile.GetCustomisationManager();
    ASSERT_NE(parts, nullptr);
    ASSERT_FALSE(parts->GetTrailParticlesName().empty()) << "the shipped trail parts name their particles";
    EXPECT_EQ(game.node.GetTrailParticles(), nullptr) << "the menu's unicorn drags no ribbon";
    Play();
    for (int i = 0; i < 10; ++i) Frame(MainFlowNode::kStep);
    QirGameObject* particles = game.node.GetTrailParticles();
    QirGameObject* unicorn = game.node.GetUnicornObject();
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(unicorn, nullptr);
    const auto* renderable = particles->GetComponent<QirDaxonRenderableComponent>();
    ASSERT_NE(renderable, nullptr);
    EXPECT_EQ(renderable->GetModelName(), parts->GetTrailParticlesName());
    EXPECT_NEAR(particles->GetPosition().x, unicorn->GetPosition().x, 0.01f);
    EXPECT_NEAR(particles->GetPosition().y, unicorn->GetPosition().y + TrailComponent::kRibbonHeight, 0.01f);

    const QirGameObjectHandle held(particles);
    game.course.hub.UnicornDied.Fire();
    EXPECT_EQ(game.node.GetTrailParticles(), nullptr);
    Frame(MainFlowNode::kStep);
    EXPECT_FALSE(held.IsLive()) << "released with the unicorn";
}

// A team's parts tune the unicorn that wears them: the next unicorn built
// after the choice jumps and falls as the team's parts give it.
TEST_F(MainFlowNodeTest, TheTeamsPartsTuneTheNextUnicorn) {
    CustomisationManager* parts = game.course.profile.GetCustomisationManager();
    ASSERT_NE(parts, nullptr);
    auto tuning = [&] {
        QirGameObject* unicorn = game.node.GetUnicornObject();
        return unicorn ? unicorn->GetComponent<UnicornComponent>()->GetTuning() : UnicornTuning{};
    };
    const float campJump = tuning().jumpVelocity;
    parts->EquipTeamParts(NuvString("metal"));
    game.node.SetGameState(MainFlowNode::STATE_MAIN_MENU);  // the menu's unicorn is built anew
    float jump = 0.0f, gravity = 0.0f;
    for (int slot = SLOT_BODY; slot <= SLOT_WINGS; ++slot)
        if (const CustomisationPart* part = parts->GetChosenPart(slot)) {
            jump += part->stats[STAT_JUMP_VELOCITY_Y];
            gravity += part->stats[STAT_GRAVITY];
        }
    EXPECT_NE(jump, campJump) << "the shipped metal body jumps otherwise";
    EXPECT_FLOAT_EQ(tuning().jumpVelocity, jump);
    EXPECT_FLOAT_EQ(tuning().gravity, gravity);
}

TEST_F(MainFlowNodeTest, PickupsByKindAndCoinsReachTheProfileAtTheResults) {
    GameProfile& profile = game.course.profile;
    const int coins = profile.GetCurrency();
    const int premium = profile.GetPremiumCurrency();
    Play();
    struct Case {
        bool doubler;
        int kind;
        int wishCoins, wishPremium;
    };
    const Case cases[] = {{false, kKindCrystal, 1, 0},
                          {true, kKindCrystal, 3, 0},
                          {true, kKindPremiumCrystal, 3, 1},
                          {false, kKindFairy, 3, 1}};
    for (const Case& c : cases) {
        profile.SetCoinDoubler(c.doubler);
        game.course.hub.ObjectCollected.Fire(Pickup(c.kind));
        EXPECT_EQ(game.node.GetWishCoins(), c.wishCoins) << c.kind;
        EXPECT_EQ(game.node.GetWishPremium(), c.wishPremium) << c.kind;
    }
    EXPECT_EQ(game.counts["fairy"], 1);
    EXPECT_EQ(profile.GetCurrency(), coins);  // coins wait for the results
    EXPECT_EQ(profile.GetPremiumCurrency(), premium + 1);
    EXPECT_TRUE(profile.IsDirty());

    // The wish ends: its coins reach the profile and are saved with the results.
    game.course.hub.UnicornDied.Fire();
    for (int i = 0; i < 60 && game.node.GetGameState() != MainFlowNode::STATE_WISH_RESULTS; ++i)
        Frame(MainFlowNode::kStep);
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_WISH_RESULTS);
    EXPECT_EQ(profile.GetCurrency(), coins + 3);
    // The results show the ended wish's score.
    ASSERT_NE(game.node.GetResultsWishScreen(), nullptr);
    EXPECT_GT(game.node.GetWishScore(0), 0);
    EXPECT_EQ(game.node.GetResultsWishScreen()->GetScoreText(),
              std::to_string(game.node.GetWishScore(0)).c_str());
    EXPECT_FALSE(profile.IsDirty());

    // During the credits a pickup changes nothing.
    game.node.RequestExit();
    for (int i = 0; i < 12; ++i) Frame(MainFlowNode::kStep);
    game.node.StartCredits();
    const int before = game.node.GetWishCoins();
    game.course.hub.ObjectCollected.Fire(Pickup(kKindCrystal));
    EXPECT_EQ(game.node.GetWishCoins(), before);
}

TEST_F(MainFlowNodeTest, RetryCostGrowsWithTheWishAndItsRetries) {
    GameProfile& profile = game.course.profile;
    profile.AddCurrency(1000 - profile.GetCurrency());
    Play();
    // The wish ends; its results count down (their window's script starts
    // the count there).
    auto toResults = [&] {
        game.course.hub.UnicornDied.Fire();
        for (int i = 0; i < 60 && game.node.GetGameState() != MainFlowNode::STATE_WISH_RESULTS; ++i)
            Frame(MainFlowNode::kStep);
        ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_WISH_RESULTS);
        game.node.GetResultsWishScreen()->Start();
    };
    // A paid retry plays the wish again at once.
    auto retried = [&] {
        for (int i = 0; i < 240 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i)
            Frame(MainFlowNode::kStep);
        return game.node.GetGameState() == MainFlowNode::STATE_PLAY;
    };
    toResults();
    EXPECT_EQ(game.node.GetActiveWish(), 1);
    EXPECT_EQ(game.node.GetRetryWishCost(), 100);
    game.node.RetryWish();
    EXPECT_EQ(profile.GetCurrency(), 900);
    EXPECT_EQ(game.node.GetActiveWish(), 0);
    EXPECT_NE(game.node.GetGameState(), MainFlowNode::STATE_WISH_RESULTS) << "not left at the results";
    ASSERT_TRUE(retried());
    toResults();
    EXPECT_EQ(game.node.GetRetryWishCost(), 150);
    game.node.RetryWish();
    EXPECT_EQ(profile.GetCurrency(), 750);
    ASSERT_TRUE(retried());
    toResults();
    game.node.GetResultsWishScreen()->Finish();  // NEXT stops the count, then goes on
    game.node.ContinueGame();
    for (int i = 0; i < 240 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i)
        Frame(MainFlowNode::kStep);
    toResults();
    EXPECT_EQ(game.node.GetRetryWishCost(), 200);
    // Spending never goes below zero.
    profile.SpendCurrency(profile.GetCurrency() - 50);
    game.node.RetryWish();
    EXPECT_EQ(profile.GetCurrency(), 0);
    EXPECT_EQ(game.node.GetTotalContinues(), 3);
    EXPECT_TRUE(retried());
}

// The fourth wish is played (and paid) only while the third wish's results
// count down, once the wish is unlocked; earlier results never offer it.
TEST_F(MainFlowNodeTest, TheFourthWishOnlyWhileTheThirdWishsResultsCountDown) {
    UnlockManager* unlocks = game.course.profile.GetUnlockManager();
    ASSERT_NE(unlocks, nullptr);
    unlocks->SetUnlocked(NuvString("fourthwish"), true);
    auto played = [&] {
        return std::count_if(
            game.reporting.calls.begin(), game.reporting.calls.end(),
            [](const std::string& call) { return call.find(" bonus_wish") != std::string::npos; });
    };
    Play();
    for (int wish = 1; wish <= 3; ++wish) {
        game.course.hub.UnicornDied.Fire();
        for (int i = 0; i < 60 && game.node.GetGameState() != MainFlowNode::STATE_WISH_RESULTS; ++i)
            Frame(MainFlowNode::kStep);
        ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_WISH_RESULTS);
        game.node.GetResultsWishScreen()->Start();
        if (wish == 3) break;
        game.node.PlayFourthWish();
        EXPECT_EQ(played(), 0) << "offered after wish " << wish;
        game.node.GetResultsWishScreen()->Finish();
        game.node.ContinueGame();
        for (int i = 0; i < 240 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i)
            Frame(MainFlowNode::kStep);
    }
    struct Case {
        bool unlocked, counting;
        long played;
    };
    const Case cases[] = {{true, false, 0}, {false, true, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        unlocks->SetUnlocked(NuvString("fourthwish"), c.unlocked);
        game.node.GetResultsWishScreen()->Start();
        if (!c.counting) game.node.GetResultsWishScreen()->Finish();
        game.node.PlayFourthWish();
        EXPECT_EQ(played(), c.played) << c.unlocked << c.counting;
    }
}

TEST_F(MainFlowNodeTest, EffectsComeFromTheirPoolsAndGoBackWhenTheyEnd) {
    Play();
    const int id = FindEffectIdByName("score_lightning");
    ASSERT_GE(id, 0);
    const int count = GetEffectDefinition(id).instanceCount;
    std::vector<QirGameObject*> taken;
    for (int i = 0; i < count; ++i) taken.push_back(game.node.SpawnEffect(id, NuvVector3{1.0f, 2.0f, 0.0f}));
    for (QirGameObject* effect : taken) {
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetPosition().x, 1.0f);
    }
    EXPECT_EQ(game.node.SpawnEffect(id, NuvVector3{}), nullptr);  // the pool is spent
    // A released effect returns to its pool and can be spawned again.
    game.node.GetGameWorld()->ReleaseObject(taken[0], 1);
    EXPECT_EQ(game.node.SpawnEffect(id, NuvVector3{}), taken[0]);
    // An effect the world does not use, or one out of the table, gives nothing.
    EXPECT_EQ(game.node.SpawnEffect(kEffectCount, NuvVector3{}), nullptr);

    // The wish's end plays its transition and the score's lightning in their slots.
    game.node.PlayWishTransition(1);
    EXPECT_NE(game.node.GetTransitionSlot(0), nullptr);
    EXPECT_NE(game.node.GetTransitionSlot(2), nullptr);
}

namespace {
class RecordingMusic : public GameMusic {
public:
    void PlayMenuMusic() override { calls.push_back("menu"); }
    void PlayGameMusic() override { calls.push_back("game"); }
    void PlayMusicEvent(const char* path) override { calls.push_back(path); }
    void Stop() override { calls.push_back("stop"); }
    void SetFilter(bool on) override { calls.push_back(on ? "filter on" : "filter off"); }
    std::vector<std::string> calls;
};

// What the main flow asks of the audio layer, as "play <event>", "stop
// <category>", "mute <category>" or "unmute <category>".
class RecordingAudio {
public:
    RecordingAudio() {
        audio.SetListener([this](const char* action, const char* name) {
            calls.push_back(std::string(action) + " " + name);
        });
    }
    bool Has(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

    QirAudio audio;
    std::vector<std::string> calls;
};
}  // namespace

// The run's sounds ("sfx/game": its loops and whatever is in flight) pause
// with the pause menu and play on when play comes back: at the count-down's
// end (not at an earlier count-down's end under the pause menu again), or
// as a restart or the quit leaves the paused run.
TEST_F(MainFlowNodeTest, TheRunsSoundsPauseUnderThePauseMenuUntilPlayComesBack) {
    enum class Leave { COUNT_DOWN, RESTART, QUIT };
    for (Leave leave : {Leave::COUNT_DOWN, Leave::RESTART, Leave::QUIT}) {
        SCOPED_TRACE(int(leave));
        if (game.node.GetGameState() != MainFlowNode::STATE_PLAY) {
            game.node.SetGameState(MainFlowNode::STATE_MAIN_MENU);
            Play();
        }
        RecordingAudio sounds;
        const std::string pause = "pause sfx/game", unpause = "unpause sfx/game";
        game.node.SetFlags(1, 1);  // the pause menu's (or a lost focus's) pause
        Frame(MainFlowNode::kStep);
        EXPECT_EQ(sounds.Count(pause), 1);
        EXPECT_EQ(sounds.Count(unpause), 0);
        if (leave == Leave::COUNT_DOWN) {
            // An earlier count-down ending under the pause menu keeps it quiet.
            game.node.EndResumeFreeze();
            EXPECT_EQ(sounds.Count(unpause), 0);
            game.node.SetFlags(0, 1);
            game.node.EndResumeFreeze();
        } else {
            if (leave == Leave::RESTART)
                ASSERT_TRUE(game.node.RestartGame());
            else
                game.node.RequestExit();
            game.node.SetFlags(0, 1);
            EXPECT_EQ(sounds.Count(unpause), 0) << "until the run changes";
            Frame(MainFlowNode::kStep);
            // The quit: stopped by the menu first.
            for (int i = 0; i < 20 && game.node.GetGameState() == MainFlowNode::STATE_BACK_TO_MENU; ++i) {
                EXPECT_EQ(sounds.Count(unpause), 0) << "under the loading screen";
                Frame(MainFlowNode::kStep);
            }
        }
        EXPECT_EQ(sounds.Count(unpause), 1);
        EXPECT_EQ(sounds.Count(pause), 1);
        if (leave != Leave::COUNT_DOWN) {
            const auto at = [&](const std::string& call) {
                return std::find(sounds.calls.begin(), sounds.calls.end(), call) - sounds.calls.begin();
            };
            EXPECT_LT(at("stop sfx"), at(unpause)) << "the paused run's sounds end before they are let go";
        }
    }
}

TEST_F(MainFlowNodeTest, TheMenuPlaysItsMusicAndAGameTheEquippedTrackMuffledOnceTheWishIsOver) {
    RecordingMusic music;
    GameMusic::SetCurrent(&music);
    for (int i = 0; i < 30 && game.node.GetGameState() != MainFlowNode::STATE_MAIN_MENU; ++i)
        Frame(MainFlowNode::kStep);
    game.node.SetGameState(MainFlowNode::STATE_MAIN_MENU);
    EXPECT_EQ(music.calls.back(), "menu");
    music.calls.clear();
    // Silence under the intro and the loading: the game's music starts with the wish.
    game.node.StartGame();
    EXPECT_EQ(music.calls, (std::vector<std::string>{"stop", "filter off"}));
    Frame(MainFlowNode::kStep);
    for (int i = 0; i < 200 && game.node.GetGameState() == MainFlowNode::STATE_GAME_LOADING; ++i)
        Frame(MainFlowNode::kStep);
    EXPECT_EQ(music.calls, (std::vector<std::string>{"stop", "filter off", "filter off", "game"}));
    music.calls.clear();
    for (int i = 0; i < 200 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i) {
        if (game.node.GetGameState() == MainFlowNode::STATE_BOOSTS) game.node.AcceptBoosts();
        Frame(MainFlowNode::kStep);
    }
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
    EXPECT_EQ(music.calls, std::vector<std::string>{});  // play goes on with the wish's music
    music.calls.clear();
    game.course.hub.UnicornDied.Fire();
    for (int i = 0; i < 5 && music.calls.empty(); ++i) Frame(MainFlowNode::kStep);
    EXPECT_EQ(music.calls, (std::vector<std::string>{"filter on"}));
    GameMusic::SetCurrent(nullptr);
}

// The sounds of each state: the menu's intro, the game's intro, the boosts
// screen's transitions, the wish's end; the credits have their music with the
// effects muted, and the menu stops and unmutes them.
TEST_F(MainFlowNodeTest, EachStateOfAGamePlaysItsSounds) {
    RecordingMusic music;
    GameMusic::SetCurrent(&music);
    RecordingAudio sounds;
    // The volume settings come from the application's profile store.
    QirApplication* app = new QirApplication();
    app->m_profileStore = game.course.store.get();
    struct Cleanup {
        QirApplication* app;
        ~Cleanup() {
            GameMusic::SetCurrent(nullptr);
            app->m_profileStore = nullptr;
            delete app;
        }
    } cleanup{app};
    sounds.audio.OnProfileDeclareKeys();
    const std::string menuIntro = "play ZOV2Audio/master/new/intro_animation";
    const std::string boostsTransition = "play ZOV2Audio/master/new/boost_screen_transition";
    const std::string gameIntro = "play ZOV2Audio/master/sfx/screen_transitions/unicorn_intro";
    const std::string wishEnd = "play ZOV2Audio/master/sfx/screen_transitions/on_death_star_transition";

    game.node.StartCredits();
    EXPECT_EQ(music.calls, std::vector<std::string>{"ZOV2Audio/master/music/credits_music"});
    EXPECT_TRUE(sounds.Has("mute sfx"));
    sounds.calls.clear();
    game.node.EndCredits();
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"stop sfx", "unmute music", "unmute sfx", menuIntro}));
    EXPECT_EQ(music.calls, (std::vector<std::string>{"ZOV2Audio/master/music/credits_music", "menu"}));

    // The first wish comes through the intro (no transition of its own) and the boosts screen.
    game.course.profile.SetTutorialViewed(true);
    game.course.profile.GetUnlockManager()->SetUnlocked(NuvString("boosts"), true);
    sounds.calls.clear();
    game.node.StartGame();
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"stop sfx", gameIntro}));
    for (int i = 0; i < 300 && game.node.GetGameState() != MainFlowNode::STATE_BOOSTS; ++i)
        Frame(MainFlowNode::kStep);
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_BOOSTS);
    EXPECT_EQ(sounds.Count(boostsTransition), 0);
    game.node.AcceptBoosts();
    for (int i = 0; i < 300 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i)
        Frame(MainFlowNode::kStep);
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
    EXPECT_EQ(sounds.Count(boostsTransition), 1);  // play from the boosts screen

    // The next wish starts with its own transition.
    game.course.hub.UnicornDied.Fire();
    for (int i = 0; i < 60 && game.node.GetGameState() != MainFlowNode::STATE_WISH_RESULTS; ++i)
        Frame(MainFlowNode::kStep);
    game.node.PlayWishTransition(1);
    EXPECT_EQ(sounds.Count(wishEnd), 1);
    sounds.calls.clear();
    game.node.ContinueGame();
    EXPECT_EQ(sounds.Count(boostsTransition), 1);
    EXPECT_EQ(sounds.Count(menuIntro), 0);
}

// A collected pickup is heard from the main flow, however it was collected
// (the unicorn's contact or a vacuum both only report it): each kind its own
// sound, a barrier none, and nothing in the credits.
TEST_F(MainFlowNodeTest, EachPickupKindPlaysItsSound) {
    Play();
    RecordingAudio sounds;
    struct Case {
        int kind;
        std::vector<std::string> plays;
    };
    const std::string sfx = "play ZOV2Audio/master/sfx/game/";
    const Case cases[] = {{kKindFairy, {sfx + "unicorn_hit_fairy"}},
                          {kKindCrystal, {sfx + "gem_collect"}},
                          {kKindHoop, {sfx + "hoop_jump"}},
                          {kKindPremiumCrystal, {sfx + "premium_gem_collect"}},
                          {kKindBarrier, {}},
                          {kKindStar, {}}};
    for (const Case& c : cases) {
        sounds.calls.clear();
        game.course.hub.ObjectCollected.Fire(Pickup(c.kind));
        EXPECT_EQ(sounds.calls, c.plays) << "kind " << c.kind;
    }

    game.node.RequestExit();
    for (int i = 0; i < 12; ++i) Frame(MainFlowNode::kStep);
    game.node.StartCredits();
    sounds.calls.clear();
    game.course.hub.ObjectCollected.Fire(Pickup(kKindCrystal));
    EXPECT_EQ(sounds.calls, std::vector<std::string>{});
}

namespace {
// Where a call is made: the main menu, play, a wish's results while their
// count runs or once it stopped (the first or the third wish), the third
// wish's results with the fourth wish paid, the game's end gone out.
enum class Moment {
    Menu,
    Play,
    FirstCounting,
    FirstStopped,
    ThirdCounting,
    ThirdStopped,
    FourthPaid,
    Finished
};
enum class Call { Start, NextWish, FinishGame };
struct OfferCase {
    const char* name;
    Moment moment;
    Call call;
    bool acts;
};

class MainFlowNodeOfferTest : public MainFlowNodeTest, public ::testing::WithParamInterface<OfferCase> {
protected:
    // The wish ends; its results come up and their window starts the count.
    void ToResults() {
        game.course.hub.UnicornDied.Fire();
        for (int i = 0; i < 60 && game.node.GetGameState() != MainFlowNode::STATE_WISH_RESULTS; ++i)
            Frame(MainFlowNode::kStep);
        ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_WISH_RESULTS);
        game.node.GetResultsWishScreen()->Start();
    }
    // NEXT: the count stops, the next wish plays.
    void Next() {
        game.node.GetResultsWishScreen()->Finish();
        game.node.ContinueGame();
        for (int i = 0; i < 240 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i)
            Frame(MainFlowNode::kStep);
        ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
    }
    void Reach(Moment moment) {
        if (moment == Moment::Menu) return;
        Play();
        if (moment == Moment::Play) return;
        const bool third = moment != Moment::FirstCounting && moment != Moment::FirstStopped;
        for (int wish = 1; wish < (third ? 3 : 1); ++wish) {
            ToResults();
            Next();
        }
        // The third wish's results count down only while the fourth wish is offered.
        if (moment == Moment::ThirdCounting || moment == Moment::FourthPaid)
            game.course.profile.GetUnlockManager()->SetUnlocked(NuvString("fourthwish"), true);
        ToResults();
        ResultsWishScreen* results = game.node.GetResultsWishScreen();
        if (moment == Moment::FourthPaid) game.node.PlayFourthWish();
        if (moment != Moment::FirstCounting && moment != Moment::ThirdCounting) results->Finish();
        if (moment == Moment::Finished) game.node.FinishGame();
    }
    int GameEnds() const {
        return int(std::count_if(
            game.reporting.calls.begin(), game.reporting.calls.end(), [](const std::string& call) {
                return call.rfind("log game_plays/premium_currency gems_collected_per_game ", 0) == 0;
            }));
    }
};
}  // namespace

// PLAY, the next wish and the game's end (the scripts' ZovMenuPlay,
// ZovResultsNextWish and GAGoToGoalScreen) act only in their moments;
// anywhere else each changes nothing (state, wishes, coins, the game's end)
// and logs one refusal.
TEST_P(MainFlowNodeOfferTest, ActsOnlyInItsMoment) {
    const OfferCase& c = GetParam();
    GameProfile& profile = game.course.profile;
    profile.AddCurrency(1000 - profile.GetCurrency());
    Reach(c.moment);
    if (HasFatalFailure()) return;
    const int state = game.node.GetGameState(), wishes = game.node.GetActiveWish();
    const int coins = profile.GetCurrency(), ends = GameEnds();
    zovtest::LogCapture log;
    switch (c.call) {
        case Call::Start:
            game.node.StartGame();
            break;
        case Call::NextWish:
            game.node.ContinueGame();
            break;
        case Call::FinishGame:
            game.node.FinishGame();
            break;
    }
    int refusals = 0;
    for (const std::string& text : log.texts) refusals += text.find(" refused, ") != std::string::npos;
    EXPECT_EQ(refusals, c.acts ? 0 : 1);
    if (!c.acts) {
        EXPECT_EQ(game.node.GetGameState(), state);
        EXPECT_EQ(game.node.GetActiveWish(), wishes);
        EXPECT_EQ(profile.GetCurrency(), coins);
        EXPECT_EQ(GameEnds(), ends);
        return;
    }
    switch (c.call) {
        case Call::Start:
            EXPECT_EQ(game.node.GetGameState(), MainFlowNode::STATE_GAME_LOADING);
            break;
        case Call::NextWish:
            EXPECT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
            EXPECT_EQ(game.node.GetActiveWish(), wishes);
            break;
        case Call::FinishGame:
            EXPECT_EQ(GameEnds(), ends + 1);
            EXPECT_EQ(game.node.GetGameState(), state);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, MainFlowNodeOfferTest,
    ::testing::Values(OfferCase{"PlayOnTheMenu", Moment::Menu, Call::Start, true},
                      OfferCase{"NextWishOnTheMenu", Moment::Menu, Call::NextWish, false},
                      OfferCase{"GameEndOnTheMenu", Moment::Menu, Call::FinishGame, false},
                      OfferCase{"PlayInPlay", Moment::Play, Call::Start, false},
                      OfferCase{"NextWishInPlay", Moment::Play, Call::NextWish, false},
                      OfferCase{"GameEndInPlay", Moment::Play, Call::FinishGame, false},
                      OfferCase{"PlayOnTheResults", Moment::FirstStopped, Call::Start, false},
                      OfferCase{"NextWishWhileTheCountRuns", Moment::FirstCounting, Call::NextWish, false},
                      OfferCase{"NextWishOnceTheCountStopped", Moment::FirstStopped, Call::NextWish, true},
                      OfferCase{"GameEndAfterTheFirstWish", Moment::FirstStopped, Call::FinishGame, false},
                      OfferCase{"GameEndWhileTheThirdCountRuns", Moment::ThirdCounting, Call::FinishGame,
                                false},
                      OfferCase{"GameEndAfterTheThirdWish", Moment::ThirdStopped, Call::FinishGame, true},
                      OfferCase{"GameEndTwice", Moment::Finished, Call::FinishGame, false},
                      OfferCase{"FourthWishUnpaid", Moment::ThirdStopped, Call::NextWish, false},
                      OfferCase{"FourthWishPaid", Moment::FourthPaid, Call::NextWish, true}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// The menu scripts' coin trail flies in the game's world: only while the game
// is the active flow node, not while another one (the store) has the screen.
TEST_F(MainFlowNodeTest, CoinTrailOnlyWhileTheGameIsTheActiveFlow) {
    IQirInGameServices* services = IQirInGameServices::Get();
    ASSERT_NE(services, nullptr);
    zovtest::LogCapture log;
    services->StartCoinTrail(nullptr, nullptr);
    EXPECT_TRUE(log.Contains("a coin trail flies"));
    log.texts.clear();
    IGameFlow::SetActive(nullptr);
    services->StartCoinTrail(nullptr, nullptr);
    EXPECT_FALSE(log.Contains("a coin trail flies"));
    IGameFlow::SetActive(&game.node);
}

// The quick-start link: only "zov2://play" (its scheme and host in any case)
// sets the flag; the main menu of the first world then clears it and starts a
// game.
TEST_F(MainFlowNodeTest, TheQuickStartLinkStartsAGameFromTheFirstWorldsMenu) {
    QirApplication* app = new QirApplication();
    struct Case {
        const char* url;
        bool quickStart;
    };
    const Case cases[] = {{"zov2://other", false},
                          {"zov2://play/x", false},
                          {"zov2://player", false},
                          {"ZOV2://play", true},
                          {"ZOV2://PLAY", true}};
    for (const Case& c : cases) {
        app->m_quickStart = false;
        bool handled = false;
        app->OnOpenURL(c.url, nullptr, nullptr, handled);
        EXPECT_EQ(app->m_quickStart, c.quickStart) << c.url;
        EXPECT_EQ(handled, c.quickStart) << c.url;
    }
    // Another world's menu keeps the flag for the first world's.
    game.course.profile.SetWorld(1);
    game.node.SetGameState(MainFlowNode::STATE_MAIN_MENU);
    EXPECT_EQ(game.node.GetGameState(), MainFlowNode::STATE_MAIN_MENU);
    EXPECT_TRUE(app->m_quickStart);
    game.course.profile.SetWorld(0);
    game.node.SetGameState(MainFlowNode::STATE_MAIN_MENU);
    EXPECT_EQ(game.node.GetGameState(), MainFlowNode::STATE_GAME_LOADING);
    EXPECT_FALSE(app->m_quickStart);
    delete app;
}

// The quick start follows whether the menu ended the tutorial's ad pause, not
// the key: a bought "no ads" keeps "advertising_disabled" set for good and
// still starts a game; only the menu that ends the pause waits for the next.
TEST_F(MainFlowNodeTest, TheQuickStartStartsAGameUnlessTheMenuEndedTheTutorialsAdPause) {
    QirProfileStore& store = *game.course.store;
    const NuvString disabled("advertising_disabled"), bought("noads_purchased");
    for (const NuvString& key : {disabled, bought})
        if (!store.HasKey(key)) store.RegisterBool(key, false, 2);
    struct Case {
        const char* name;
        bool tutorialViewed, adsDisabled, noAdsBought;
        bool starts;
    };
    const Case cases[] = {
        {"a fresh home", false, true, false, true},
        {"ads shown", true, false, false, true},
        {"no ads bought", true, true, true, true},
        {"no ads bought before the tutorial", false, true, true, true},
        {"the tutorial's pause ends", true, true, false, false},
    };
    QirApplication* app = new QirApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.node.SetGameState(MainFlowNode::STATE_MAIN_MENU);
        game.course.profile.SetTutorialViewed(c.tutorialViewed);
        store.SetBool(disabled, c.adsDisabled);
        store.SetBool(bought, c.noAdsBought);
        app->m_quickStart = true;
        game.node.SetGameState(MainFlowNode::STATE_MAIN_MENU);
        EXPECT_EQ(game.node.GetGameState(),
                  c.starts ? MainFlowNode::STATE_GAME_LOADING : MainFlowNode::STATE_MAIN_MENU);
        EXPECT_EQ(app->m_quickStart, !c.starts);
        EXPECT_EQ(store.GetBool(disabled), c.adsDisabled && (c.noAdsBought || !c.tutorialViewed));
        if (c.starts) continue;
        // The next menu takes the quick start.
        game.node.SetGameState(MainFlowNode::STATE_MAIN_MENU);
        EXPECT_EQ(game.node.GetGameState(), MainFlowNode::STATE_GAME_LOADING);
        EXPECT_FALSE(app->m_quickStart);
    }
    delete app;
}

namespace {
MainFlowNode* g_swarmFlow = nullptr;
MainFlowNode* SwarmFlow() {
    return g_swarmFlow;
}

// A game with the reward package's advertising set up, with or without a
// swarm under way.
class RewardSwarmTest : public MainFlowNodeTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        NuvSandboxRewardMoments::Get().Reset();
        NuvSandboxRewardMoments::Get().GetConfig() = NuvSandboxAdConfig();
        QirAdvertisingManager::Services services;
        services.hub = &game.course.hub;
        services.reachable = [] { return false; };
        ads = std::make_unique<QirAdvertisingManager>(services);
        ads->SetupProviders(QirAdCredentials());
        if (GetParam()) NuvSandboxRewardMoments::Get().StartSwarm(NuvString("swarm_large_score"));
        MainFlowNodeTest::SetUp();
        g_swarmFlow = &game.node;
    }
    void TearDown() override {
        g_swarmFlow = nullptr;
        ads.reset();
        NuvSandboxRewardMoments::Get().Reset();
    }
    // From the wish's start to its play; whether the boosts screen came.
    bool ToPlay() {
        bool boosts = false;
        for (int i = 0; i < 240 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i) {
            if (game.node.GetGameState() == MainFlowNode::STATE_BOOSTS) {
                boosts = true;
                game.node.AcceptBoosts();
            }
            Frame(MainFlowNode::kStep);
        }
        EXPECT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
        return boosts;
    }
    // The unicorn falls with its continue in hand; the state that follows.
    int Fall() {
        QirGameObject* object = game.node.GetUnicornObject();
        UnicornComponent* unicorn = object ? object->GetComponent<UnicornComponent>() : nullptr;
        EXPECT_NE(unicorn, nullptr);
        if (unicorn) unicorn->Die(UnicornComponent::DEATH_FALL, true);
        return game.node.GetGameState();
    }
    long Logged(const char* what) {
        return std::count_if(
            game.reporting.calls.begin(), game.reporting.calls.end(),
            [what](const std::string& call) { return call.find(what) != std::string::npos; });
    }

    std::unique_ptr<QirAdvertisingManager> ads;
};

// The head start at its price, the one product the swarm's game knows.
class HeadStartCatalogue : public ProductCatalogue {
public:
    static constexpr int kCost = 500;
    bool FindProduct(const NuvString& productId, ProductTerms& terms) const override {
        if (productId != "boost_head_start") return false;
        terms.productId = productId;
        terms.type = "ConsumablePurchase";
        terms.costCurrency = kCost;
        return true;
    }
    int GetProductCount() const override { return 1; }
    bool GetProductAt(int index, ProductTerms& terms) const override {
        return index == 0 && FindProduct(NuvString("boost_head_start"), terms);
    }
};
}  // namespace

// While a swarm is under way every wish starts with the boost slots emptied
// and no boosts screen, a death ends the wish with no continue popup (logged
// as declined), and the third wish's results offer no fourth wish.
TEST_P(RewardSwarmTest, TakesTheBoostsTheContinueAndTheFourthWish) {
    const bool swarm = GetParam();
    GameProfile& profile = game.course.profile;
    profile.SetTutorialViewed(true);
    profile.AddCurrency(100000);
    UnlockManager* unlocks = profile.GetUnlockManager();
    ASSERT_NE(unlocks, nullptr);
    unlocks->SetUnlocked(NuvString("boosts"), true);
    unlocks->SetUnlocked(NuvString("fourthwish"), true);
    profile.SetBoostSlot(0, GameProfile::BOOST_HEAD_START);
    ASSERT_EQ(GAMolloSwarmActive(), swarm);
    // The head start paid for the game and not yet played: the swarm's wish
    // gives the coins back, play without a swarm keeps them spent.
    HeadStartCatalogue catalogue;
    profile.SetProductCatalogue(&catalogue);
    const int coins = profile.GetCurrency();
    profile.SpendCurrency(HeadStartCatalogue::kCost);
    profile.AddBoostCost(NuvString("boost_head_start"));
    ASSERT_EQ(profile.GetBoostCost(), HeadStartCatalogue::kCost);

    game.node.StartGame();
    for (int wish = 1; wish <= 3; ++wish) {
        const bool boostsScreen = ToPlay();
        EXPECT_EQ(boostsScreen, !swarm && wish == 1) << wish;
        if (wish == 1) {
            EXPECT_EQ(profile.GetCurrency(), swarm ? coins : coins - HeadStartCatalogue::kCost);
        }
        EXPECT_EQ(profile.GetBoostCost(), 0) << wish;
        if (swarm) {
            for (int slot = 0; slot < GameProfile::kBoostSlots; ++slot)
                EXPECT_EQ(profile.GetBoostSlot(slot), -1) << wish;
        }
        if (swarm) {
            EXPECT_EQ(Fall(), MainFlowNode::STATE_WISH_OVER) << wish;
            EXPECT_FALSE(game.node.IsOffered(MainFlowNode::Offer::Continue));
        } else {
            EXPECT_EQ(Fall(), MainFlowNode::STATE_CONTINUE) << wish;
            game.node.ContinueNo();
        }
        EXPECT_EQ(Logged("continue_no"), wish);
        EXPECT_EQ(game.node.GetActiveWish(), wish);
        for (int i = 0; i < 60 && game.node.GetGameState() != MainFlowNode::STATE_WISH_RESULTS; ++i)
            Frame(MainFlowNode::kStep);
        ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_WISH_RESULTS);
        if (wish < 3) game.node.ContinueGame();
    }
    // The results' fourth row.
    NuvUINode list;
    auto* fourth = new NuvUINode();
    fourth->SetTag(NuvString("Wish_3"));
    list.AddChild(fourth);
    WishScorePopulator(&SwarmFlow).FillNode(&list, 0);
    EXPECT_EQ(fourth->IsVisible(), !swarm);
    profile.SetProductCatalogue(nullptr);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutASwarm, RewardSwarmTest, ::testing::Bool());

// The first tutorial's pause of interstitials ends at the main menu and at
// the tutorial's end; a bought "no ads" is never ended by either.
TEST_F(MainFlowNodeTest, TheTutorialsAdPauseEndsButABoughtNoAdsStays) {
    QirProfileStore& store = *game.course.store;
    for (const char* key : {"advertising_disabled", "noads_purchased"})
        if (!store.HasKey(NuvString(key))) store.RegisterBool(NuvString(key), false, 2);
    struct Case {
        bool bought;
        bool tutorialViewed;
        bool tutorialEnds;  // the tutorial's end comes before the menu
        bool disabledAfter;
    };
    const Case cases[] = {
        {false, true, false, false}, {false, false, false, true}, {false, false, true, false},
        {true, true, false, true},   {true, false, false, true},  {true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bought " << c.bought << " viewed " << c.tutorialViewed << " ends "
                                        << c.tutorialEnds);
        store.SetBool(NuvString("noads_purchased"), c.bought);
        store.SetBool(NuvString("advertising_disabled"), true);
        game.course.profile.SetTutorialViewed(c.tutorialViewed);
        if (c.tutorialEnds) game.course.hub.TutorialStep.Fire(9);
        game.node.SetGameState(MainFlowNode::STATE_MAIN_MENU);
        EXPECT_EQ(store.GetBool(NuvString("advertising_disabled")), c.disabledAfter);
        // A second menu changes nothing more.
        game.node.SetGameState(MainFlowNode::STATE_MAIN_MENU);
        EXPECT_EQ(store.GetBool(NuvString("advertising_disabled")), c.disabledAfter);
    }
}

// Out of play the unicorn never flies, whatever its gear: in its top gear
// with wings, a jump pressed in each part of the respawn after a continue
// (the saviour's pause where it died, the glide back, the wait once there)
// leaves it respawning, and it runs on from the respawn point.
TEST(MainFlowNodeRespawn, AJumpDuringTheRespawnInTheTopGearDoesNotFly) {
    // Quick gears: the top one within a second of play.
    std::vector<std::pair<std::string, float>> tuning = {{"use_live_debug_values", 1.0f}};
    for (int gear = 0; gear < 4; ++gear) {
        tuning.push_back({"unicorn_gear_" + std::to_string(gear) + "_period", 0.05f});
        tuning.push_back({"unicorn_redline_" + std::to_string(gear), 0.05f});
    }
    wholegame::WholeGame game(tuning);
    IGameFlow::SetActive(nullptr);
    game.course.profile.SetTutorialViewed(true);
    ASSERT_TRUE(game.course.profile.GetCustomisationManager()->EquipPart(NuvString("wings_crystal")));
    game.node.OnEnter();
    game.node.Update(NuvTimeStep{});
    game.node.StartGame();
    for (int i = 0; i < 400 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i) {
        if (game.node.GetGameState() == MainFlowNode::STATE_BOOSTS) game.node.AcceptBoosts();
        game.node.Update(NuvTimeStep{});
    }
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
    QirGameObject* object = game.node.GetUnicornObject();
    UnicornComponent* u = object ? object->GetComponent<UnicornComponent>() : nullptr;
    ASSERT_NE(u, nullptr);
    for (int i = 0; i < 120 && u->GetGear() < 4; ++i) game.node.Update(NuvTimeStep{});
    ASSERT_EQ(u->GetGear(), 4);
    ASSERT_TRUE(u->CanFly()) << "in play it may fly";

    u->HitByHazard(1);
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_CONTINUE);
    ASSERT_TRUE(game.node.ContinueYes());
    ASSERT_EQ(u->GetState(), UnicornComponent::STATE_RESPAWNING);
    const NuvVector3 respawn = u->GetRespawnPoint();
    const int revived = game.node.GetStepCount();
    auto phase = [&] {
        const NuvVector3 at = u->GetPosition();
        if ((game.node.GetStepCount() - revived) * MainFlowNode::kStep < 0.45f) return "pause";
        return std::hypot(at.x - respawn.x, at.y - respawn.y) >= 2.0f ? "glide" : "wait";
    };
    std::vector<std::string> pressedIn;
    std::string current;
    int inPhase = 0;
    bool down = false;
    for (int i = 0; i < 600 && u->GetState() == UnicornComponent::STATE_RESPAWNING; ++i) {
        if (down) {
            game.Touch({0, false, true});
            down = false;
        }
        const std::string now = phase();
        inPhase = now == current ? inPhase + 1 : 0;
        current = now;
        // A jump a few steps into each part.
        if (inPhase == 3) {
            game.Touch({0, true, true});
            down = true;
            pressedIn.push_back(now);
        }
        game.node.Update(NuvTimeStep{});
        ASSERT_NE(u->GetState(), UnicornComponent::STATE_FLYING) << "a jump in the " << now << " flew";
    }
    EXPECT_EQ(pressedIn, (std::vector<std::string>{"pause", "glide", "wait"}));
    EXPECT_EQ(u->GetState(), UnicornComponent::STATE_RUNNING);
    EXPECT_NEAR(u->GetPosition().x, respawn.x, 2.0f) << "runs on from the respawn point";
}
