/*
 * Connects the game, its scripts and the player's profile to a sound engine whose files are read
 * through the engine file system. Initialise subscribes to the profile events and then builds the
 * engine, the output device and the helper objects; Shutdown takes them down in the reverse order.
 * Profile events end in the category volume and mute calls, where two further rules can override
 * the request: a hold on the category, and music giving way to another application's audio. Script
 * functions look up the current QirAudio at each call, so they can be registered before one
 * exists. Engine results pass through QIR_FMOD_ERRCHECK, which keeps the text of the last failure.
 */
#include "QirAudio.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "NuvFileSystem.h"
#include "NuvFilePath.h"
#include "NuvLog.h"
#include "NuvPlatformServices.h"
#include "NuvLuaTypeDatabase.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirLinuxAudioDevice.h"
#include "QirProfileStore.h"

// Initialise gives the first value to the engine's Create as its memory budget and the second to
// Init as the number of event channels.
const QirAudioInitParams kQirAudioInitParams = {7864320, 16, 16, 10, 10, false};

// The handlers pick rows by index: 0 and 2 are the volumes, 1 and 3 the mutes. Reordering the
// table would apply one setting as another. A bool row keeps its default as a float, where
// anything but 0 means true.
const QirAudio::ProfileKey QirAudio::kProfileKeys[4] = {
    {"volume_music", true, 1.0f, 4},
    {"mute_music", false, 0.0f, 4},
    {"volume_sfx", true, 1.0f, 4},
    {"mute_sfx", false, 0.0f, 4},
};

namespace {

// Not owning: the constructor sets it and the destructor clears it.
QirAudio* g_audio = nullptr;
// Only a failed check writes here. A later success leaves the old text in place, so the text alone
// does not tell whether the latest call failed.
char g_lastCheckText[512] = "";

struct SoundIdRow {
    int id;
    const char* folder;
    const char* name;
};

// The folders end in a slash because GetSoundEventPath joins folder and name with nothing between
// them.
const char* const kFolderNew = "ZOV2Audio/master/new/";
const char* const kFolderResults = "ZOV2Audio/master/results_screen_updates/";

// GetSoundEventPath indexes by position and does not read the id column, so row n must describe
// sound n. A new row also needs kSoundIdCount raised.
const SoundIdRow kSoundIds[QirAudio::kSoundIdCount] = {
    {0, kFolderNew, "intro_animation"},
    {1, kFolderNew, "boost_screen_transition"},
    {2, kFolderNew, "boost_select"},
    {3, kFolderNew, "boost_deselect"},
    {4, kFolderNew, "goal_complete_outro"},
    {5, kFolderNew, "gaint_target_charge_up"},
    {6, kFolderNew, "gaint_beam_fire"},
    {7, kFolderNew, "player_beam_dash"},
    {8, kFolderNew, "beam_dash_positive"},
    {9, kFolderNew, "flying_start_power_on"},
    {10, kFolderNew, "flying_active"},
    {11, kFolderNew, "score_count_up"},
    {12, kFolderNew, "countdown_timer"},
    {13, kFolderNew, "rank_up_popup"},
    {14, kFolderNew, "feature_unlock"},
    {15, kFolderNew, "pop_up_open"},
    {16, kFolderNew, "pop_up_close"},
    {17, kFolderNew, "headstart"},
    {18, kFolderNew, "rainbow_saviour"},
    {19, kFolderNew, "boost_panel_error"},
    {20, kFolderResults, "coin_travel_sparkle"},
    {21, kFolderResults, "rank_achievement_pop_up"},
    {22, kFolderResults, "rank_achievement_coin_intro"},
    {23, kFolderResults, "rank_star_travel"},
    {24, kFolderResults, "rank_star_land"},
    {25, kFolderResults, "coin_close_feature_unlock_screen_pop_up"},
    {26, kFolderResults, "goal_complete_banner_transition_intro_flash"},
    {27, kFolderResults, "goal_transition_outro"},
    {28, kFolderResults, "goal_complete_banner_transition_outro"},
    {29, kFolderResults, "goal_new_icon_alert"},
};

// Null when there is no application, as can happen while starting or closing down; callers have to
// check.
QirEventsManager* Hub() {
    QirApplication* app = QirApplication::Get();
    return app ? app->m_eventsManager : nullptr;
}

QirProfileStore* Store() {
    QirApplication* app = QirApplication::Get();
    return app ? app->m_profileStore : nullptr;
}

// File access of the sound engine, over the engine file system.
int FileOpen(const char* name, unsigned int* fileSize, void** handle) {
    // A missing name, a failed search and a failed open all give the same "not found" code and
    // leave both outputs untouched.
    NuvFilePath path(name ? name : "");
    NuvFilePath resolved;
    if (name && NuvFileSystem::FindFile(path, &resolved)) {
        if (NuvFileHandle* file = NuvFileSystem::Open(resolved, "rb")) {
            // A size that is zero or negative is reported as 0.
            int64_t size = NuvFileSystem::GetSize(file);
            *fileSize = size > 0 ? unsigned(size) : 0u;
            *handle = file;
            return 0;
        }
    }
    return QIR_SOUND_ERR_FILE_NOTFOUND;
}

int FileClose(void* handle) {
    NuvFileSystem::Close(static_cast<NuvFileHandle*>(handle));
    return 0;
}

int FileRead(void* handle, void* buffer, unsigned int length, unsigned int* bytesRead) {
    // An element size of 1 makes the result a count of bytes.
    size_t got = NuvFileSystem::Read(buffer, 1, length, static_cast<NuvFileHandle*>(handle));
    *bytesRead = unsigned(got);
    // A short read counts as the end of the file, but the bytes that did arrive are still
    // reported: asking for 2048 with 500 left gives 500 and the EOF code.
    return got < length ? QIR_SOUND_ERR_FILE_EOF : 0;
}

// The position is counted from the start of the file, not from the current place.
int FileSeek(void* handle, unsigned int position) {
    return NuvFileSystem::Seek(static_cast<NuvFileHandle*>(handle), int64_t(position), NUVFILE_SEEK_SET) != 0
               ? QIR_SOUND_ERR_FILE_COULDNOTSEEK
               : 0;
}

// Script functions --------------------------------------------------------

float ScriptGetCategoryVolume(const char* category) {
    // Scripts get -1 both when no audio layer exists and when the category cannot be found.
    QirAudio* audio = QirAudio::Get();
    return audio ? audio->GetCategoryVolume(category) : -1.0f;
}

void ScriptSetCategoryVolumeRelToProfile(const char* category, float value) {
    // The profile's "volume_<category>" is read but does not enter the
    // result: the category takes the script's value as given.
    if (QirProfileStore* store = Store()) {
        NuvString key("volume_");
        key += category ? category : "";
        if (store->HasKey(key)) (void)store->GetFloat(key);
    }
    if (QirAudio* audio = QirAudio::Get()) audio->SetCategoryVolume(category, value);
}

// The script receives the event handle as a plain pointer and hands the same pointer back to the
// stop and parameter functions, which cast it to QirSoundEvent.
void* ScriptPlaySoundEvent(const char* path) {
    QirAudio* audio = QirAudio::Get();
    return audio ? static_cast<void*>(audio->PlayEvent(path)) : nullptr;
}

void ScriptStopSoundEvent(void* event) {
    QirAudio* audio = QirAudio::Get();
    if (audio && event) audio->StopEvent(static_cast<QirSoundEvent>(event));
}

void ScriptStopAllSounds() {
    if (QirAudio* audio = QirAudio::Get()) audio->StopAllEvents();
}

void ScriptSetSoundEventParameterValue(void* event, const char* name, float value) {
    // A null event, as a failed play returns, is turned away inside SetEventParameter.
    if (QirAudio* audio = QirAudio::Get())
        audio->SetEventParameter(static_cast<QirSoundEvent>(event), name, value);
}

void ScriptPauseAudioCategory(const char* category) {
    if (QirAudio* audio = QirAudio::Get()) audio->SetCategoryPaused(category, true);
}

void ScriptResumeAudioCategory(const char* category) {
    if (QirAudio* audio = QirAudio::Get()) audio->SetCategoryPaused(category, false);
}

}  // namespace

// Callers use the answer to decide whether to go on. Text longer than 511 characters is cut, and a
// null context prints as empty brackets.
bool QIR_FMOD_ERRCHECK(int result, const char* context) {
    if (result == 0) return true;
    std::snprintf(g_lastCheckText, sizeof(g_lastCheckText), "QIR_FMOD_ERRCHECK: %s (%s)",
                  QirSoundErrorString(result), context ? context : "");
    return false;
}

const char* QirAudioLastCheckText() {
    return g_lastCheckText;
}

QirAudioMusicSystem::~QirAudioMusicSystem() {
    // The callback objects are owned here; none is registered in this game.
    m_callbacks.clear();
}

// ---------------------------------------------------------------------------

QirAudio::QirAudio() {
    // The newest object takes over as the one Get returns, even while an older one is alive.
    g_audio = this;
}

QirAudio::~QirAudio() {
    // A layer that was not shut down still lets go of its engine and device.
    if (m_eventSystem || m_subscribedHub) Shutdown();
    // An older object destroyed after a newer one was made must not clear the newer one's pointer.
    if (g_audio == this) g_audio = nullptr;
}

QirAudio* QirAudio::Get() {
    return g_audio;
}

bool QirAudio::IsOtherAudioPlaying() {
    return !NuvIsOtherAudioIdle();
}

// One non-finite component discards the whole position: (NaN, 2, 3) does not keep its 2 and 3.
QirSoundVector QirAudio::SanitisePosition(const QirSoundVector& position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return QirSoundVector();
    return position;
}

void QirAudio::Subscribe() {
    // Once however often Initialise runs, so that a retried start does not
    // apply the profile twice per event.
    QirEventsManager* hub = Hub();
    if (!hub || m_subscribedHub == hub) return;
    hub->ProfileReset.AddMethod(this, &QirAudio::OnProfileReset);
    hub->ProfileLoaded.AddMethod(this, &QirAudio::OnProfileLoaded);
    hub->ProfileDeclareKeys.AddMethod(this, &QirAudio::OnProfileDeclareKeys);
    m_subscribedHub = hub;
}

void QirAudio::Unsubscribe() {
    // The handlers are removed only if the application still returns the hub they were added to.
    // The remembered pointer is only compared, never followed, since that hub may already be gone.
    QirEventsManager* hub = Hub();
    if (hub && hub == m_subscribedHub) {
        hub->ProfileReset.RemoveMethod(this, &QirAudio::OnProfileReset);
        hub->ProfileLoaded.RemoveMethod(this, &QirAudio::OnProfileLoaded);
        hub->ProfileDeclareKeys.RemoveMethod(this, &QirAudio::OnProfileDeclareKeys);
    }
    m_subscribedHub = nullptr;
}

// Can be called again after a failure or on a running layer, because each part is built only when
// it is missing. Subscribing comes first, so the profile keys can still be declared when the
// engine fails to start; the volume and mute calls then return 0 without an engine.
bool QirAudio::Initialise(int /*heap*/, const QirAudioInitParams& params) {
    Subscribe();
    if (!m_created) {
        QirLinuxSoundEngine* engine = new QirLinuxSoundEngine();
        if (!QIR_FMOD_ERRCHECK(engine->Create(size_t(params.memoryPoolSize > 0 ? params.memoryPoolSize : 0)),
                               "")) {
            delete engine;
            return false;
        }
        // Stored only after Create has succeeded, so a failed attempt leaves the pointer null and
        // the next call starts afresh.
        m_eventSystem = engine;
        m_memoryPool = size_t(params.memoryPoolSize);
        m_created = true;
    }
    if (!m_eventSystem) return false;
    // An engine that was created but did not initialise is kept, and the next Initialise repeats
    // only this step.
    if (!m_eventSystem->IsInitialised() && !QIR_FMOD_ERRCHECK(m_eventSystem->Init(params.eventChannels), ""))
        return false;

    QirSoundFileCallbacks files;
    files.open = &FileOpen;
    files.close = &FileClose;
    files.read = &FileRead;
    files.seek = &FileSeek;
    m_eventSystem->SetFileSystem(files, 2048);

    // The device is opened on the engine, so it comes after the engine's Init has succeeded.
    if (!m_device) {
        m_device = new QirLinuxAudioDevice();
        m_device->Open(m_eventSystem);
    }
    if (!m_timing) m_timing = new QirAudioTiming(this);
    if (!m_musicSystem) m_musicSystem = new QirAudioMusicSystem(this);
    if (!m_component) m_component = new QirAudioComponent(this);
    m_initialised = true;
    return true;
}

// Also works after a partial Initialise, since deleting a null pointer does nothing. The music
// player is only forgotten here, not deleted.
void QirAudio::Shutdown() {
    m_musicPlayer = nullptr;
    delete m_component;
    m_component = nullptr;
    delete m_musicSystem;
    m_musicSystem = nullptr;
    delete m_timing;
    m_timing = nullptr;
    // The device stops calling the mixer before the engine goes.
    delete m_device;
    m_device = nullptr;
    delete m_eventSystem;
    m_eventSystem = nullptr;
    m_memoryPool = 0;
    // Holds end with the engine they were applied to; after a new Initialise no category is held.
    m_heldMutes.clear();
    // A later Initialise builds everything again.
    m_created = false;
    Unsubscribe();
    m_initialised = false;
}

void QirAudio::Update(float dt) {
    // The timing object exists only between Initialise and Shutdown, and its time advances even if
    // the engine's update fails.
    if (m_timing) m_timing->m_elapsed += dt;
    if (m_eventSystem) QIR_FMOD_ERRCHECK(m_eventSystem->Update(), "");
}

// Returns 1 only when the category was found and took the value. No engine, an unknown category
// and a refused value all give 0; the other category calls that return int follow the same
// pattern.
int QirAudio::SetCategoryVolume(const char* category, float volume) {
    QirSoundCategory* c = nullptr;
    if (!m_eventSystem || !QIR_FMOD_ERRCHECK(m_eventSystem->GetCategory(category, &c), category)) return 0;
    return QIR_FMOD_ERRCHECK(c->SetVolume(volume), category) ? 1 : 0;
}

float QirAudio::GetCategoryVolume(const char* category) {
    QirSoundCategory* c = nullptr;
    float volume = -1.0f;
    if (!m_eventSystem || !QIR_FMOD_ERRCHECK(m_eventSystem->GetCategory(category, &c), category))
        return -1.0f;
    c->GetVolume(&volume);
    return volume;
}

// While a category is held, the request is only noted and the engine is told to mute again.
// Example: music is held while audible, then a mute is asked for; the note changes from false to
// true, and releasing the hold leaves music muted.
int QirAudio::SetCategoryMute(const char* category, bool mute) {
    Tell(mute ? "mute" : "unmute", category);
    const auto held = m_heldMutes.find(category ? category : "");
    if (held == m_heldMutes.end()) return ApplyCategoryMute(category, mute);
    held->second = mute;
    return ApplyCategoryMute(category, true);
}

// The map entry is the hold itself, and its value is the mute to put back. Releasing a category
// that is not held changes nothing.
void QirAudio::HoldCategoryMute(const char* category, bool hold) {
    const std::string name = category ? category : "";
    const auto held = m_heldMutes.find(name);
    if (hold) {
        Tell("mute", category);
        // The state before the first hold becomes the one to restore. A second hold must not read
        // it again: the category is muted by then, and the release would leave it silent.
        if (held == m_heldMutes.end()) m_heldMutes[name] = IsCategoryMuted(category);
        ApplyCategoryMute(category, true);
    } else if (held != m_heldMutes.end()) {
        // Copied first, because erasing the entry invalidates the iterator. The entry must be gone
        // before the category is used normally again.
        const bool asked = held->second;
        m_heldMutes.erase(held);
        ApplyCategoryMute(category, asked);
    }
}

// The one place that sends a mute to the engine; SetCategoryMute and HoldCategoryMute both end
// here. The result tells whether the engine took the value, not whether it was the one asked for:
// unmuting music while another application plays mutes it and still returns 1. The other
// application's state is read only at this moment, so a later change has no effect until the next
// mute call.
int QirAudio::ApplyCategoryMute(const char* category, bool mute) {
    bool value = mute;
    const char* name = category ? category : "";
    if (std::strcmp(name, "music") == 0) {
        // The game's music never plays over another application's audio.
        value = mute || IsOtherAudioPlaying();
    } else if (std::strcmp(name, "master") == 0 && !IsCategoryMuted("music")) {
        // Opening the master category would let audible music play over the other application, so
        // music is muted first. This goes through SetCategoryMute, which tells the listener and
        // respects a hold. The nested call is for "music" and takes the branch above, so it goes
        // no deeper.
        if (!mute && IsOtherAudioPlaying()) SetCategoryMute("music", true);
    }
    QirSoundCategory* c = nullptr;
    if (!m_eventSystem || !QIR_FMOD_ERRCHECK(m_eventSystem->GetCategory(category, &c), category)) return 0;
    return QIR_FMOD_ERRCHECK(c->SetMute(value), category) ? 1 : 0;
}

// Without an engine or a matching category the answer is false, which callers cannot tell from a
// category that is not muted.
bool QirAudio::IsCategoryMuted(const char* category) {
    QirSoundCategory* c = nullptr;
    bool mute = false;
    if (!m_eventSystem || !QIR_FMOD_ERRCHECK(m_eventSystem->GetCategory(category, &c), category))
        return false;
    c->GetMute(&mute);
    return mute;
}

int QirAudio::SetCategoryPaused(const char* category, bool paused) {
    // The listener hears the request before any check, so it is told even when the engine is
    // absent or refuses.
    Tell(paused ? "pause" : "unpause", category);
    QirSoundCategory* c = nullptr;
    if (!m_eventSystem || !QIR_FMOD_ERRCHECK(m_eventSystem->GetCategory(category, &c), category)) return 0;
    return QIR_FMOD_ERRCHECK(c->SetPaused(paused), category) ? 1 : 0;
}

int QirAudio::StopCategoryEvents(const char* category) {
    Tell("stop", category);
    QirSoundCategory* c = nullptr;
    if (!m_eventSystem || !QIR_FMOD_ERRCHECK(m_eventSystem->GetCategory(category, &c), category)) return 0;
    return QIR_FMOD_ERRCHECK(c->StopAllEvents(), category) ? 1 : 0;
}

int QirAudio::StopAllEvents() {
    // The listener hears this as ("stop", "master").
    return StopCategoryEvents("master");
}

// The handle is returned only after the start succeeded, so a non-null result is an event that was
// started. A null path is still told to the listener, as an empty name.
QirSoundEvent QirAudio::PlayEvent(const char* path) {
    Tell("play", path);
    QirSoundEvent event = nullptr;
    if (!m_eventSystem || !path) return nullptr;
    if (!QIR_FMOD_ERRCHECK(m_eventSystem->GetEvent(path, QIR_SOUND_EVENT_DONTLOAD, &event), path))
        return nullptr;
    if (!QIR_FMOD_ERRCHECK(m_eventSystem->StartEvent(event), path)) return nullptr;
    return event;
}

QirSoundEvent QirAudio::PlayEventAt(const char* path, const QirSoundVector& position) {
    QirSoundEvent event = nullptr;
    if (!m_eventSystem || !path) return nullptr;
    if (!QIR_FMOD_ERRCHECK(m_eventSystem->GetEvent(path, QIR_SOUND_EVENT_DONTLOAD, &event), path))
        return nullptr;
    // The position is set before the start so that the event does not begin somewhere else. A
    // refused position is noted in the check text but does not stop the event from playing.
    QIR_FMOD_ERRCHECK(m_eventSystem->SetEventPosition(event, SanitisePosition(position)), path);
    if (!QIR_FMOD_ERRCHECK(m_eventSystem->StartEvent(event), path)) return nullptr;
    return event;
}

int QirAudio::SetEventPosition(QirSoundEvent event, const QirSoundVector& position) {
    if (!m_eventSystem || !event) return 0;
    // Cleaned here as in PlayEventAt, so that NaN or infinity does not reach the engine.
    return QIR_FMOD_ERRCHECK(m_eventSystem->SetEventPosition(event, SanitisePosition(position)), "") ? 1 : 0;
}

int QirAudio::SetEventParameter(QirSoundEvent event, const char* name, float value) {
    if (!m_eventSystem || !event) return 0;
    return QIR_FMOD_ERRCHECK(m_eventSystem->SetEventParameter(event, name, value), name) ? 1 : 0;
}

int QirAudio::StopEvent(QirSoundEvent event) {
    if (!m_eventSystem || !event) return 0;
    return QIR_FMOD_ERRCHECK(m_eventSystem->StopEvent(event, false), "") ? 1 : 0;
}

NuvString QirAudio::GetSoundEventPath(int id) {
    // Callers pass 0 to 29; anything else has no path.
    if (id < 0 || id >= kSoundIdCount) return NuvString("");
    // Id 20, for example, gives "ZOV2Audio/master/results_screen_updates/coin_travel_sparkle".
    NuvString path(kSoundIds[id].folder);
    path += kSoundIds[id].name;
    return path;
}

void QirAudio::OnProfileReset() {
    // The declared defaults (the table's, when no store holds the keys).
    QirProfileStore* store = Store();
    // A key counts as declared only once the store holds it. Before that the table's own values
    // apply: volume 1 and not muted.
    auto defaultFloat = [store](int i) {
        return store && store->HasKey(kProfileKeys[i].name) ? store->GetDefaultFloat(kProfileKeys[i].name)
                                                            : kProfileKeys[i].defaultValue;
    };
    auto defaultBool = [store](int i) {
        return store && store->HasKey(kProfileKeys[i].name) ? store->GetDefaultBool(kProfileKeys[i].name)
                                                            : kProfileKeys[i].defaultValue != 0.0f;
    };
    SetCategoryVolume("music", defaultFloat(0));
    SetCategoryVolume("sfx", defaultFloat(2));
    // Going through SetCategoryMute keeps the other rules in force: a held category stays muted
    // with the default noted for its release, and music stays muted while another application
    // plays.
    SetCategoryMute("music", defaultBool(1));
    SetCategoryMute("sfx", defaultBool(3));
}

void QirAudio::OnProfileLoaded() {
    ApplyVolumeSettings();
}

// Runs after a profile load and can also be called directly to put the player's settings back.
// Without a store the categories keep what they have.
void QirAudio::ApplyVolumeSettings() {
    QirProfileStore* store = Store();
    if (!store) return;
    SetCategoryVolume("music", store->GetFloat(kProfileKeys[0].name));
    SetCategoryVolume("sfx", store->GetFloat(kProfileKeys[2].name));
    // A saved "not muted" is a request like any other: a hold or another application's audio can
    // still keep music silent.
    SetCategoryMute("music", store->GetBool(kProfileKeys[1].name));
    SetCategoryMute("sfx", store->GetBool(kProfileKeys[3].name));
}

// Declares the rows in table order, so that the later reads by name find a registered key with its
// default.
void QirAudio::OnProfileDeclareKeys() {
    QirProfileStore* store = Store();
    if (!store) return;
    for (const ProfileKey& key : kProfileKeys) {
        if (key.isFloat)
            store->RegisterFloat(key.name, key.defaultValue, key.policy);
        else
            store->RegisterBool(key.name, key.defaultValue != 0.0f, key.policy);
    }
}

// The first argument of each registration is the name scripts call, so renaming one breaks those
// scripts. The type texts repeat the C++ signature of the function behind the invoker and have to
// change together with it.
void QirAudio::RegisterLuaFunctions() {
    NuvLuaTypeDatabase::RegisterFunction("FMODGetCategoryVolume", "float", "const char*",
                                         NuvLuaMakeInvoker(&ScriptGetCategoryVolume), "");
    NuvLuaTypeDatabase::RegisterFunction("FMODSetCategoryVolumeRelToProfile", "void",
                                         NuvLuaJoinTypeNames2("const char*", "float").c_str(),
                                         NuvLuaMakeInvoker(&ScriptSetCategoryVolumeRelToProfile), "");
    NuvLuaTypeDatabase::RegisterFunction("FMODPlaySoundEvent", "void*", "const char*",
                                         NuvLuaMakeInvoker(&ScriptPlaySoundEvent), "");
    NuvLuaTypeDatabase::RegisterFunction("FMODStopSoundEvent", "void", "void*",
                                         NuvLuaMakeInvoker(&ScriptStopSoundEvent), "");
    NuvLuaTypeDatabase::RegisterFunction("FMODStopAllSounds", "void", "void",
                                         NuvLuaMakeInvoker(&ScriptStopAllSounds), "");
    NuvLuaTypeDatabase::RegisterFunction("FMODSetSoundEventParameterValue", "void",
                                         NuvLuaJoinTypeNames3("void*", "const char*", "float").c_str(),
                                         NuvLuaMakeInvoker(&ScriptSetSoundEventParameterValue), "");
    NuvLuaTypeDatabase::RegisterFunction("FMODPauseAudioCategory", "void", "const char*",
                                         NuvLuaMakeInvoker(&ScriptPauseAudioCategory), "");
    NuvLuaTypeDatabase::RegisterFunction("FMODResumeAudioCategory", "void", "const char*",
                                         NuvLuaMakeInvoker(&ScriptResumeAudioCategory), "");
}
