#pragma once
// The framework's audio layer: owns the sound engine and its output device,
// applies the player's volume and mute settings to the engine's categories,
// plays events by path and ticks the engine once a frame.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "NuvString.h"
#include "QirLinuxSoundEngine.h"

class QirAudio;
class QirEventsManager;
class QirLinuxAudioDevice;
class QirMusicPlayer;

struct QirAudioInitParams {
    int32_t memoryPoolSize;
    int32_t eventChannels;
    int32_t softwareChannels;
    int32_t codecLimitA;
    int32_t codecLimitB;
    bool eventSystemFlag;
};

// The values this game starts audio with.
extern const QirAudioInitParams kQirAudioInitParams;

// True for result 0. Otherwise formats "QIR_FMOD_ERRCHECK: %s (%s)" with the
// engine's text for the code and the context, and answers false.
bool QIR_FMOD_ERRCHECK(int result, const char* context);
// The text the last failed check formatted (for tests; the text goes nowhere
// else).
const char* QirAudioLastCheckText();

class QirAudioTiming {
public:
    explicit QirAudioTiming(QirAudio* audio) : m_audio(audio) {}
    QirAudio* m_audio;
    QirSoundVector m_vector;
    float m_elapsed = 0.0f;
};

class QirAudioMusicSystem {
public:
    explicit QirAudioMusicSystem(QirAudio* audio) : m_audio(audio) {}
    ~QirAudioMusicSystem();
    QirAudio* m_audio;
    // Callback objects by id; none is registered by the game.
    std::map<int, void*> m_callbacks;
};

class QirAudioComponent {
public:
    explicit QirAudioComponent(QirAudio* audio) : m_audio(audio) {}
    QirAudio* m_audio;
};

class QirAudio {
public:
    // The four profile keys, in declaration order.
    struct ProfileKey {
        const char* name;
        bool isFloat;
        float defaultValue;
        int policy;
    };
    static const ProfileKey kProfileKeys[4];
    static constexpr int kSoundIdCount = 30;

    QirAudio();
    ~QirAudio();
    QirAudio(const QirAudio&) = delete;
    QirAudio& operator=(const QirAudio&) = delete;

    // The audio layer the application created (the newest live one), or null.
    static QirAudio* Get();

    bool Initialise(int heap, const QirAudioInitParams& params);
    void Shutdown();
    void Update(float dt);
    bool IsInitialised() const { return m_initialised; }

    int SetCategoryVolume(const char* category, float volume);
    float GetCategoryVolume(const char* category);
    // A category held muted (HoldCategoryMute) stays muted; the mute asked
    // for is kept for its release.
    int SetCategoryMute(const char* category, bool mute);
    bool IsCategoryMuted(const char* category);
    // Holds the category muted, whatever is asked of it meanwhile (the
    // player's settings applied again as the game comes back, say), until the
    // hold is released: the category then takes the mute last asked for.
    // Holding twice is one hold.
    void HoldCategoryMute(const char* category, bool hold);
    int SetCategoryPaused(const char* category, bool paused);
    int StopCategoryEvents(const char* category);
    int StopAllEvents();

    QirSoundEvent PlayEvent(const char* path);
    QirSoundEvent PlayEventAt(const char* path, const QirSoundVector& position);
    int SetEventPosition(QirSoundEvent event, const QirSoundVector& position);
    int SetEventParameter(QirSoundEvent event, const char* name, float value);
    // Stops a playing event with its fade-out (null is ignored).
    int StopEvent(QirSoundEvent event);

    void ApplyVolumeSettings();
    static NuvString GetSoundEventPath(int id);

    // Told what the game asks of the layer, before the engine acts (and
    // whether or not it runs): ("play", event path), ("stop", category),
    // ("mute" or "unmute", category; a hold is a "mute", its release puts back
    // what was asked and tells nothing), ("pause" or "unpause", category).
    // Empty: no one listens.
    using Listener = std::function<void(const char* action, const char* name)>;
    void SetListener(Listener listener) { m_listener = std::move(listener); }
    static void RegisterLuaFunctions();

    // Profile handlers (subscribed on the game event hub by Initialise).
    void OnProfileReset();
    void OnProfileLoaded();
    void OnProfileDeclareKeys();

    // Whether another application plays audio: the platform's answer
    // (NuvIsOtherAudioIdle, the one switch tests set with NuvSetOtherAudioIdle).
    static bool IsOtherAudioPlaying();

    // A position with a non-finite component becomes (0, 0, 0).
    static QirSoundVector SanitisePosition(const QirSoundVector& position);

    QirLinuxSoundEngine* GetEngine() const { return m_eventSystem; }
    QirLinuxAudioDevice* GetDevice() const { return m_device; }
    const QirAudioTiming* GetTiming() const { return m_timing; }

private:
    void Subscribe();
    void Unsubscribe();
    int ApplyCategoryMute(const char* category, bool mute);

    // Fields in the documented order.
    QirLinuxSoundEngine* m_eventSystem = nullptr;
    size_t m_memoryPool = 0;  // the budget handed to the engine
    bool m_created = false;
    QirAudioTiming* m_timing = nullptr;
    QirAudioMusicSystem* m_musicSystem = nullptr;
    QirAudioComponent* m_component = nullptr;
    QirMusicPlayer* m_musicPlayer = nullptr;
    bool m_initialised = false;

    QirLinuxAudioDevice* m_device = nullptr;
    QirEventsManager* m_subscribedHub = nullptr;
    Listener m_listener;
    // Categories held muted, with the mute last asked for each.
    std::map<std::string, bool> m_heldMutes;

    void Tell(const char* action, const char* name) const {
        if (m_listener) m_listener(action, name ? name : "");
    }
};
