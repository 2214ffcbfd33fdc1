// The game's own sound content, as the build packs it into the bundle: the
// project and its bank load through audio resources, every sound id names an
// event that plays, and the categories the profile settings drive exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "../data/FileSystemFixture.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirAudioResource.h"
#include "QirEventsManager.h"
#include "QirLinuxSoundEngine.h"

namespace {

class AudioContentTest : public filetest::MountedTree {
protected:
    void SetUp() override {
        MountedTree::SetUp();
        namespace fs = std::filesystem;
        std::error_code error;
        fs::copy(fs::path(zovtest::BundleDir()) / "audio", fs::path(bundle) / "audio", error);
        ASSERT_FALSE(error) << error.message();
        app = new QirApplication();
        app->m_eventsManager = new QirEventsManager(nullptr);
        audio = new QirAudio();
        ASSERT_TRUE(audio->Initialise(0, kQirAudioInitParams));
    }
    void TearDown() override {
        for (NuvResourceBase* r : {group, music, project}) {
            if (r) {
                r->RemoveReference();
                delete r;
            }
        }
        delete audio;
        // A set-up that stopped early (no packed audio) made no application.
        if (app) {
            delete app->m_eventsManager;
            app->m_eventsManager = nullptr;
        }
        delete app;
        MountedTree::TearDown();
    }
    // As the resource sets name them.
    void Load() {
        project = instancer.Instance(0, 0, "name=zov2audio_project|value=fs:audio/zov2audio.fev|");
        // The music is streamed: its bank is open before the group loads.
        music = instancer.Instance(0, 0, "name=zov2music_bank|value=fs:audio/zov2music.fsb|streaming=true|");
        group = instancer.Instance(0, 0, "name=zov2audio_master|value=ZOV2Audio/master|");
        ASSERT_TRUE(project && music && group);
        project->AddReference();
        ASSERT_TRUE(project->IsLoaded());
        music->AddReference();
        ASSERT_TRUE(music->IsLoaded());
        group->AddReference();
        ASSERT_TRUE(group->IsLoaded());
    }

    QirApplication* app = nullptr;
    QirAudio* audio = nullptr;
    QirAudioResourceInstancer instancer{0};
    NuvResourceBase* project = nullptr;
    NuvResourceBase* music = nullptr;
    NuvResourceBase* group = nullptr;
};

TEST_F(AudioContentTest, EverySoundIdPlaysFromTheBundledBank) {
    Load();
    QirLinuxSoundEngine* engine = audio->GetEngine();
    for (int id = 0; id < QirAudio::kSoundIdCount; ++id) {
        const NuvString path = QirAudio::GetSoundEventPath(id);
        QirSoundEvent event = audio->PlayEvent(path.c_str());
        ASSERT_NE(event, nullptr) << path.c_str();
        // One voice at a time: the voice limit is not what this checks.
        EXPECT_EQ(engine->StopEvent(event, true), QIR_SOUND_OK) << path.c_str();
        engine->Update();
    }
    EXPECT_EQ(audio->PlayEvent("ZOV2Audio/master/new/no_such_event"), nullptr);
    // The world tracks play from the streamed bank.
    for (const char* track : {"menu_music_world1", "world2", "shop_world3"}) {
        QirSoundEvent event = audio->PlayEvent((std::string("ZOV2Audio/master/music/") + track).c_str());
        ASSERT_NE(event, nullptr) << track;
        EXPECT_EQ(engine->StopEvent(event, true), QIR_SOUND_OK) << track;
        engine->Update();
    }

    for (const char* category : {"master", "music", "sfx", "sfx/game", "sfx/ui"})
        EXPECT_FLOAT_EQ(audio->GetCategoryVolume(category), 1.0f) << category;
    // The bank is held whole within the sample budget.
    EXPECT_GT(engine->GetSampleMemoryUsed(), 0u);
    EXPECT_LE(engine->GetSampleMemoryUsed(), size_t(kQirAudioInitParams.memoryPoolSize));
}

// Every event the game and its scripts play by name is in the bundled
// project: the literal paths in the sources, and the paths the unicorn and
// the backgrounds build from a stem (the team suffix, the gear, the run pace).
TEST_F(AudioContentTest, EveryPlayedEventNameIsInTheProject) {
    Load();
    namespace fs = std::filesystem;
    std::set<std::string> names;
    const std::regex literal("\"(ZOV2Audio/[A-Za-z0-9_/]*[A-Za-z0-9_])\"");
    for (const char* dir : {"game", "framework", "shell", "online", "data/scripts", "data/ui"}) {
        for (const auto& entry : fs::recursive_directory_iterator(zovtest::SourcePath(dir))) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".lua" && ext != ".xml") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string body = text.str();
            for (std::sregex_iterator it(body.begin(), body.end(), literal), end; it != end; ++it)
                names.insert((*it)[1].str());
        }
    }
    ASSERT_GT(names.size(), 10u);
    const std::string game = "ZOV2Audio/master/sfx/game/";
    for (const char* team : {"camp", "metal"}) {
        for (const char* stem : {"unicorn_jump_", "unicorn_jump_double_", "unicorn_jump_triple_",
                                 "unicorn_dash_", "sky_nudge_", "unicorn_death_", "unicorn_run_"})
            names.insert(game + stem + team);
        names.insert(game + "unicorn_run_" + team + "_faster");
    }
    for (int gear = 0; gear < 4; ++gear) names.insert(game + "gear_" + std::to_string(gear));
    for (const char* stem : {"unicorn_land", "unicorn_fall_wind", "unicorn_glide_loop", "dolphin_appear",
                             "whale_appear", "sea_horse_appear"})
        names.insert(game + stem);

    QirLinuxSoundEngine* engine = audio->GetEngine();
    for (const std::string& name : names) {
        QirSoundEvent event = audio->PlayEvent(name.c_str());
        EXPECT_NE(event, nullptr) << name;
        if (event) {
            EXPECT_EQ(engine->StopEvent(event, true), QIR_SOUND_OK) << name;
        }
        engine->Update();
    }
}

}  // namespace
