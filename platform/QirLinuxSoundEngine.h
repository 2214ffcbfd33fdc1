#pragma once
// The game's event-based sound engine.
//
// Sound is authored as events in project files (".fev", an XML document of
// categories, nested groups and events) that play samples held in sound banks
// (".fsb", see QirLinuxSoundBank.h). The engine:
//   - reads every file through caller-supplied file callbacks;
//   - keeps sample data within a fixed byte budget (a load that would exceed it
//     fails with QIR_SOUND_ERR_MEMORY and leaves nothing half-loaded);
//   - plays at most the initialised number of voices at once;
//   - mixes in Mix()/MixS16(), which the audio device calls from its own
//     thread; every other call belongs to the main thread.
//
// Project file:
//   <soundproject name="Game">
//     <category name="sfx" volume="1"> <category name="game"/> </category>
//     <group name="ui">
//       <event name="click" bank="ui" sample="click" category="sfx.game"
//              volume="1" pitch="1" loop="0" mindistance="1" maxdistance="0"
//              fadeout="0">
//         <parameter name="filter" effect="lowpass" min="0" max="1" default="1">
//           <point x="0" y="200"/> <point x="1" y="22050"/>
//         </parameter>
//       </event>
//       <group name="sub"> ... </group>
//     </group>
//   </soundproject>
// The bank is a file name without extension under the media path; category
// paths are written with '.' in the file (attribute values take no '/').
// Parameter effects: "volume" (0..1), "pitch" (ratio), "lowpass" (cut-off in
// Hz; at or above 22050 no filtering); the points map the parameter's value
// to the effect amount (linear between points). A maxdistance above
// mindistance makes the event positioned: full volume up to mindistance from
// the listener at the origin, falling linearly to silence at maxdistance.
//
// Event paths are "<project>/<group>/<sub-group>/.../<event>". Category names
// are "master" (the root of all categories) and slash paths below it ("sfx",
// "sfx/game"; "master/sfx" names the same category).
//
// Event handles are small encoded values (slot and generation), never
// pointers: a handle whose voice has ended is refused with
// QIR_SOUND_ERR_INVALID_HANDLE, also after the slot was reused.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "QirSoundLimiter.h"

// Result codes. 0 is success; QirSoundErrorString gives each code's text.
enum QirSoundResult : int {
    QIR_SOUND_OK = 0,
    QIR_SOUND_ERR_INVALID_PARAM = 1,
    QIR_SOUND_ERR_UNINITIALIZED = 2,
    QIR_SOUND_ERR_INITIALIZED = 3,
    QIR_SOUND_ERR_MEMORY = 4,
    QIR_SOUND_ERR_EVENT_NOT_FOUND = 5,
    QIR_SOUND_ERR_EVENT_NOT_LOADED = 6,
    QIR_SOUND_ERR_NO_VOICE = 7,
    QIR_SOUND_ERR_CATEGORY_NOT_FOUND = 8,
    QIR_SOUND_ERR_GROUP_NOT_FOUND = 9,
    QIR_SOUND_ERR_PARAMETER_NOT_FOUND = 10,
    QIR_SOUND_ERR_BAD_PROJECT = 11,
    QIR_SOUND_ERR_BAD_BANK = 12,
    QIR_SOUND_ERR_BANK_NOT_FOUND = 13,
    QIR_SOUND_ERR_INVALID_HANDLE = 14,
    QIR_SOUND_ERR_ALREADY_LOADED = 15,
    QIR_SOUND_ERR_SAMPLE_NOT_FOUND = 16,
    QIR_SOUND_ERR_FILE_BAD = 19,
    QIR_SOUND_ERR_FILE_COULDNOTSEEK = 20,
    QIR_SOUND_ERR_FILE_READ = 21,
    QIR_SOUND_ERR_FILE_EOF = 22,
    QIR_SOUND_ERR_FILE_NOTFOUND = 23,
};

// Text of a result code: codes 0 to 95 have a text, anything else answers
// "Unknown error.".
const char* QirSoundErrorString(int result);

// File access of the engine. Each callback answers a result code.
struct QirSoundFileCallbacks {
    // Opens name for reading; reports its size and a handle.
    int (*open)(const char* name, unsigned int* fileSize, void** handle) = nullptr;
    int (*close)(void* handle) = nullptr;
    // Reads up to length bytes; reports the count. QIR_SOUND_ERR_FILE_EOF when
    // fewer came.
    int (*read)(void* handle, void* buffer, unsigned int length, unsigned int* bytesRead) = nullptr;
    // Seeks from the start of the file.
    int (*seek)(void* handle, unsigned int position) = nullptr;
};

struct QirSoundVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// An event instance as callers hold it (an encoded slot and generation).
typedef struct QirSoundEventTag* QirSoundEvent;

class QirLinuxSoundEngine;
class QirSoundBank;
struct QirSoundEventDef;

// The mode of GetEvent that fails instead of loading event data.
constexpr int QIR_SOUND_EVENT_DONTLOAD = 2;

// A named category: volume and mute apply to its events and to every
// category below it; pause and stop act on the events of its whole subtree.
class QirSoundCategory {
public:
    int SetVolume(float volume);
    int GetVolume(float* volume) const;
    int SetMute(bool mute);
    int GetMute(bool* mute) const;
    int SetPaused(bool paused);
    int GetPaused(bool* paused) const;
    // Stops every playing event of this category and its sub-categories.
    int StopAllEvents();
    const std::string& GetName() const { return m_name; }

private:
    friend class QirLinuxSoundEngine;
    QirSoundCategory(QirLinuxSoundEngine* engine, const std::string& name, QirSoundCategory* parent)
        : m_engine(engine), m_name(name), m_parent(parent) {}
    bool IsWithin(const QirSoundCategory* ancestor) const;

    QirLinuxSoundEngine* m_engine;
    std::string m_name;  // full slash path below "master" ("" for master)
    QirSoundCategory* m_parent;
    std::vector<std::unique_ptr<QirSoundCategory>> m_children;
    float m_volume = 1.0f;
    bool m_mute = false;
    bool m_paused = false;
};

// A group of events of a project; its event data (the sample banks its
// events play) loads ahead with LoadEventData.
class QirSoundGroup {
public:
    // Loads the banks of every event of the group and its sub-groups that are
    // not already present (media path + bank + ".fsb"). All or nothing.
    int LoadEventData();
    // Stops the group's events and releases the banks LoadEventData loaded.
    int FreeEventData();
    bool IsLoaded() const { return m_loadCount > 0; }
    const std::string& GetPath() const { return m_path; }

private:
    friend class QirLinuxSoundEngine;
    friend struct QirSoundProjectReader;
    QirLinuxSoundEngine* m_engine = nullptr;
    std::string m_path;
    QirSoundGroup* m_parent = nullptr;
    std::vector<std::unique_ptr<QirSoundGroup>> m_children;
    std::vector<QirSoundEventDef*> m_events;
    int m_loadCount = 0;
    std::vector<std::string> m_heldBanks;  // bank keys this group loaded
};

// A loaded project file.
class QirSoundProject {
public:
    const std::string& GetName() const { return m_name; }

private:
    friend class QirLinuxSoundEngine;
    friend struct QirSoundProjectReader;
    std::string m_name;
    std::vector<std::unique_ptr<QirSoundGroup>> m_groups;
    std::vector<std::unique_ptr<QirSoundEventDef>> m_events;
};

class QirLinuxSoundEngine {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kOutputChannels = 2;
    // Frames held per streaming voice (refilled by Update).
    static constexpr int kStreamFrames = 16384;

    QirLinuxSoundEngine();
    ~QirLinuxSoundEngine();
    QirLinuxSoundEngine(const QirLinuxSoundEngine&) = delete;
    QirLinuxSoundEngine& operator=(const QirLinuxSoundEngine&) = delete;

    // Sets the sample-data budget in bytes. Once only.
    int Create(size_t sampleBudget);
    // Enables playback with at most maxVoices voices at once.
    int Init(int maxVoices);
    bool IsInitialised() const { return m_initialised; }
    void SetFileSystem(const QirSoundFileCallbacks& callbacks, int blockAlign);

    // Folder prefix of project and bank file names ("" or ending in '/').
    int SetMediaPath(const char* path);
    // Loads a project file (media path + fileName); adds its categories.
    int LoadProject(const char* fileName, QirSoundProject** project);
    // Stops the project's events, frees its groups' data and forgets it.
    int ReleaseProject(QirSoundProject* project);
    // The group at "<project>/<group>[/<sub-group>...]".
    int GetGroup(const char* path, QirSoundGroup** group);
    // The category by name ("master", "sfx", "sfx/game", "master/sfx").
    int GetCategory(const char* name, QirSoundCategory** category);

    // Reads a bank file (the name as given, not under the media path).
    // Whole: the sample data counts against the budget and the bank is
    // private until PreloadBank. Streaming: only the entry table is read, the
    // file stays open and the bank is at once available to events under its
    // file name without extension.
    int LoadBank(const char* path, bool streaming, QirSoundBank** bank);
    // Stops events that play from the bank, then frees it. A bank this
    // engine did not hand out (or already released) is refused.
    int ReleaseBank(QirSoundBank* bank);
    // Makes a whole bank available to events under name (".fsb" and any
    // folder are dropped from the name).
    int PreloadBank(const char* name, QirSoundBank* bank);
    int UnloadBank(const char* name);

    // Reserves a voice for the event; only QIR_SOUND_EVENT_DONTLOAD is known:
    // the event's group data must be loaded. The event is not started yet; a
    // reserved event that is not started by the next Update is dropped.
    int GetEvent(const char* path, int mode, QirSoundEvent* event);
    int StartEvent(QirSoundEvent event);
    // Without immediate the event fades out over its fade-out time.
    int StopEvent(QirSoundEvent event, bool immediate);
    int SetEventPosition(QirSoundEvent event, const QirSoundVector& position);
    int GetEventPosition(QirSoundEvent event, QirSoundVector* position);
    int SetEventParameter(QirSoundEvent event, const char* name, float value);
    int GetEventParameter(QirSoundEvent event, const char* name, float* value);
    // QIR_SOUND_OK while the handle names a live voice.
    int GetEventState(QirSoundEvent event, bool* playing);

    // Main-thread per-frame work: refills streams, frees ended voices.
    int Update();

    // Mixes frames of interleaved stereo into out (overwrites).
    void Mix(float* out, int frames);
    // The device's format: the mix through a limiter (loud moments are turned
    // down smoothly, never clipped), delayed by its look-ahead.
    void MixS16(int16_t* out, int frames);

    size_t GetSampleBudget() const { return m_budget; }
    size_t GetSampleMemoryUsed() const;
    int GetMaxVoices() const { return m_maxVoices; }
    int GetActiveVoiceCount() const;

private:
    friend class QirSoundCategory;
    friend class QirSoundGroup;

public:
    struct Voice;  // internal
private:
    int ReadWholeFile(const std::string& name, std::vector<uint8_t>& out);
    QirSoundCategory* FindCategory(const std::string& name);
    QirSoundCategory* AddCategory(const std::string& fullName);
    QirSoundBank* FindBank(const std::string& key);
    QirSoundGroup* FindGroup(const std::string& path);
    QirSoundEventDef* FindEvent(const std::string& path);
    Voice* Resolve(QirSoundEvent event);
    QirSoundEvent MakeHandle(int slot) const;
    void EndVoice(Voice& voice);
    void StopVoicesWhere(bool (*match)(const Voice&, const void*), const void* context);
    bool EventDataLoaded(const QirSoundEventDef& def);
    int LoadGroup(QirSoundGroup* group);
    void FreeGroup(QirSoundGroup* group);
    void DropBankReference(const std::string& key);
    void RefillStream(Voice& voice);
    void MixVoice(Voice& voice, float* out, int frames);

    mutable std::recursive_mutex m_mutex;
    size_t m_budget = 0;
    size_t m_used = 0;
    bool m_created = false;
    bool m_initialised = false;
    int m_maxVoices = 0;
    QirSoundFileCallbacks m_files;
    std::string m_mediaPath;
    std::unique_ptr<QirSoundCategory> m_master;
    std::vector<std::unique_ptr<QirSoundProject>> m_projects;
    // Banks available to events, by file name without extension.
    std::map<std::string, QirSoundBank*> m_banks;
    // Banks handed out by LoadBank and not yet released.
    std::set<QirSoundBank*> m_callerBanks;
    std::vector<Voice> m_voices;
    // Only MixS16 (the device's thread) touches it.
    QirSoundLimiter m_limiter{kSampleRate, kOutputChannels};
};
