// The bundle's giants, beams, backgrounds, creatures and trail textures
// (written by the scenery and art tools) as the game uses them, over the
// headless renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../../tools/SceneryCover.h"
#include "../renderer/HeadlessRenderer.h"
#include "BGTileComponent.h"
#include "BackgroundManager.h"
#include "FakeGameplayHost.h"
#include "GameCamera.h"
#include "GiantBeam.h"
#include "GiantComponent.h"
#include "GryModel.h"
#include "GryTextureLoaderPNG.h"
#include "GryTextureLoaderRegistry.h"
#include "ModelUtilities.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "TrailRibbon.h"
#include "UnicornFixture.h"
#include "WorldEnvironment.h"

namespace {

// Members are built in the order written: the renderer is there before the course's world is made
// and outlives it. The constructor's body runs after them all, so the world and the host both
// exist when they are joined.
class SceneryContent : public ::testing::Test {
protected:
    SceneryContent() { course.world.GetContext()->gameplay = &host; }
    zovtest::HeadlessRenderer renderer{320, 240};
    unicorntest::Course course;
    zovtest::FakeGameplayHost host;
};

// The height of layer n's ridge at x, with a tile of it starting at tileX.
float RidgeAt(int n, float tileX, float x) {
    namespace cover = content::cover;
    const std::vector<std::pair<float, float>> outline = cover::LayerOutline(n);
    const float width = cover::LayerWidth(n);
    // The tile is centred on tileX and repeats every width, so x is folded into the range from
    // minus half a width to plus half a width. With a width of 100 and tileX 0, an x of 130 gives
    // 180, then 80, then 30.
    float local = std::fmod(x - tileX + width * 0.5f, width);
    // fmod keeps the sign of its first argument, so a point to the left needs one more width: an x
    // of -70 gives -20, then 80, and also ends at 30.
    if (local < 0.0f) local += width;
    local -= width * 0.5f;
    for (size_t i = 0; i + 1 < outline.size(); ++i) {
        const auto [xa, ya] = outline[i];
        const auto [xb, yb] = outline[i + 1];
        // The outline runs from left to right, so the first segment whose right end is not behind
        // the point holds it, and the height is interpolated along it: between (0, 10) and (20,
        // 30), a point at 5 gives 15.
        if (local <= xb) return ya + (yb - ya) * (local - xa) / (xb - xa);
    }
    // Reached only when the point lies past the last outline point, which rounding at the tile's
    // edge can cause.
    return outline.back().second;
}

}  // namespace

TEST_F(SceneryContent, GiantsAimFromTheirEyeWithTheirBeams) {
    struct Size {
        int kind;
        float eyeY;
    };
    for (int world : {0, 1, 2}) {
        host.worldIndex = world;
        for (Size s :
             {Size{kKindGiantSmall, 7.1f}, Size{kKindGiantMedium, 11.1f}, Size{kKindGiantLarge, 15.6f}}) {
            SCOPED_TRACE(std::to_string(world) + " " + std::to_string(s.kind));
            QirGameObject* object = QirCreateObject(course.world.GetContext());
            object->GetPositionForWrite() = {100, 0, 0};
            QirCreateComponent<PropComponent>(object, s.kind);
            const NuvString model = GetKindModelName(s.kind, 0, world);
            auto* renderable =
                QirCreateComponent<QirDaxonRenderableComponent>(object, model.c_str(), NuvVector3{}, 1);
            ASSERT_TRUE(renderable->GetModel());
            QirCreateComponent<QirDaxonAnimationComponent>(object, 1);
            // The giant comes last because its checks need the model and the animation component
            // on the same object. No update runs before them, so the eye offset and the running
            // clip have to be set up by the creation itself.
            auto* giant = QirCreateComponent<GiantComponent>(object);
            // The object stands at x 100, yet the expected x is -1.5: the origin is an offset from
            // the owner, not a point in the world.
            EXPECT_NEAR(giant->GetBeamOriginOffset().x, -1.5f, 1e-4f);
            EXPECT_NEAR(giant->GetBeamOriginOffset().y, s.eyeY, 1e-4f);
            EXPECT_FALSE(object->GetComponent<QirDaxonAnimationComponent>()->IsFinished()) << "idle clip";
        }
    }
    // The beams load with their clips.
    for (bool firing : {false, true}) {
        QirGameObject* beam = CreateGiantBeam(course.world.GetContext(), NuvVector3{}, firing);
        ASSERT_NE(beam, nullptr);
        EXPECT_TRUE(beam->GetComponent<QirDaxonRenderableComponent>()->GetModel());
        EXPECT_FALSE(beam->GetComponent<QirDaxonAnimationComponent>()->IsFinished());
    }
}

TEST_F(SceneryContent, EveryWorldsTilesHaveBoundsAndPropsAndTheCreaturesTheirs) {
    GameCamera camera(&course.world);
    for (int world : {0, 1, 2}) {
        SCOPED_TRACE(world);
        BackgroundManager background(world, &course.world, &camera);
        background.Reset(true);
        const std::vector<QirGameObject*> objects = background.GetObjects();
        // One environment object and two tiles for each layer: three layers give 7 and seven
        // layers give 15.
        ASSERT_EQ(objects.size(), world == 1 ? 7u : 15u);
        EXPECT_TRUE(objects[0]->GetComponent<QirDaxonRenderableComponent>()->GetModel()) << "environment";
        // Entry 0 is the environment, which is not a tile, so the loop starts at 1.
        for (size_t i = 1; i < objects.size(); ++i) {
            const auto* tile = objects[i]->GetComponent<BGTileComponent>();
            ASSERT_NE(tile, nullptr);
            EXPECT_TRUE(tile->HasBounds());
            EXPECT_GT(tile->GetWidth(), 0.0f);
            EXPECT_EQ(tile->GetPropCount(), 3);
        }
        // The pairs sit side by side.
        EXPECT_FLOAT_EQ(objects[2]->GetPosition().x - objects[1]->GetPosition().x,
                        objects[1]->GetComponent<BGTileComponent>()->GetWidth());
        // The creatures are reached through their own getters; the count above is used up by the
        // environment and the tiles.
        for (QirGameObject* creature :
             {background.GetDolphin(), background.GetWhale(), background.GetSeahorse()}) {
            ASSERT_NE(creature, nullptr);
            EXPECT_TRUE(creature->GetComponent<QirDaxonRenderableComponent>()->GetModel());
        }
        // The next round builds another background in the same world, so this one's objects are
        // given back first.
        background.ReleaseAll();
    }
}

TEST_F(SceneryContent, TheTrailTexturesAreFoundByTheirNames) {
    // The plain ribbon and every trail part's texture, named as the
    // customisations name them (without the extension).
    std::vector<std::string> names = {"trail_ribbon_01"};
    std::ifstream in(zovtest::SourcePath("data/progression/customisations.xml"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The pattern needs the type before hi_texture inside one Part tag; a part that writes them
    // the other way round would not be picked up.
    const std::regex trail("<Part[^>]*type=\"Trail\"[^>]*hi_texture=\"([^\"]+)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), trail), end; it != end; ++it)
        names.push_back((*it)[1].str());
    // The plain ribbon is always in the list, so this asks for at least three parts from the file.
    // Without it, an unreadable file would leave only the ribbon to check and still pass.
    EXPECT_GE(names.size(), 4u);
    // As the application registers it.
    GryTextureLoaderPNG png;
    renderer.Root().GetTextureLoaders()->Register("png", &png);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(PartTextureFile(name.c_str()).empty());
        TrailRibbon ribbon;
        ASSERT_TRUE(ribbon.Create(name.c_str(), 40, 38, true));
        EXPECT_EQ(ribbon.GetTextureHeight(), 128);
    }
    // The loader is a local object, so the registry has to let go of it before the test ends.
    renderer.Root().GetTextureLoaders()->Unregister("png");
}

// The scenery leaves out what nearer hills hide: the hill layers below a
// height and the sky below the hills. Seen from the game's own cameras (the
// run's at its extremes, shaken; the menu's pose moved by its clips), with
// the tiles where the game puts them, every ray through the edge of what was
// left out must meet a nearer shown layer below its ridge.
TEST_F(SceneryContent, WhatTheSceneryLeavesOutIsHiddenFromEveryCamera) {
    namespace cover = content::cover;
    // eye is where the rays start, with the shake in it, while steadyEye is the camera without
    // shake, from which the sky's place is worked out. lookY is the height handed to the tiles
    // when they are placed.
    struct View {
        NuvVector3 eye, steadyEye;
        float lookY;
        bool menu;
    };
    std::vector<View> views;
    UnicornComponent* u = course.Unicorn(0, 0);
    // Five heights, two zoom settings and three shakes make 30 run views; the menu block adds 2 *
    // 3 * 3, so 48 views are tried in each world.
    for (float ground : {-45.0f, -20.0f, 0.0f, 20.0f, 45.0f})
        for (int gears : {0, 4}) {
            u->GetOwner()->GetPositionForWrite().y = ground;
            GameCamera camera(&course.world);
            camera.Reset();
            camera.SetTarget(u->GetOwner());
            for (int i = 0; i < gears; ++i) camera.StepZoom();
            // Twelve updates of a whole second let the camera follow the new height and zoom
            // before its eye is read.
            for (int i = 0; i < 12; ++i) camera.Update(1.0f);
            for (float shake : {-3.0f, 0.0f, 3.0f}) {
                NuvVector3 eye = camera.GetEye();
                eye.y += shake;
                views.push_back({eye, camera.GetEye(), camera.GetTarget().y, false});
            }
        }
    {
        GameCamera camera(&course.world);
        camera.LoadPose("menu_camera");
        camera.Reset();
        // The unicorn on the menu platform; the clips move the eye about it.
        const NuvVector3 unicorn{0.933f, 1.687f, 0.0f};
        for (float x : {-3.0f, 4.0f})
            for (float y : {-0.5f, 2.0f, 11.0f})
                for (float z : {-0.5f, 8.0f, 10.0f}) {
                    const NuvVector3 offset{unicorn.x + x, unicorn.y + y, unicorn.z + z};
                    // The menu pose is relative to the unicorn, so the same offset is added to the
                    // eye here and to the height looked at below.
                    const NuvVector3 eye{camera.GetEye().x + offset.x, camera.GetEye().y + offset.y,
                                         camera.GetEye().z + offset.z};
                    views.push_back({eye, eye, camera.GetTarget().y + offset.y, true});
                }
    }
    GameCamera camera(&course.world);
    for (int index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        const WorldEnvironment* environment = GetWorldEnvironment(index);
        const cover::World& world = cover::kWorlds[index];
        // The tool's copy of the world table.
        ASSERT_EQ(world.layers, environment->layerCount);
        EXPECT_EQ(world.top, environment->parallaxTop);
        EXPECT_EQ(world.base, environment->parallaxBase);
        for (int n = 0; n < world.layers; ++n)
            EXPECT_EQ(world.follows[n], environment->layerVerticalParallax[n]);
        BackgroundManager background(index, &course.world, &camera);
        background.Reset(false);
        const std::vector<QirGameObject*> objects = background.GetObjects();
        ASSERT_EQ(objects.size(), size_t(1 + 2 * world.layers));
        int checked = 0;
        for (const View& view : views) {
            // Tiles placed for this view: their height and where one starts.
            std::vector<NuvVector3> tiles(size_t(world.layers) + 1);
            for (int n = 1; n <= world.layers; ++n) {
                // The environment is entry 0 and each layer has two tiles, so layer 1 starts at
                // entry 1, layer 2 at 3 and layer 3 at 5. One tile of the pair is enough, as
                // RidgeAt repeats the outline.
                QirGameObject* tile = objects[size_t(2 * n - 1)];
                tile->GetComponent<BGTileComponent>()->Place(-1e6f, view.lookY, 0.0f);
                tiles[size_t(n)] = tile->GetPosition();
            }
            // The menu shows one layer fewer, so there the last layer neither hides anything nor
            // is checked.
            const int shown = view.menu ? world.layers - 1 : world.layers;
            // Whether the ray from the eye through the point meets a nearer
            // shown layer (in front of depth z) below its ridge.
            auto hidden = [&](float x, float y, float z) {
                // Layers run from near to far, so the loop can stop at the first one that is not
                // in front of the point.
                for (int n = 1; n <= shown && cover::LayerDepth(n) > z; ++n) {
                    // t is how far along the ray the layer's plane lies: with the eye at z 10, the
                    // layer at -10 and the point at -30 it is 20 / 40, or 0.5, and the ray is then
                    // halfway to the point in x and y too.
                    const float t = (view.eye.z - cover::LayerDepth(n)) / (view.eye.z - z);
                    const float hx = view.eye.x + (x - view.eye.x) * t,
                                hy = view.eye.y + (y - view.eye.y) * t;
                    if (hy < tiles[size_t(n)].y + RidgeAt(n, tiles[size_t(n)].x, hx)) return true;
                }
                return false;
            };
            // Layer 1 is the nearest, with nothing in front to hide a missing part, so the check
            // starts at 2.
            for (int m = 2; m <= shown; ++m) {
                const float z = cover::LayerDepth(m);
                const float y = tiles[size_t(m)].y + cover::LayerHiddenBelow(world, m);
                // The samples reach twice the layer's distance to each side in steps of a 64th of
                // that: at a distance of 100, from -200 to 200 every 3.125.
                const float across = (view.eye.z - z) * 2.0f;
                for (float x = view.eye.x - across; x <= view.eye.x + across; x += across / 64.0f, ++checked)
                    ASSERT_TRUE(hidden(x, y, z)) << "layer " << m << " at x " << x << " from the eye "
                                                 << view.eye.x << ", " << view.eye.y << ", " << view.eye.z;
            }
            // The sky is placed from the steady eye but looked at from the shaken one, so a shake
            // shifts its lower edge against the hills.
            const float z = view.steadyEye.z - cover::kSkyDistance;
            const float y = view.steadyEye.y + cover::SkyHiddenBelow(world);
            for (float x = view.eye.x - 2400.0f; x <= view.eye.x + 2400.0f; x += 37.5f, ++checked)
                ASSERT_TRUE(hidden(x, y, z)) << "sky at x " << x << " from the eye " << view.eye.x << ", "
                                             << view.eye.y << ", " << view.eye.z;
        }
        // The sky alone gives 129 samples a view, so a low count would mean that the loops hardly
        // ran and the assertions proved little.
        EXPECT_GT(checked, 1000);
        background.ReleaseAll();
    }
}
