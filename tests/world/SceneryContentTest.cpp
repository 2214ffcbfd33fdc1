// The bundle's giants, beams, backgrounds, creatures and trail textures
// (written by the scenery and art tools) as the game uses them, over the
// headless renderer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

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

namespace {

class SceneryContent : public ::testing::Test {
protected:
    SceneryContent() { course.world.GetContext()->gameplay = &host; }
    zovtest::HeadlessRenderer renderer{320, 240};
    unicorntest::Course course;
    zovtest::FakeGameplayHost host;
};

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
            auto* giant = QirCreateComponent<GiantComponent>(object);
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
        ASSERT_EQ(objects.size(), world == 1 ? 7u : 15u);
        EXPECT_TRUE(objects[0]->GetComponent<QirDaxonRenderableComponent>()->GetModel()) << "environment";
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
        for (QirGameObject* creature :
             {background.GetDolphin(), background.GetWhale(), background.GetSeahorse()}) {
            ASSERT_NE(creature, nullptr);
            EXPECT_TRUE(creature->GetComponent<QirDaxonRenderableComponent>()->GetModel());
        }
        background.ReleaseAll();
    }
}

TEST_F(SceneryContent, TheTrailTexturesAreFoundByTheirNames) {
    // The plain ribbon and every trail part's texture, named as the
    // customisations name them (without the extension).
    std::vector<std::string> names = {"trail_ribbon_01"};
    std::ifstream in(zovtest::SourcePath("data/progression/customisations.xml"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex trail("<Part[^>]*type=\"Trail\"[^>]*hi_texture=\"([^\"]+)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), trail), end; it != end; ++it)
        names.push_back((*it)[1].str());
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
    renderer.Root().GetTextureLoaders()->Unregister("png");
}
