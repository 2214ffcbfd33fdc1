// The background: tiles that leap in pairs with vertical parallax (over the
// headless renderer, with their bound and prop nodes), and the manager's
// layers and creatures (without renderer).
#include <gtest/gtest.h>

#include "../renderer/AnimationFixture.h"
#include "AudioComponent.h"
#include "BGTileComponent.h"
#include "BackgroundManager.h"
#include "FakeGameplayHost.h"
#include "GameCamera.h"
#include "GryModel.h"
#include "LinearVelocityComponent.h"
#include "OffscreenDestroyComponent2.h"
#include "QirDaxonRenderableComponent.h"
#include "QirGameWorld.h"
#include "SettingBindings.h"
#include "UnicornFixture.h"

namespace {

// Tests background tiles by themselves first, then the manager that builds layers and starts
// creatures. The tile tests write small models to files, load them through renderable components,
// and call Shift and Place by hand with chosen camera values. The manager tests connect an event
// hub and a fake host to a world, fire score changes, and end a creature's run by calling
// OnCreatureGone. Since one running creature blocks the others, the order of these calls decides
// which one starts next.
const float kTranslate[3][16] = {
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -10, 0, -200, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, -200, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1},
};

class Tiles : public zovtest::AnimationFiles {
protected:
    void SetUp() override {
        AnimationFiles::SetUp();
        GryContainerWriter w;
        const int root = w.AddNode("root", -1, zovtest::kIdentity);
        // The bounds sit at x -10 and x 10, both at z -200, which gives the tile its width of 20
        // and the depth that the test reads back.
        w.AddNode("tile_left_bounds", root, kTranslate[0]);
        w.AddNode("tile_right_bounds", root, kTranslate[1]);
        for (const char* prop : {"prop_tree", "prop_rock", "prop_cloud"})
            w.AddNode(prop, root, kTranslate[2]);
        files.Write("models/tile.gry", w.BuildFile());
        // A model with just a root, for the case where a tile finds neither bounds nor props.
        GryContainerWriter bare;
        bare.AddNode("root", -1, zovtest::kIdentity);
        files.Write("models/bare.gry", bare.BuildFile());
        world = std::make_unique<QirGameWorld>(4, nullptr);
    }
    // The world's models go before the renderer.
    void TearDown() override {
        world.reset();
        AnimationFiles::TearDown();
    }
    // The object has its position and its model before the tile component is created, so both are
    // there when that component is constructed.
    BGTileComponent* Tile(const char* model, float x, bool randomProps, NuvVector3 base = {},
                          NuvVector3 parallax = {}) {
        QirGameObject* object = QirCreateObject(world->GetContext());
        object->GetPositionForWrite() = {x, 0, 0};
        QirCreateComponent<QirDaxonRenderableComponent>(object, model, NuvVector3{}, 1);
        return QirCreateComponent<BGTileComponent>(object, base, parallax, randomProps);
    }
    int VisibleProps(const BGTileComponent* tile) {
        const GryModel& model = *tile->m_owner->GetComponent<QirDaxonRenderableComponent>()->GetModel();
        // Counts in the model itself, not through the tile's own record, so the result is what
        // would be drawn: 0 to 3.
        int shown = 0;
        for (const char* prop : {"prop_tree", "prop_rock", "prop_cloud"})
            shown += model.IsNodeVisible(model.FindNode(prop));
        return shown;
    }

    std::unique_ptr<QirGameWorld> world;
};

}  // namespace

TEST_F(Tiles, PairsLeapByTwiceTheirWidthAndFollowTheCameraVertically) {
    BGTileComponent* a = Tile("models/tile.gry", 0, true, {0, -38, 0}, {0, 0.27f, 0});
    BGTileComponent* b = Tile("models/tile.gry", 0, true, {0, -38, 0}, {0, 0.27f, 0});
    // Both tiles start at x 0. Shifting b by one width puts it at 20, so a covers -10 to 10 and b
    // covers 10 to 30.
    b->Shift(1);
    ASSERT_TRUE(a->HasBounds());
    EXPECT_FLOAT_EQ(a->GetWidth(), 20.0f);
    EXPECT_FLOAT_EQ(a->GetLeftBound().z, -200.0f);
    EXPECT_EQ(a->GetPropCount(), 3);
    // One of the three props is picked at random, so the test checks how many show and not which.
    EXPECT_EQ(VisibleProps(b), 1);
    EXPECT_FLOAT_EQ(b->m_owner->GetPosition().x, 20.0f);

    // The left edge passes a's right end: a jumps over b.
    a->Place(10.0f, 10.0f, 0.0f);
    // An edge exactly at a's right end, 0 + 10, does not move it yet; the edge has to be past it.
    b->Place(10.0f, 10.0f, 0.0f);
    EXPECT_FLOAT_EQ(a->m_owner->GetPosition().x, 0.0f);
    a->Place(10.5f, 10.0f, 0.0f);
    b->Place(10.5f, 10.0f, 0.0f);
    // Now 10.5 is past 10, so a leaps by 2 * 20 to 40 and lands directly behind b, whose right end
    // at 30 is still ahead of the edge.
    EXPECT_FLOAT_EQ(a->m_owner->GetPosition().x, 40.0f);
    EXPECT_FLOAT_EQ(b->m_owner->GetPosition().x, 20.0f);
    // The camera height of 10 times the parallax of 0.27 adds 2.7 to the base height.
    EXPECT_FLOAT_EQ(a->m_owner->GetPosition().y, -38.0f + 2.7f);
    // No parallax in depth: z stays where the base puts it.
    a->Place(10.5f, 0.0f, 5.0f);
    EXPECT_FLOAT_EQ(a->m_owner->GetPosition().z, 0.0f);
    // Height is worked out afresh from the base on each call: with the camera back at 0 it returns
    // to -38, with nothing left over from the 2.7 before.
    EXPECT_FLOAT_EQ(a->m_owner->GetPosition().y, -38.0f);

    BGTileComponent* plain = Tile("models/tile.gry", 0, false);
    EXPECT_EQ(plain->GetShownProp(), -1);
    EXPECT_EQ(VisibleProps(plain), 0);
}

TEST_F(Tiles, ATileWithoutBoundsOrPropsStaysPutAndShowsNothing) {
    BGTileComponent* bare = Tile("models/bare.gry", 5, true);
    EXPECT_FALSE(bare->HasBounds());
    EXPECT_FLOAT_EQ(bare->GetWidth(), 0.0f);
    EXPECT_EQ(bare->GetPropCount(), 0);
    // A shift by one width moves nothing here, as the width is 0. The edge far to the right in the
    // next call must not make the tile leap either.
    bare->Shift(1);
    bare->Place(1e6f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(bare->m_owner->GetPosition().x, 5.0f);
    // With no prop nodes to switch, hiding the props of this tile hides its whole renderable.
    bare->SetPropsVisible(false);
    EXPECT_FALSE(bare->m_owner->GetComponent<QirDaxonRenderableComponent>()->m_visible);
}

namespace {

// The manager in a world with a hub, the shipped settings and a stand-in game.
struct Scenery {
    // The hub, the host and the unicorn are in place before the manager is constructed.
    explicit Scenery(int worldIndex) : camera(&world) {
        world.GetContext()->eventsManager = &hub;
        world.GetContext()->gameplay = &host;
        host.unicorn = QirCreateObject(world.GetContext());
        background = std::make_unique<BackgroundManager>(worldIndex, &world, &camera);
    }
    void Score(int score) { hub.ScoreChanged.Fire(score, 0, 1, false); }
    int LiveObjects() {
        int n = 0;
        // Pool entries can be null, so only the filled ones are counted.
        for (void* node : *world.GetPool(QirGameObject::GetStaticTypeToken())) n += node != nullptr;
        return n;
    }
    static bool Shown(QirGameObject* object) {
        return object->GetComponent<QirDaxonRenderableComponent>()->m_visible;
    }

    // Member order matters: the manager is declared last, so it is destroyed first, while the hub,
    // world and camera it was built with still exist.
    unicorntest::BundleEnvironment env;
    QirEventsManager hub{nullptr};
    QirGameWorld world{4, nullptr};
    zovtest::FakeGameplayHost host;
    GameCamera camera;
    std::unique_ptr<BackgroundManager> background;
};

}  // namespace

TEST(Background, LayersOfEachWorldComeInPairs) {
    struct Case {
        int world;
        size_t objects;
    };
    // One single object plus the paired tiles: 14 makes seven pairs, 6 makes three.
    for (Case c : {Case{0, 1 + 14}, Case{1, 1 + 6}, Case{2, 1 + 14}}) {
        SCOPED_TRACE(c.world);
        Scenery scenery(c.world);
        scenery.background->Reset(true);
        EXPECT_EQ(scenery.background->GetObjects().size(), c.objects);
        // A second reset replaces what the first built.
        const int live = scenery.LiveObjects();
        scenery.background->Reset(true);
        // The objects are counted after a world step, so removals that wait for a step are
        // included.
        scenery.world.Update(1.0f / 60.0f);
        EXPECT_EQ(scenery.background->GetObjects().size(), c.objects);
        EXPECT_EQ(scenery.LiveObjects(), live);
        scenery.background->SetVisible(false);
        EXPECT_EQ(scenery.background->GetObjects().size(), c.objects);
    }
}

TEST(Background, CreaturesComeOneAtATimeSeahorseFirst) {
    Scenery scenery(0);
    BackgroundManager& bg = *scenery.background;
    EXPECT_EQ(bg.m_dolphinTriggerScore, 2000) << "the shipped tuning";
    // Set before Reset, so that the run starts from these thresholds.
    bg.m_dolphinTriggerScore = 1000;
    bg.m_whaleTriggerScore = 2500;
    bg.m_seahorseTriggerScore = 5000;
    bg.Reset(true);
    ASSERT_NE(bg.GetSeahorse(), nullptr);
    EXPECT_FALSE(Scenery::Shown(bg.GetSeahorse()));

    // 6000 is past all three thresholds, yet only the seahorse may start.
    scenery.Score(6000);
    EXPECT_TRUE(bg.IsSeahorseActive());
    // The swimmers show at their start, just out of view on the left.
    EXPECT_TRUE(Scenery::Shown(bg.GetSeahorse()));
    EXPECT_FALSE(bg.IsWhaleActive() || bg.IsDolphinActive());
    // The next score moves on by one trigger step: 5000 + 5000.
    EXPECT_EQ(bg.GetNextSeahorseScore(), 10000);
    scenery.Score(7000);  // nothing while one swims
    EXPECT_FALSE(bg.IsWhaleActive() || bg.IsDolphinActive());
    // A creature that is held back keeps its turn: the whale's score is still 2500.
    EXPECT_EQ(bg.GetNextWhaleScore(), 2500);
    bg.Update();
    bg.Update();
    EXPECT_TRUE(Scenery::Shown(bg.GetSeahorse()));
    EXPECT_NE(bg.GetSeahorse()->GetComponent<LinearVelocityComponent>(), nullptr);
    // Each creature calls through its audio component (events of the shipped
    // audio project) while it swims.
    auto call = [](QirGameObject* creature) {
        const AudioComponent* audio = creature ? creature->GetComponent<AudioComponent>() : nullptr;
        // The dash stands for no creature or no audio component, which keeps that case apart from
        // an empty event path.
        return audio ? std::string(audio->GetEventPath().c_str()) : std::string("-");
    };
    EXPECT_EQ(call(bg.GetSeahorse()), "ZOV2Audio/master/sfx/game/sea_horse_appear");

    // Gone: hidden, without its journey or its call, kept for the next time.
    QirGameObject* seahorse = bg.GetSeahorse();
    // Called by hand in place of the creature leaving the view. It frees the slot for the next
    // one.
    bg.OnCreatureGone(seahorse);
    EXPECT_FALSE(bg.IsSeahorseActive());
    EXPECT_FALSE(Scenery::Shown(seahorse));
    EXPECT_EQ(seahorse->GetComponent<LinearVelocityComponent>(), nullptr);
    EXPECT_EQ(seahorse->GetComponent<OffscreenDestroyComponent2>(), nullptr);
    EXPECT_EQ(call(seahorse), "-");
    EXPECT_EQ(bg.GetSeahorse(), seahorse);

    // Then the whale, whose next time (5000) has also passed, then the dolphin.
    for (int turn = 0; turn < 2; ++turn) {
        // The whale's next score goes from 2500 to 5000 and then to 7500. A score of 7000
        // therefore starts it twice, and the third time falls to the dolphin, as the seahorse
        // waits for 10000.
        scenery.Score(7000);
        EXPECT_TRUE(bg.IsWhaleActive());
        EXPECT_TRUE(Scenery::Shown(bg.GetWhale()));
        EXPECT_EQ(call(bg.GetWhale()), "ZOV2Audio/master/sfx/game/whale_appear");
        bg.OnCreatureGone(bg.GetWhale());
    }
    scenery.Score(7000);
    EXPECT_TRUE(bg.IsDolphinActive());
    // The dolphin, which leaps up in the middle of the view, from the second
    // step after its start.
    EXPECT_FALSE(Scenery::Shown(bg.GetDolphin()));
    bg.Update();
    EXPECT_FALSE(Scenery::Shown(bg.GetDolphin()));
    bg.Update();
    EXPECT_TRUE(Scenery::Shown(bg.GetDolphin()));
    EXPECT_EQ(call(bg.GetDolphin()), "ZOV2Audio/master/sfx/game/dolphin_appear");
    // One start moves the score by one step, 1000 + 1000, even though 7000 is already well past
    // that.
    EXPECT_EQ(bg.GetNextDolphinScore(), 2000);
}

TEST(Background, ATriggerOfMinusOneNeverComesAndTheSettingsLetGo) {
    Scenery scenery(1);
    // Counted while the manager exists, so its own binding is included.
    const int before = zovtest::SettingBindings("background_whale_trigger_score");
    BackgroundManager& bg = *scenery.background;
    bg.m_dolphinTriggerScore = 100;
    bg.m_whaleTriggerScore = -1;
    bg.m_seahorseTriggerScore = -1;
    bg.Reset(false);
    scenery.Score(1000000);
    EXPECT_TRUE(bg.IsDolphinActive());
    // The -1 is kept as it is and no step is added to it, however high the score.
    EXPECT_EQ(bg.GetNextWhaleScore(), -1);
    EXPECT_EQ(bg.GetNextSeahorseScore(), -1);
    // Without a unicorn nothing starts, but the trigger moves on.
    bg.OnCreatureGone(bg.GetDolphin());
    scenery.host.unicorn = nullptr;
    scenery.Score(1000000);
    EXPECT_FALSE(bg.IsDolphinActive());
    // The first start moved the score from 100 to 200, and this attempt moves it to 300 although
    // no dolphin appeared.
    EXPECT_EQ(bg.GetNextDolphinScore(), 300);
    // Destroying the manager must give back its one binding. The reference bg is not valid after
    // this.
    scenery.background.reset();
    EXPECT_EQ(zovtest::SettingBindings("background_whale_trigger_score"), before - 1);
}
