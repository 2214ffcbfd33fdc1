// Frames of the real main flow node drawn headless as the application draws
// them (texture loaders, sort keys, warm-up, the node's render, the queue):
// the current world's platform pieces and the equipped unicorn must show in
// colour, neither as the clear colour nor as black, in the menu and in play;
// the world's background draws behind them; the ribbon trail, the past
// life's ghost trail, the shadow and a pickup's sparks add to the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "../renderer/HeadlessRenderer.h"
#include "BackgroundManager.h"
#include "CameraProjection.h"
#include "DaxonResources.h"
#include "GryBufferCaptureOGLES.h"
#include "GryCamera.h"
#include "GryModel.h"
#include "GryParticleSystem.h"
#include "GryParticleSystemRegistry.h"
#include "GryRenderKey.h"
#include "GryRenderQueue.h"
#include "GryTextureLoaderPNG.h"
#include "GryTextureLoaderPVRT.h"
#include "GryTextureLoaderRegistry.h"
#include "EffectDefinition.h"
#include "GhostTrailComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirResourceSetLoader.h"
#include "ShadowComponent.h"
#include "TrailComponent.h"
#include "UnicornRenderableComponent.h"
#include "WholeGameHarness.h"

namespace {

constexpr int kWidth = 568, kHeight = 320;

// What a screen rectangle shows: pixels that differ from a reference frame,
// how many of them are black, and the coarse hues of the strongly coloured ones.
struct Area {
    int drawn = 0;
    int black = 0;
    std::set<int> hues;
};

class GameFrame : public ::testing::Test {
protected:
    GameFrame() {
        // As the application sets up its renderer and its loading nodes load
        // the current world's environment set.
        renderer.Root().GetTextureLoaders()->Register("png", &png);
        renderer.Root().GetTextureLoaders()->Register("pvr", &pvr);
        renderer.Root().GetRenderQueue()->SetKeyCallbacks(&EncodeSortKey, &DecodeSortKey);
        DaxonModelResource::RegisterResourceType(game.course.env.services.registry);
        DaxonAnimationDataResource::RegisterResourceType(game.course.env.services.registry);
        environment = loader.Load(0, 2, "fs:resourcesets/qirenvironment_sky.xml", 1);
        clear = renderer.ClearedFrame();
        IGameFlow::SetActive(nullptr);
        game.course.profile.SetTutorialViewed(true);
    }
    ~GameFrame() override {
        game.node.OnExit();
        loader.Unload(environment.c_str());
        renderer.Root().GetTextureLoaders()->Unregister("png");
        renderer.Root().GetTextureLoaders()->Unregister("pvr");
    }

    // One frame of the application's render phase.
    std::shared_ptr<GryBufferCaptureOGLES> Draw() {
        return renderer.QueuedFrame([&] {
            game.node.GetWorld()->WarmUpQueuedModels();
            game.node.Render();
        });
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            game.node.Update(NuvTimeStep{});
            if (game.node.GetGameState() == MainFlowNode::STATE_BOOSTS) game.node.AcceptBoosts();
        }
    }

    // A game started from the menu and played for n frames: its unicorn, or
    // null when play never began.
    QirGameObject* Gallop(int n) {
        game.node.OnEnter();
        game.node.StartGame();
        for (int i = 0; i < 400 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i) Frames(1);
        EXPECT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
        if (game.node.GetGameState() != MainFlowNode::STATE_PLAY) return nullptr;
        Frames(n);
        return game.node.GetUnicornObject();
    }

    // Pixel position (bottom-up) of a world point through the world's camera.
    NuvVector2 Project(const NuvVector3& p) const {
        const NuvVector2 screen = ProjectToScreen(*game.node.GetWorld()->GetMainCamera(), p);
        const ScreenMetrics metrics = GetScreenMetrics();
        return {screen.x * kWidth / metrics.width, kHeight - screen.y * kHeight / metrics.height};
    }

    // The screen rectangle spanned by two world corners (on the z = 0 plane).
    Area Look(const GryBufferCaptureOGLES& frame, const GryBufferCaptureOGLES& reference, NuvVector3 a,
              NuvVector3 b) const {
        const NuvVector2 p = Project(a), q = Project(b);
        const int x0 = std::clamp(int(std::min(p.x, q.x)), 0, kWidth - 1);
        const int x1 = std::clamp(int(std::max(p.x, q.x)), 0, kWidth - 1);
        const int y0 = std::clamp(int(std::min(p.y, q.y)), 0, kHeight - 1);
        const int y1 = std::clamp(int(std::max(p.y, q.y)), 0, kHeight - 1);
        Area area;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const uint8_t* c = zovtest::PixelAt(frame, x, y);
                const uint8_t* bg = zovtest::PixelAt(reference, x, y);
                if (std::abs(c[0] - bg[0]) + std::abs(c[1] - bg[1]) + std::abs(c[2] - bg[2]) < 12) continue;
                ++area.drawn;
                const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
                if (hi < 40) ++area.black;
                if (hi - lo > 50) area.hues.insert((c[0] > c[1]) * 4 + (c[1] > c[2]) * 2 + (c[0] > c[2]));
            }
        }
        return area;
    }

    // The unicorn (what its parts add to the frame) and the piece under its
    // hooves, both in colour.
    void ExpectUnicornOnColouredGround() {
        QirGameObject* unicorn = game.node.GetUnicornObject();
        ASSERT_NE(unicorn, nullptr);
        auto* parts = unicorn->GetComponent<UnicornRenderableComponent>();
        ASSERT_NE(parts, nullptr) << "the unicorn is built with its part models";
        EXPECT_GE(parts->GetPartCount(), 3) << "body, horn and mane of the equipped parts";
        parts->m_visible = false;
        const auto without = Draw();
        parts->m_visible = true;
        const auto frame = Draw();
        const NuvVector3 at = unicorn->GetPosition();
        const Area body = Look(*frame, *without, {at.x - 1.5f, at.y, 0}, {at.x + 1.5f, at.y + 3.0f, 0});
        EXPECT_GT(body.drawn, 60) << "the unicorn shows";
        EXPECT_LT(body.black, body.drawn / 4);
        EXPECT_GE(body.hues.size(), 2u) << "horn and mane in colour";
        const Area ground =
            Look(*frame, *clear, {at.x - 1.0f, at.y - 1.2f, 0}, {at.x + 1.0f, at.y - 0.2f, 0});
        EXPECT_GT(ground.drawn, 30) << "the piece under the unicorn shows";
        EXPECT_LT(ground.black, ground.drawn / 10) << "the piece is not drawn black";
        EXPECT_GE(ground.hues.size(), 1u);
    }

    zovtest::HeadlessRenderer renderer{kWidth, kHeight};
    GryTextureLoaderPNG png;
    GryTextureLoaderPVRT pvr;
    wholegame::WholeGame game;
    QirResourceSetLoader loader;
    NuvString environment;
    std::shared_ptr<GryBufferCaptureOGLES> clear;
};

}  // namespace

TEST_F(GameFrame, TheMenuAndThePlayShowTheUnicornOnColouredPieces) {
    ASSERT_EQ(environment, NuvString("QirEnvironmentResourceSet_Sky"));
    game.node.OnEnter();
    Frames(30);
    {
        SCOPED_TRACE("menu");
        ExpectUnicornOnColouredGround();
    }
    game.node.StartGame();
    for (int i = 0; i < 400 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i) Frames(1);
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_PLAY);
    Frames(60);
    SCOPED_TRACE("play");
    ExpectUnicornOnColouredGround();
}

TEST_F(GameFrame, TheWorldsSkyFillsTheViewBehindTheCourse) {
    game.node.OnEnter();
    // As the main flow keeps it: built on the node's world and camera.
    BackgroundManager background(0, game.node.GetWorld(), game.node.GetGameCamera());
    background.Reset(true);
    game.node.StartGame();
    for (int i = 0; i < 400 && game.node.GetGameState() != MainFlowNode::STATE_PLAY; ++i) Frames(1);
    Frames(30);
    background.Update();
    ExpectUnicornOnColouredGround();
    const auto frame = Draw();
    // The top of the view is the sky far behind the hills, not the clear colour.
    int clearPixels = 0, blackPixels = 0;
    for (int y = kHeight - 40; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* c = zovtest::PixelAt(*frame, x, y);
            const uint8_t* bg = zovtest::PixelAt(*clear, x, y);
            clearPixels += std::abs(c[0] - bg[0]) + std::abs(c[1] - bg[1]) + std::abs(c[2] - bg[2]) < 12;
            blackPixels += std::max({c[0], c[1], c[2]}) < 40;
        }
    }
    EXPECT_EQ(clearPixels, 0);
    EXPECT_EQ(blackPixels, 0);
    background.ReleaseAll();
}

TEST_F(GameFrame, TheRibbonTrailDrawsBehindTheGallopingUnicorn) {
    QirGameObject* unicorn = Gallop(40);
    ASSERT_NE(unicorn, nullptr);
    auto* trail = unicorn->GetComponent<TrailComponent>();
    ASSERT_NE(trail, nullptr);
    ASSERT_GE(trail->GetPoints().size(), 10u) << "the ribbon has gathered points at play";
    const auto frame = Draw();
    trail->SetEnabled(false);
    const auto without = Draw();
    // The ribbon runs 1.5 above the hooves, from the unicorn back along its
    // path, its rainbow added onto the picture.
    const NuvVector3 at = unicorn->GetPosition();
    const Area ribbon = Look(*frame, *without, {at.x - 5.0f, at.y + 0.8f, 0}, {at.x - 1.0f, at.y + 2.2f, 0});
    EXPECT_GT(ribbon.drawn, 150) << "the ribbon shows behind the unicorn";
    EXPECT_GE(ribbon.hues.size(), 2u) << "in the texture's colours";
    EXPECT_EQ(ribbon.black, 0) << "added light never darkens";
}

TEST_F(GameFrame, TheGhostTrailDrawsThePreviousPathAheadOfTheUnicorn) {
    QirGameObject* unicorn = Gallop(20);
    ASSERT_NE(unicorn, nullptr);
    // A previous wish's path a little above this one, as the main flow hands
    // it over with the past-life boost, in the rainbow trail part's texture.
    const NuvVector3 at = unicorn->GetPosition();
    std::vector<NuvVector3> path;
    for (int i = -10; i <= 120; ++i) path.push_back({at.x + float(i), at.y + 3.0f, 0.0f});
    TrailParameters parameters;
    parameters.texture = "trail_camp_hi";
    parameters.points = 48;
    parameters.additive = false;
    parameters.evenTexture = false;
    parameters.flag2 = false;
    parameters.colour[1] = parameters.colour[2] = 0.0f;
    auto* ghost = QirCreateComponent<GhostTrailComponent>(unicorn, parameters);
    ASSERT_NE(ghost, nullptr);
    ghost->SetPath(path);
    Frames(1);
    ASSERT_TRUE(ghost->IsVisible());
    const auto frame = Draw();
    ghost->SetPath({});
    const auto without = Draw();
    // From the middle of the view to its right edge, a ribbon of the
    // texture's colours.
    const NuvVector3 now = unicorn->GetPosition();
    const Area ribbon = Look(*frame, *without, {now.x, at.y + 2.0f, 0}, {now.x + 120.0f, at.y + 4.0f, 0});
    EXPECT_GT(ribbon.drawn, 1000) << "the ghost shows ahead of the unicorn";
    EXPECT_GE(ribbon.hues.size(), 2u) << "in the texture's colours";
}

TEST_F(GameFrame, TheShadowDarkensTheGroundUnderTheUnicorn) {
    QirGameObject* unicorn = Gallop(20);
    ASSERT_NE(unicorn, nullptr);
    auto* shadow = unicorn->GetComponent<ShadowComponent>();
    ASSERT_NE(shadow, nullptr) << "the game's unicorn casts a shadow";
    ASSERT_TRUE(shadow->IsEnabled());
    ASSERT_TRUE(shadow->IsVisible()) << "galloping on a piece";
    unicorn->GetComponent<UnicornRenderableComponent>()->m_visible = false;
    const auto frame = Draw();
    shadow->SetEnabled(false);
    const auto without = Draw();
    const NuvVector3 at = unicorn->GetPosition();
    const Area under = Look(*frame, *without, {at.x - 1.0f, at.y - 0.3f, 0}, {at.x + 1.0f, at.y + 0.3f, 0});
    EXPECT_GT(under.drawn, 40) << "the shadow shows on the ground";
    int darker = 0;
    const NuvVector2 p = Project(at);
    for (int dx = -8; dx <= 8; ++dx) {
        const uint8_t* c = zovtest::PixelAt(*frame, int(p.x) + dx, int(p.y));
        const uint8_t* bg = zovtest::PixelAt(*without, int(p.x) + dx, int(p.y));
        darker += c[0] + c[1] + c[2] + 30 < bg[0] + bg[1] + bg[2];
    }
    EXPECT_GE(darker, 12) << "it darkens the ground right under the hooves";
}

TEST_F(GameFrame, TheMenuKeepsItsLogoOverTheUnicornAndThePlanetsAboveTheView) {
    game.node.OnEnter();
    ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_MAIN_MENU);
    // Past the end of the logo's drop-in and float.
    Frames(20 * 60);
    ASSERT_NE(game.node.GetTransitionSlot(0), nullptr) << "the logo stays while the menu does";
    Draw();
    QirGameObject* unicorn = game.node.GetUnicornObject();
    ASSERT_NE(unicorn, nullptr);
    const NuvVector2 hooves = Project(unicorn->GetPosition());
    auto* renderables = game.node.GetWorld()->GetPool(QirDaxonRenderableComponent::GetStaticTypeToken());
    ASSERT_NE(renderables, nullptr);
    int logos = 0, planets = 0;
    for (void* node : *renderables) {
        auto* renderable = static_cast<QirDaxonRenderableComponent*>(node);
        if (renderable->m_state != 1 || !renderable->GetModel()) continue;
        const std::string name = renderable->GetModelName().c_str();
        const bool logo = name.rfind("main_menu_logo_", 0) == 0, planet = name.rfind("change_world_", 0) == 0;
        if (!logo && !planet) continue;
        const int at = renderable->GetModel()->FindNode(logo ? "logo" : "locator");
        ASSERT_GE(at, 0) << name;
        NuvMatrix4 world;
        renderable->GetModel()->GetNodeWorldTransform(at, world);
        const NuvVector2 p = Project({world.m[12], world.m[13], world.m[14]});
        SCOPED_TRACE(name);
        if (logo) {
            ++logos;
            EXPECT_GT(p.x, kWidth * 0.3f);
            EXPECT_LT(p.x, kWidth * 0.7f);
            EXPECT_GT(p.y, hooves.y + kHeight * 0.3f) << "well over the unicorn";
            EXPECT_LT(p.y, kHeight * 0.9f) << "inside the view";
        } else {
            ++planets;
            // Out of the menu's view on a wide screen, in it above the logo
            // on a narrow one: drawn only once the camera pans up to them.
            EXPECT_FALSE(renderable->m_visible) << "not drawn until the camera pans up";
        }
    }
    EXPECT_EQ(logos, 1);
    EXPECT_EQ(planets, 3);
}

// With the full intro the menu's logo drops in from above once and then
// floats where it landed for as long as the menu shows, also after the
// window's focus came back; without the full intro the logo floats there
// from the start.
TEST_F(GameFrame, TheMenuLogoDropsInOnceAndStays) {
    for (const bool fullIntro : {true, false}) {
        SCOPED_TRACE(fullIntro);
        game.node.OnEnter();
        if (!fullIntro) {
            // The menu entered again once the scripts have shown the intro.
            game.node.ClearShowFullIntro();
            game.node.StartCredits();
            game.node.EndCredits();
        }
        ASSERT_EQ(game.node.GetGameState(), MainFlowNode::STATE_MAIN_MENU);
        // The logo's height, or a marker when the slot lost it.
        auto logoY = [this] {
            QirGameObject* logo = game.node.GetTransitionSlot(0);
            auto* renderable = logo ? logo->GetComponent<QirDaxonRenderableComponent>() : nullptr;
            const int at =
                renderable && renderable->GetModel() ? renderable->GetModel()->FindNode("logo") : -1;
            if (at < 0) return -1000.0f;
            NuvMatrix4 world;
            renderable->GetModel()->GetNodeWorldTransform(at, world);
            return world.m[13];
        };
        std::vector<float> heights;
        for (int i = 0; i < 40 * 60; ++i) {
            // The window's focus coming back (the framework's resume) keeps it.
            if (i == 30 * 60) game.node.Resume();
            Frames(1);
            heights.push_back(logoY());
        }
        const float rest = heights.back();
        ASSERT_GT(rest, -1000.0f) << "the logo stays while the menu does";
        // The first frame runs no step: the logo is posed from the second on.
        const float highest = *std::max_element(heights.begin() + 1, heights.begin() + 30);
        EXPECT_EQ(highest > rest + 5.0f, fullIntro) << "dropping in from above";
        // Landed within a second and a half, it only floats from then on.
        for (size_t i = fullIntro ? 90 : 1; i < heights.size(); ++i)
            ASSERT_NEAR(heights[i], rest, 0.5f) << "at frame " << i;
        game.node.OnExit();
    }
}

TEST_F(GameFrame, APickupThrowsSparksThatShowInTheFrame) {
    QirGameObject* unicorn = Gallop(20);
    ASSERT_NE(unicorn, nullptr);
    // The collect effect, where a contact with a pickup spawns it: ahead of
    // the unicorn, clear of its own sparks.
    const NuvVector3 at = {unicorn->GetPosition().x + 6, unicorn->GetPosition().y + 3, 0};
    GryParticleSystemRegistry& systems = *renderer.Root().GetParticleSystems();
    const std::string name = "currency_effect_blue_sparks";
    ASSERT_NE(game.node.SpawnEffect(FindEffectIdByName("currency_effect_blue"), at), nullptr);
    Frames(4);
    const std::shared_ptr<GryParticleSystem> sparks = systems.Find(name);
    ASSERT_NE(sparks, nullptr) << "the pickup effect's model brings its particle system";
    EXPECT_GT(sparks->GetLiveCount(), 10u) << "the collect burst emitted";
    const auto frame = Draw();
    systems.Remove(name);
    const auto without = Draw();
    systems.Add(sparks, name);
    const Area burst = Look(*frame, *without, {at.x - 3, at.y - 3, 0}, {at.x + 3, at.y + 3, 0});
    EXPECT_GT(burst.drawn, 40) << "the sparks show around the pickup";
    EXPECT_EQ(burst.black, 0) << "light sparks, never black";
}

// The transitions' and the results' models stay loaded while the node is
// entered, and go with it.
TEST_F(GameFrame, TheNodeHoldsItsTransitionModelsWhileEntered) {
    game.node.OnEnter();
    EXPECT_EQ(game.node.GetPreloadedModelCount(), 5);
    game.node.OnExit();
    EXPECT_EQ(game.node.GetPreloadedModelCount(), 0);
}
