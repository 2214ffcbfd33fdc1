/*
 * Runs the audio layer against a small project and two banks built into a mounted test tree, and
 * checks what callers, profile events and Lua scripts can observe. Taking a reference on a project
 * resource and then on a group resource loads the data. After that PlayEvent turns a path into a
 * handle, which the tests follow in the engine until it is stopped or its group goes away.
 * Category volumes and mutes, the events hub on the application and the flag for other audio are
 * shared state, so tests set their own starting point and release resources before the layer is
 * deleted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <lua.hpp>

#include "../data/FileSystemFixture.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvPlatformServices.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirAudioResource.h"
#include "QirEventsManager.h"
#include "QirLinuxAudioDevice.h"
#include "QirLinuxSoundBank.h"
#include "QirLinuxSoundEngine.h"
#include "QirLinuxRemoteNamedValueStorage.h"
#include "QirProfileStore.h"

namespace {

// Event paths are built from the project, group and event names, as in Game/ui/beep. Nested
// categories are written with a dot here (sfx.game) but asked for with a slash in code (sfx/game).
// The fadeout on beep matters to the script test, where a stopped event must still have a valid
// handle.
const char* const kProject = R"(<soundproject name="Game">
  <category name="music"/>
  <category name="sfx"><category name="game"/></category>
  <group name="ui">
    <event name="beep" bank="ui" sample="tone" category="sfx.game" loop="1" fadeout="0.5">
      <parameter name="filter" effect="lowpass" min="0" max="1" default="1">
        <point x="0" y="200"/><point x="1" y="22050"/>
      </parameter>
    </event>
    <event name="far" bank="ui" sample="tone" category="sfx" loop="1" mindistance="1" maxdistance="10"/>
  </group>
  <group name="tracks">
    <event name="theme" bank="music" sample="theme" category="music" loop="1"/>
  </group>
</soundproject>)";

// The fixture owns the application, the events manager and the audio layer. Resources from Make
// belong to the test, which must drop the reference it took and then delete them.
class AudioTest : public filetest::MountedTree {
protected:
    void SetUp() override {
        MountedTree::SetUp();
        ASSERT_EQ(mkdir((bundle + "/audio").c_str(), 0755), 0);
        filetest::WriteText(bundle + "/audio/game.fev", kProject);
        // The banks come from the project's packing tool.
        std::string tool = zovtest::ToolPath("zovsndbank") + " ";
        // The name before the equals sign is the sample name and must match the sample attribute
        // in the project: tone for the ui events, theme for the music. A non-zero status from the
        // tool ends the set-up here.
        ASSERT_EQ(std::system((tool + bundle + "/audio/ui.fsb tone=tone:440:1 > /dev/null").c_str()), 0);
        ASSERT_EQ(std::system((tool + bundle + "/audio/music.fsb theme=tone:110:2 > /dev/null").c_str()), 0);

        // The application and its events manager come before Initialise, because the layer
        // subscribes to the hub while it starts.
        app = new QirApplication();
        app->m_eventsManager = new QirEventsManager(nullptr);
        audio = new QirAudio();
        ASSERT_TRUE(audio->Initialise(0, kQirAudioInitParams));
        // The flag is set through a free function and outlives the fixture, so it is put back both
        // here and in TearDown. The music test ends with it false, which would otherwise mute
        // music in whichever test runs next.
        NuvSetOtherAudioIdle(true);
    }
    void TearDown() override {
        // The layer goes first because it unsubscribes from the hub as it is destroyed, so the
        // events manager must still exist. The manager pointer is cleared before the application
        // goes, so that nothing can follow it to freed memory.
        delete audio;
        delete app->m_eventsManager;
        app->m_eventsManager = nullptr;
        delete app;
        NuvSetOtherAudioIdle(true);
        MountedTree::TearDown();
    }
    // Parameters are key=value pairs, each closed by a bar. The result is null when name or value
    // is missing, and otherwise the caller owns it.
    NuvResourceBase* Make(const std::string& parameters) {
        return instancer.Instance(0, 0, parameters.c_str());
    }
    // Loads the project and the ui group through resources.
    void LoadUi() {
        // The project comes first because the group is looked up inside it. The first AddReference
        // returns 1 and loads at once, so IsLoaded can be checked on the next line. A failed
        // ASSERT leaves only this helper, not the test that called it.
        project = Make("name=proj|value=fs:audio/game.fev|");
        group = Make("name=ui|value=Game/ui|");
        ASSERT_EQ(project->AddReference(), 1);
        ASSERT_TRUE(project->IsLoaded());
        ASSERT_EQ(group->AddReference(), 1);
        ASSERT_TRUE(group->IsLoaded());
    }
    // Releases in the reverse order of loading, the group before the project that describes it.
    // Clearing both pointers lets LoadUi run again in the same test and makes a second call do
    // nothing.
    void UnloadUi() {
        for (NuvResourceBase* r : {group, project}) {
            if (r) {
                r->RemoveReference();
                delete r;
            }
        }
        group = project = nullptr;
    }

    QirApplication* app = nullptr;
    QirAudio* audio = nullptr;
    QirAudioResourceInstancer instancer{0};
    NuvResourceBase* project = nullptr;
    NuvResourceBase* group = nullptr;
};

TEST_F(AudioTest, InstancerDispatchesOnTheExtension) {
    struct {
        const char* parameters;
        const char* kind;  // "project", "bank", "group" or null
    } cases[] = {
        {"name=a|value=fs:audio/game.fev|", "project"},
        {"name=a|value=fs:audio/GAME.FEV|auto_delete=1|", "project"},
        {"name=a|value=fs:audio/ui.fsb|", "bank"},
        {"name=a|value=fs:audio/ui.FSB|", "group"},  // the bank test is case-sensitive
        {"name=a|value=Game/ui|streaming=1|", "group"},
        {"name=a|", nullptr},
        {"value=Game/ui|", nullptr},
    };
    // No reference is taken on these instances, so nothing loads and a path such as GAME.FEV needs
    // no file behind it. A value that matches neither extension test becomes a group path.
    for (auto& c : cases) {
        NuvResourceBase* r = Make(c.parameters);
        SCOPED_TRACE(c.parameters);
        if (!c.kind) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        QirAudioResource* a = NuvCast<QirAudioResource>(r);
        if (std::string(c.kind) == "project") {
            // A project is recognised by the failed cast, since it comes back as a different
            // resource class. Banks and groups share QirAudioResource, so those two kinds pass
            // through the same checks. The second row asks for auto_delete=1, yet a project still
            // reports false.
            EXPECT_EQ(a, nullptr);
            EXPECT_STREQ(r->GetClassName(), "NuvResourceBase");
            EXPECT_FALSE(r->IsAutoDelete());
        } else {
            ASSERT_NE(a, nullptr);
            EXPECT_STREQ(r->GetClassName(), "QirAudioResource");
        }
        delete r;
    }
    EXPECT_STREQ(instancer.GetParameterSpec(),
                 "name*,String,nameofit|value*,String,eventgrouporwavebank|streaming,Boolean,streaming");
    EXPECT_STREQ(instancer.GetTypeName(), "QirAudioResource");
}

TEST_F(AudioTest, EventsPlayOnlyWhileTheirGroupIsLoaded) {
    EXPECT_EQ(audio->PlayEvent("Game/ui/beep"), nullptr);
    LoadUi();
    QirSoundEvent e = audio->PlayEvent("Game/ui/beep");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(audio->PlayEvent("Game/ui/missing"), nullptr);
    // The theme is described in the loaded project, but its own group is not loaded, so it cannot
    // play yet.
    EXPECT_EQ(audio->PlayEvent("Game/tracks/theme"), nullptr);
    group->RemoveReference();
    EXPECT_EQ(audio->PlayEvent("Game/ui/beep"), nullptr);
    EXPECT_EQ(audio->StopEvent(e), 0) << "the event ended with its data";
    UnloadUi();

    // A whole bank preloaded by a resource serves the group without a second
    // copy; a streaming bank is opened as a stream.
    LoadUi();
    // Taken with the group loaded, this is the size of the ui bank in memory. The bank resource
    // alone must give the same figure, the open stream must add nothing, and the returning group
    // must use the bank already there. A second copy would show as a larger number.
    size_t used = audio->GetEngine()->GetSampleMemoryUsed();
    group->RemoveReference();
    NuvResourceBase* bank = Make("name=b|value=fs:audio/ui.fsb|");
    NuvResourceBase* stream = Make("name=s|value=fs:audio/music.fsb|streaming=1|");
    bank->AddReference();
    stream->AddReference();
    EXPECT_EQ(audio->GetEngine()->GetSampleMemoryUsed(), used);
    group->AddReference();
    EXPECT_EQ(audio->GetEngine()->GetSampleMemoryUsed(), used);
    NuvResourceBase* tracks = Make("name=t|value=Game/tracks|");
    tracks->AddReference();
    EXPECT_NE(audio->PlayEvent("Game/tracks/theme"), nullptr);
    // The group is released before the banks it plays from.
    for (NuvResourceBase* r : {tracks, bank, stream}) {
        r->RemoveReference();
        delete r;
    }
    EXPECT_EQ(audio->PlayEvent("Game/tracks/theme"), nullptr);
    UnloadUi();
    EXPECT_EQ(audio->GetEngine()->GetSampleMemoryUsed(), 0u);
}

TEST_F(AudioTest, MusicNeverPlaysOverOtherAudio) {
    LoadUi();
    struct {
        bool other;
        bool musicBefore;
        const char* category;
        bool mute;
        bool musicAfter;
        bool masterAfter;
    } cases[] = {
        {true, false, "music", false, true, false},    {false, true, "music", false, false, false},
        {true, false, "music", true, true, false},     {true, false, "master", false, true, false},
        {false, false, "master", false, false, false}, {true, false, "master", true, false, true},
        {true, true, "master", false, true, false},
    };
    // Unmuting either music or master while other audio plays leaves music muted. In the fourth
    // row, unmuting master turns the music mute from false to true while master itself stays
    // unmuted. Muting master, as in the sixth row, leaves the music mute alone.
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.category) + (c.mute ? " mute" : " unmute") + (c.other ? " other" : ""));
        // The starting mutes are set with other audio idle. Otherwise the rule under test would
        // already mute music during the set-up, and rows starting with it unmuted would not start
        // that way. The flag takes the row's value only just before the call being checked.
        NuvSetOtherAudioIdle(true);
        audio->SetCategoryMute("master", false);
        audio->SetCategoryMute("music", c.musicBefore);
        NuvSetOtherAudioIdle(!c.other);
        // The call reports success even when the rule overrides what was asked.
        EXPECT_EQ(audio->SetCategoryMute(c.category, c.mute), 1);
        EXPECT_EQ(audio->IsCategoryMuted("music"), c.musicAfter);
        EXPECT_EQ(audio->IsCategoryMuted("master"), c.masterAfter);
    }
    UnloadUi();
}

// A held mute outlasts whatever is asked meanwhile; the release puts back
// the mute last asked for (or the one in force when the hold began).
TEST_F(AudioTest, AHeldMuteOutlastsAsksUntilItsRelease) {
    LoadUi();
    struct Case {
        const char* name;
        bool before;
        std::vector<bool> asked;  // while held
        bool after;
    } cases[] = {
        {"unmuted, nothing asked", false, {}, false},
        {"muted by the player, nothing asked", true, {}, true},
        {"settings applied again while held", false, {false}, false},
        {"muted while held", false, {false, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets its own starting mute, because the rows before it may leave sfx muted.
        audio->SetCategoryMute("sfx", c.before);
        audio->HoldCategoryMute("sfx", true);
        // Holds are not counted, so the one release below ends both. If this call began a new
        // hold, it would record the held mute as the state to restore, and the first row would end
        // muted instead of unmuted.
        audio->HoldCategoryMute("sfx", true);  // one hold
        EXPECT_TRUE(audio->IsCategoryMuted("sfx"));
        for (bool mute : c.asked) {
            // An ask during a hold succeeds and is remembered, but is not heard until the release.
            // The last one wins: false followed by true ends muted.
            EXPECT_EQ(audio->SetCategoryMute("sfx", mute), 1);
            EXPECT_TRUE(audio->IsCategoryMuted("sfx"));
        }
        audio->HoldCategoryMute("sfx", false);
        EXPECT_EQ(audio->IsCategoryMuted("sfx"), c.after);
        audio->HoldCategoryMute("sfx", false);  // nothing held: nothing changes
        EXPECT_EQ(audio->IsCategoryMuted("sfx"), c.after);
    }
    UnloadUi();
}

TEST_F(AudioTest, PositionsAndUnknownCategories) {
    LoadUi();
    QirSoundVector at;
    // One component that is not finite discards the whole position. NAN in x also turns y from 1
    // and z from 2 into 0, so the event sits at the origin.
    QirSoundEvent e = audio->PlayEventAt("Game/ui/far", QirSoundVector{NAN, 1.0f, 2.0f});
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(audio->GetEngine()->GetEventPosition(e, &at), QIR_SOUND_OK);
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.y, 0.0f);
    EXPECT_EQ(at.z, 0.0f);
    EXPECT_EQ(audio->SetEventPosition(e, QirSoundVector{3.0f, 4.0f, 0.0f}), 1);
    audio->GetEngine()->GetEventPosition(e, &at);
    EXPECT_EQ(at.x, 3.0f);
    // The same rule holds for moving an event: INFINITY in y resets x from 1 to 0, and the call
    // still returns 1.
    EXPECT_EQ(audio->SetEventPosition(e, QirSoundVector{1.0f, INFINITY, 0.0f}), 1);
    audio->GetEngine()->GetEventPosition(e, &at);
    EXPECT_EQ(at.x, 0.0f);

    // An unknown category reads as -1, which cannot be mistaken for silence at 0. The check text
    // carries the name that was asked for, and is read before another failing call can replace it.
    EXPECT_EQ(audio->GetCategoryVolume("nosuch"), -1.0f);
    EXPECT_STREQ(QirAudioLastCheckText(), "QIR_FMOD_ERRCHECK: No category of that name. (nosuch)");
    EXPECT_EQ(audio->SetCategoryVolume("nosuch", 0.5f), 0);
    EXPECT_EQ(audio->SetCategoryMute("nosuch", true), 0);
    EXPECT_EQ(audio->SetCategoryPaused("nosuch", true), 0);
    EXPECT_FALSE(audio->IsCategoryMuted("nosuch"));
    EXPECT_EQ(audio->SetCategoryVolume("sfx/game", 0.25f), 1);
    EXPECT_FLOAT_EQ(audio->GetCategoryVolume("sfx/game"), 0.25f);
    EXPECT_EQ(audio->SetEventParameter(nullptr, "filter", 0.0f), 0);
    UnloadUi();
}

TEST_F(AudioTest, ProfileResetAndRestart) {
    LoadUi();
    // Volumes and mutes are moved away from their defaults so that the reset has something to
    // undo.
    audio->SetCategoryVolume("music", 0.2f);
    audio->SetCategoryVolume("sfx", 0.3f);
    audio->SetCategoryMute("music", true);
    audio->SetCategoryMute("sfx", true);
    app->m_eventsManager->ProfileReset.Fire();
    EXPECT_FLOAT_EQ(audio->GetCategoryVolume("music"), 1.0f);
    EXPECT_FLOAT_EQ(audio->GetCategoryVolume("sfx"), 1.0f);
    EXPECT_FALSE(audio->IsCategoryMuted("music"));
    EXPECT_FALSE(audio->IsCategoryMuted("sfx"));
    const char* names[] = {"volume_music", "mute_music", "volume_sfx", "mute_sfx"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(QirAudio::kProfileKeys[i].name, names[i]);
    UnloadUi();

    // A retried start subscribes once; shutting down lets go of the hub, so
    // a deleted layer is never called.
    QirEventsManager* hub = app->m_eventsManager;
    // SetUp has already initialised the layer, so these counts include its handlers. A repeated
    // Initialise must leave them unchanged, and Shutdown must take exactly one from each.
    const size_t resetHandlers = hub->ProfileReset.GetCount();
    const size_t declareHandlers = hub->ProfileDeclareKeys.GetCount();
    EXPECT_TRUE(audio->Initialise(0, kQirAudioInitParams));
    EXPECT_EQ(hub->ProfileReset.GetCount(), resetHandlers);
    EXPECT_EQ(hub->ProfileDeclareKeys.GetCount(), declareHandlers);
    audio->Shutdown();
    EXPECT_EQ(hub->ProfileReset.GetCount(), resetHandlers - 1);
    EXPECT_EQ(hub->ProfileDeclareKeys.GetCount(), declareHandlers - 1);
    EXPECT_FALSE(audio->IsInitialised());
    EXPECT_EQ(audio->GetEngine(), nullptr);
    // After Shutdown the object can still be called: it has no engine, plays nothing and gives -1
    // for a volume.
    EXPECT_EQ(audio->PlayEvent("Game/ui/beep"), nullptr);
    EXPECT_EQ(audio->GetCategoryVolume("music"), -1.0f);

    // A later start builds the engine again.
    ASSERT_TRUE(audio->Initialise(0, kQirAudioInitParams));
    ASSERT_NE(audio->GetEngine(), nullptr);
    LoadUi();
    EXPECT_NE(audio->PlayEvent("Game/ui/beep"), nullptr);
    UnloadUi();
    // The hub outlives the layer here, so firing the reset would call into a deleted object if its
    // handler were still subscribed.
    delete audio;
    audio = nullptr;
    app->m_eventsManager->ProfileReset.Fire();
    audio = new QirAudio();
}

TEST_F(AudioTest, ProfileStoreKeysAndValuesReachTheCategories) {
    LoadUi();
    QirProfileStore* store =
        new QirProfileStore(new QirLinuxRemoteNamedValueStorage((docs + "/prefs.json").c_str(), nullptr));
    // The store has to be on the application before the event fires, since the layer declares its
    // keys there. Declaring also gives the defaults, volume 1 and not muted.
    app->m_profileStore = store;
    app->m_eventsManager->ProfileDeclareKeys.Fire();
    for (const QirAudio::ProfileKey& key : QirAudio::kProfileKeys)
        EXPECT_TRUE(store->HasKey(key.name)) << key.name;
    EXPECT_FLOAT_EQ(store->GetDefaultFloat("volume_sfx"), 1.0f);
    EXPECT_FALSE(store->GetDefaultBool("mute_music"));

    store->SetFloat("volume_music", 0.4f);
    store->SetFloat("volume_sfx", 0.7f);
    store->SetBool("mute_sfx", true);
    // Firing ProfileLoaded carries the stored values to the categories. mute_music was never set,
    // so music takes the declared default and stays unmuted.
    app->m_eventsManager->ProfileLoaded.Fire();
    EXPECT_FLOAT_EQ(audio->GetCategoryVolume("music"), 0.4f);
    EXPECT_FLOAT_EQ(audio->GetCategoryVolume("sfx"), 0.7f);
    EXPECT_TRUE(audio->IsCategoryMuted("sfx"));
    EXPECT_FALSE(audio->IsCategoryMuted("music"));
    app->m_eventsManager->ProfileReset.Fire();
    EXPECT_FLOAT_EQ(audio->GetCategoryVolume("music"), 1.0f);
    EXPECT_FALSE(audio->IsCategoryMuted("sfx"));

    // The application lets go of the store before it is deleted, so later events cannot reach a
    // dangling pointer.
    app->m_profileStore = nullptr;
    delete store;
    UnloadUi();
}

TEST_F(AudioTest, UpdateAdvancesTimeAndADeviceOrSilentSinkRuns) {
    ASSERT_NE(audio->GetDevice(), nullptr);
    EXPECT_TRUE(audio->GetDevice()->IsOpen());
    audio->Update(0.25f);
    audio->Update(0.5f);
    EXPECT_FLOAT_EQ(audio->GetTiming()->m_elapsed, 0.75f);

    // The callback body mixes the engine into the device buffer.
    LoadUi();
    audio->PlayEvent("Game/ui/beep");
    // Room for 512 stereo frames, 1024 samples in all. The callback takes its length in bytes,
    // hence size times 2, or 2048. The buffer starts at zero, so any loud sample must come from
    // the mix.
    std::vector<int16_t> out(512 * 2, 0);
    QirLinuxAudioDevice::Callback(audio->GetEngine(), reinterpret_cast<uint8_t*>(out.data()),
                                  int(out.size() * 2));
    int loud = 0;
    for (int16_t v : out) loud += std::abs(v) > 1000 ? 1 : 0;
    EXPECT_GT(loud, 100);
    UnloadUi();
}

TEST_F(AudioTest, SoundIdsAndCheckTexts) {
    // The rows sit at the edges of the id range: 19 is the last under new, 20 the first under
    // results_screen_updates and 29 the last id. Ids outside the range, 30 and -1, give an empty
    // path.
    struct {
        int id;
        const char* path;
    } rows[] = {
        {0, "ZOV2Audio/master/new/intro_animation"},
        {5, "ZOV2Audio/master/new/gaint_target_charge_up"},
        {19, "ZOV2Audio/master/new/boost_panel_error"},
        {20, "ZOV2Audio/master/results_screen_updates/coin_travel_sparkle"},
        {25, "ZOV2Audio/master/results_screen_updates/coin_close_feature_unlock_screen_pop_up"},
        {29, "ZOV2Audio/master/results_screen_updates/goal_new_icon_alert"},
        {30, ""},
        {-1, ""},
    };
    for (auto& r : rows) EXPECT_STREQ(QirAudio::GetSoundEventPath(r.id).c_str(), r.path) << r.id;

    // Code 0 passes and any other code here fails, leaving its text behind. A code without a text
    // of its own reads as Unknown error, and a null context prints as empty brackets.
    EXPECT_TRUE(QIR_FMOD_ERRCHECK(0, "x"));
    EXPECT_FALSE(QIR_FMOD_ERRCHECK(23, "a.fev"));
    EXPECT_STREQ(QirAudioLastCheckText(), "QIR_FMOD_ERRCHECK: File not found. (a.fev)");
    EXPECT_FALSE(QIR_FMOD_ERRCHECK(96, nullptr));
    EXPECT_STREQ(QirAudioLastCheckText(), "QIR_FMOD_ERRCHECK: Unknown error. ()");
}

TEST_F(AudioTest, ScriptFunctionsActOnTheAudioLayer) {
    // The binding is started before the functions are registered, and is shut down only after the
    // interpreter below has been destroyed at the end of its block.
    NuvLuaBindingInitialise(0);
    QirAudio::RegisterLuaFunctions();
    const char* names[] = {"FMODGetCategoryVolume",  "FMODSetCategoryVolumeRelToProfile",
                           "FMODPlaySoundEvent",     "FMODStopSoundEvent",
                           "FMODStopAllSounds",      "FMODSetSoundEventParameterValue",
                           "FMODPauseAudioCategory", "FMODResumeAudioCategory"};
    for (const char* name : names) ASSERT_NE(NuvLuaTypeDatabase::FindFunction(name), nullptr) << name;
    EXPECT_EQ(NuvLuaTypeDatabase::FindFunction("FMODSetSoundEventParameterValue")->GetArgumentCount(), 3);
    EXPECT_EQ(NuvLuaTypeDatabase::FindFunction("FMODStopAllSounds")->GetArgumentCount(), 0);

    LoadUi();
    {
        NuvLuaInterpreter lua(0);
        // The handle goes into the global h, so later scripts and the C++ side can use the same
        // event. An event that cannot play comes back as nil.
        ASSERT_TRUE(
            lua.RunString("h = FMODPlaySoundEvent('Game/ui/beep')\n"
                          "assert(type(h) == 'userdata')\n"
                          "assert(FMODPlaySoundEvent('Game/ui/none') == nil)\n"
                          "FMODSetSoundEventParameterValue(h, 'filter', 0.25)\n"
                          "FMODSetCategoryVolumeRelToProfile('sfx', 0.5)\n"
                          "assert(math.abs(FMODGetCategoryVolume('sfx') - 0.5) < 1e-6)\n"
                          "assert(FMODGetCategoryVolume('nosuch') == -1)\n"
                          "FMODPauseAudioCategory('sfx')\n"));
        QirSoundCategory* sfx = nullptr;
        audio->GetEngine()->GetCategory("sfx", &sfx);
        bool paused = false;
        sfx->GetPaused(&paused);
        EXPECT_TRUE(paused);
        float value = 0.0f;
        lua_State* L = lua.GetState();
        // Pushes h onto the Lua stack, reads it from the top and pops it again to keep the stack
        // balanced. The userdata pointer is itself the event handle.
        lua_getglobal(L, "h");
        QirSoundEvent h = static_cast<QirSoundEvent>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        ASSERT_EQ(audio->GetEngine()->GetEventParameter(h, "filter", &value), QIR_SOUND_OK);
        EXPECT_FLOAT_EQ(value, 0.25f);

        // Stop fades out (the event lives on); stop-all ends it, after which
        // the script's handle is stale and refused quietly.
        ASSERT_TRUE(lua.RunString("FMODResumeAudioCategory('sfx')\nFMODStopSoundEvent(h)\n"));
        sfx->GetPaused(&paused);
        EXPECT_FALSE(paused);
        bool playing = false;
        EXPECT_EQ(audio->GetEngine()->GetEventState(h, &playing), QIR_SOUND_OK);
        // The script must run to its end although h is stale and the last call passes nil, so
        // neither may raise a Lua error.
        ASSERT_TRUE(
            lua.RunString("FMODStopAllSounds()\n"
                          "FMODStopSoundEvent(h)\n"
                          "FMODSetSoundEventParameterValue(h, 'filter', 1)\n"
                          "FMODStopSoundEvent(nil)\n"));
        EXPECT_EQ(audio->GetEngine()->GetEventState(h, &playing), QIR_SOUND_ERR_INVALID_HANDLE);
    }
    UnloadUi();
    NuvLuaBindingShutdown();
}

}  // namespace
