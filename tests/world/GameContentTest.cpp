// Every model and clip that the game's tables and flow ask for is in the
// built bundle and loads: found by name from the bundle's root as the game
// finds it, and through the resource sets that carry it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../renderer/HeadlessRenderer.h"
#include "DaxonResources.h"
#include "EffectDefinition.h"
#include "GryAnimData.h"
#include "GryContainer.h"
#include "GryModel.h"
#include "GryRenderable.h"
#include "ModelCamera.h"
#include "ObjectKindDefinition.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "UnicornFixture.h"

namespace {

// Lists of models and clips, partly written out and partly built from the kind and effect tables,
// are loaded and played through the real components. An Asset carries one such expectation, and
// GameContent::Check creates an object for it, attaches the model, then the animation data, and
// runs each clip for two seconds. Further tests look up named parts, nodes and cameras, open the
// files that the resource sets name, and compare two runs of the content tools.
struct Asset {
    std::string model;
    std::vector<std::string> clips;  // of "<model>_defanim"; none: no animation data
    std::vector<std::string> once;   // clips played once, which must end
    std::string data{};              // animation data file; empty: "<model>_defanim"
};

// What the main flow plays: the menu's props and the transitions.
std::vector<Asset> FlowAssets() {
    // The lists are the model, its clips and those of them played once. A clip in the third list
    // must also be in the second, since Check goes through the second and uses the third as a
    // lookup.
    std::vector<Asset> assets = {
        {"starry_sky", {"stary_sky_idle"}, {}},
        {"tron_background", {"anim"}, {}},
        {"game_intro", {"anim"}, {}},
        {"death_transitions_in",
         {"anim_intro", "anim_center_outro", "anim_outro", "anim"},
         {"anim_intro", "anim_center_outro", "anim_outro", "anim"}},
        {"death_transitions_out", {"anim"}, {"anim"}},
        {"score_lightning", {"intro", "idle", "setup", "anim"}, {"intro"}},
        {"coin_effect_trail", {"anim"}, {}},
        // The store preview's trail: a trail part swaying on a file of its own.
        {"characters/unicorn/trail_camp",
         {"anim"},
         {},
         "effects/trails/trail_01/trail_01_customisation_defanim.bin"},
    };
    // In the order of the worlds in the loop below, which takes one per round: the sky model gets
    // "planet_sky_anim", and so on.
    const char* worldClips[] = {"planet_sky_anim", "ice_world_anim", "lava_lava_world_anim"};
    int i = 0;
    for (std::string world : {"sky", "ice", "lava"}) {
        assets.push_back({"main_menu_logo_" + world, {"anim", "setup"}, {}});
        assets.push_back({"change_world_" + world,
                          {"anim", "intro", "outro", "setup", worldClips[i++]},
                          {"intro", "outro"}});
        // Without clips, Check stops after the model's parts and asks for no animation data.
        assets.push_back({"transition_" + world, {}, {}});
    }
    return assets;
}

// The level objects of every kind, world and team.
std::vector<Asset> KindAssets() {
    // Kinds often give the same model for several worlds and teams, so the set of seen names keeps
    // one asset per model, with the clips of the first kind that names it.
    std::vector<Asset> assets;
    std::set<std::string> seen;
    for (int id = 0; id < GetObjectKindCount(); ++id) {
        const ObjectKindDefinition* kind = GetObjectKindDefinition(id);
        for (int world : {0, 1, 2})
            for (int team : {0, 1}) {
                // Copied into a string of its own, because the text would not outlive a temporary
                // result of the call.
                const std::string model = GetKindModelName(id, team, world).c_str();
                // The empty name is tested first and so never enters the set. insert reports false
                // in its second member for a model already listed.
                if (model.empty() || !seen.insert(model).second) continue;
                Asset a{model, {}, {}};
                if (kind->animation) a.clips.push_back(kind->animation);
                // The hit clip is both played and expected to end, so it goes into both lists.
                if (kind->hitAnimation) {
                    a.clips.push_back(kind->hitAnimation);
                    a.once.push_back(kind->hitAnimation);
                }
                assets.push_back(a);
            }
    }
    return assets;
}

class GameContent : public ::testing::Test {
protected:
    // Loads the asset as the game does and reports what is wrong with it.
    void Check(const Asset& a) {
        SCOPED_TRACE(a.model);
        QirGameObject* object = QirCreateObject(course.world.GetContext());
        ASSERT_NE(object, nullptr);
        auto* renderable =
            QirCreateComponent<QirDaxonRenderableComponent>(object, a.model.c_str(), NuvVector3{}, 1);
        // Fatal, because the lines below go through these pointers. A model object can exist
        // without its file, so the container is asserted separately.
        ASSERT_TRUE(renderable && renderable->GetModel());
        const DaxonModelResource* resource = renderable->GetModel()->GetResource();
        ASSERT_TRUE(resource && resource->GetContainer()) << "no model file";
        EXPECT_FALSE(renderable->GetModel()->GetParts().empty());
        if (a.clips.empty()) return;
        // The same string loads the data and then selects it in PlayAnimation, so a data file
        // given by path is also played by that path.
        const std::string set = a.data.empty() ? a.model + "_defanim" : a.data;
        auto* animation = QirCreateComponent<QirDaxonAnimationComponent>(object, 2);
        animation->LoadAnimationData(set.c_str());
        for (const std::string& clip : a.clips) {
            // A clip that is not listed as played once is started looping.
            const bool once = std::find(a.once.begin(), a.once.end(), clip) != a.once.end();
            EXPECT_TRUE(animation->PlayAnimation(set.c_str(), clip.c_str(), 0.0f, !once)) << clip;
            // Two seconds: longer than any clip played once.
            for (int step = 0; step < 60; ++step)
                QirDaxonRenderableComponent::Update(renderable, course.world.GetContext(), 1.0f / 30.0f);
            // Checks both directions: a clip played once must have ended after 60 steps of 1/30 s,
            // and a looping one must not report an end.
            EXPECT_EQ(animation->IsFinished(), once) << clip << (once ? " does not end" : " ends");
        }
    }

    // Declared before the course, so it is built first and destroyed last, and what the course
    // holds is released while the renderer still exists.
    zovtest::HeadlessRenderer renderer{320, 240};
    unicorntest::Course course;
};

TEST_F(GameContent, EveryKindsModelLoadsWithItsClips) {
    const std::vector<Asset> assets = KindAssets();
    // Stars and hanging stars of three worlds, two hoops and two barriers,
    // fairy, crystal, premium crystal, nine giants, three eruptors.
    EXPECT_EQ(assets.size(), 6u + 4u + 3u + 9u + 3u);
    for (const Asset& a : assets) Check(a);
}

TEST_F(GameContent, EveryMenuPropAndTransitionLoadsWithItsClips) {
    for (const Asset& a : FlowAssets()) Check(a);
}

TEST_F(GameContent, EveryEffectLoadsWithItsClip) {
    for (int id = 0; id < kEffectCount; ++id) {
        const EffectDefinition& effect = GetEffectDefinition(id);
        // A row may lack one of the two models, which is then null and skipped.
        for (const char* model : {effect.campModel, effect.metalModel})
            if (model) Check({model, {"anim"}, {}});
    }
}

TEST_F(GameContent, PartsAndNodesTheCodeLooksUpAreThere) {
    auto model = [&](const char* name) {
        QirGameObject* object = QirCreateObject(course.world.GetContext());
        auto* renderable = QirCreateComponent<QirDaxonRenderableComponent>(object, name, NuvVector3{}, 1);
        return renderable->GetModel();
    };
    // The fairy's looks are switched by what its parts' names hold.
    const std::shared_ptr<GryModel> fairy = model("prop_fairy");
    ASSERT_TRUE(fairy);
    // A fragment may stand anywhere in a part's name, and one matching part is enough. Empty part
    // slots are passed over.
    for (const char* fragment : {"wings", "body", "coffee"}) {
        int count = 0;
        for (const auto& part : fairy->GetParts())
            if (part && std::strstr(part->m_name.GetText(), fragment)) ++count;
        EXPECT_GT(count, 0) << fragment;
    }
    // World select anchors its buttons at the planets.
    for (const char* name : {"change_world_sky", "change_world_ice", "change_world_lava"}) {
        const std::shared_ptr<GryModel> planet = model(name);
        ASSERT_TRUE(planet) << name;
        // FindNode gives an index, and 0 is a valid one, so the test is for not negative.
        EXPECT_GE(planet->FindNode("locator"), 0) << name;
    }
    // Cameras are asked for both by bare model name and by path within the bundle, so both ways of
    // finding a file are covered.
    for (const char* camera : {"game_camera", "menu_camera", "ui_camera", "ui/cameras/ui_camera.bin",
                               "ui/cameras/customisation_camera.bin"}) {
        ModelCamera pose;
        EXPECT_TRUE(ReadModelCamera(camera, 0, pose)) << camera;
        EXPECT_GT(pose.fieldOfView, 0.0f) << camera;
    }
}

TEST_F(GameContent, ResourceSetsNameFilesThatLoad) {
    struct Set {
        const char* file;
        const char* name;
        std::vector<std::string> models;
    };
    const Set sets[] = {
        {"resourcesets/zov2game.xml",
         "ZOV2GameResourceSet",
         {"tron_background", "game_intro", "death_transitions_in", "death_transitions_out",
          "score_lightning"}},
        {"resourcesets/qirmenu_sky.xml",
         "QirMenuResourceSet_Sky",
         {"main_menu_logo_sky", "starry_sky", "change_world_sky", "change_world_ice", "change_world_lava",
          "transition_sky"}},
        {"resourcesets/qirmenu_ice.xml",
         "QirMenuResourceSet_Ice",
         {"main_menu_logo_ice", "starry_sky", "change_world_sky", "change_world_ice", "change_world_lava",
          "transition_ice"}},
        {"resourcesets/qirmenu_lava.xml",
         "QirMenuResourceSet_Lava",
         {"main_menu_logo_lava", "starry_sky", "change_world_sky", "change_world_ice", "change_world_lava",
          "transition_lava"}},
    };
    // Captures the type, the name and the path. The type decides below which loader is tried, and
    // the three elements must follow one another in this order.
    const std::regex entry(R"(<(DaxonModelResource|DaxonAnimationDataResource)>\s*<name>([^<]+)</name>\s*)"
                           R"(<path>([^<]+)</path>)");
    for (const Set& s : sets) {
        SCOPED_TRACE(s.file);
        std::ifstream in(std::string(zovtest::BundleDir()) + "/" + s.file);
        ASSERT_TRUE(in) << "not staged";
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(std::string("<name>") + s.name + "</name>"), std::string::npos);
        // A set included through a resource-set resource loads with it: its
        // entries count as the including set's.
        const std::regex included(R"(<NuvResourceSetResource>\s*<name>[^<]+</name>\s*<path>([^<]+)</path>)");
        // The loop below appends to text, which may move its storage. The iterator therefore runs
        // over this copy, and sets included by an included set are not followed.
        const std::string own = text;
        for (auto it = std::sregex_iterator(own.begin(), own.end(), included); it != std::sregex_iterator();
             ++it) {
            std::ifstream part(std::string(zovtest::BundleDir()) + "/" + std::string((*it)[1]));
            EXPECT_TRUE(part) << (*it)[1];
            text.append((std::istreambuf_iterator<char>(part)), std::istreambuf_iterator<char>());
        }
        std::set<std::string> models, data;
        // Runs after the appending is done, so it covers the set's own entries and the included
        // ones alike.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator();
             ++it) {
            const std::string type = (*it)[1], name = (*it)[2], path = (*it)[3];
            if (type == "DaxonModelResource") {
                // Loaded by path straight from the bundle, without the resource system; the
                // unique_ptr frees the container after each entry.
                std::unique_ptr<GryContainer> container(GryContainer::Load(path.c_str(), 0));
                EXPECT_TRUE(container) << path;
                models.insert(name);
            } else {
                GryAnimData* loaded = GryAnimData::Load(path.c_str());
                EXPECT_TRUE(loaded) << path;
                // Animation data is given back through its own Free, as no smart pointer holds it
                // here.
                GryAnimData::Free(loaded);
                data.insert(name);
            }
        }
        for (const std::string& model : s.models) {
            EXPECT_TRUE(models.count(model)) << model;
            // rfind with position 0 is a prefix test. The transition models are listed without
            // clips in FlowAssets, so no "_defanim" entry is asked for.
            if (model.rfind("transition_", 0) != 0) {
                EXPECT_TRUE(data.count(model + "_defanim")) << model;
            }
        }
    }
}

// Two runs of a content tool write the same files to the byte, so that a
// rebuild changes nothing that did not change.
TEST(ContentTools, WriteTheSameBytesEveryRun) {
    namespace fs = std::filesystem;
    // Opened in binary mode so that the bytes are compared without any line-end conversion.
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const char* tool : {"zovprops", "zovscenery", "zovunicorn", "zovlevels"}) {
        SCOPED_TRACE(tool);
        zovtest::TempDir first("content"), second("content");
        // The output folder is the tool's one argument. A run that exits with anything but 0 stops
        // the test before folders are compared.
        for (const zovtest::TempDir* dir : {&first, &second})
            ASSERT_EQ(std::system((zovtest::ToolPath(tool) + " " + dir->path()).c_str()), 0);
        int files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(first.path())) {
            if (!entry.is_regular_file()) continue;
            ++files;
            // The file's path relative to the first folder is put under the second, so files in
            // subfolders meet their counterparts.
            const fs::path other = fs::path(second.path()) / fs::relative(entry.path(), first.path());
            EXPECT_EQ(read(entry.path()), read(other)) << entry.path().filename();
        }
        // Comparing an empty folder would pass without checking anything, so a tool must have
        // written at least 21 files.
        EXPECT_GT(files, 20);
    }
}

}  // namespace
