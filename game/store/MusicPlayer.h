#pragma once
// Plays one music event at a time through the audio layer: the equipped
// track's menu or game music, or a shop preview. Asking again for the path
// that is playing keeps it playing; a path whose event does not exist leaves
// the player silent but remembered, so the same request does not retry.
//
//     player->PlayMenuMusic();        // the equipped track's menu event
//     player->SetFilter(true);        // muffled while paused
//
// Made by the application after the audio layer; main thread only.

#include "GameMusic.h"
#include "NuvString.h"
#include "QirLinuxSoundEngine.h"

class GameProfile;
class MusicStore;
class QirAudio;

class MusicPlayer : public GameMusic {
public:
    // Both borrowed; null audio: the application's.
    explicit MusicPlayer(QirAudio* audio = nullptr);
    ~MusicPlayer() override;
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // The application's player, or null.
    static MusicPlayer* Get();

    void Play(const NuvString& path);
    void PlayMusicEvent(const char* path) override { Play(NuvString(path ? path : "")); }
    void Stop() override;
    void PlayMenuMusic() override;
    // Equips the stored track again (so its sound bank is loaded), then plays
    // its game event.
    void PlayGameMusic() override;
    void SetFilter(bool on) override;

    const NuvString& GetPlayingPath() const { return m_eventName; }
    bool HasEvent() const { return m_event != nullptr; }

    // The record and the music store it reads (null: the application's).
    void SetGameProfile(GameProfile* profile) { m_profile = profile; }
    void SetMusicStore(MusicStore* store) { m_store = store; }

protected:
    // The audio layer's part; null when the event does not exist.
    virtual QirSoundEvent StartEvent(const char* path);
    virtual void StopEvent(QirSoundEvent event);
    // False when the event has no such parameter.
    virtual bool SetEventParameter(QirSoundEvent event, const char* name, float value);

private:
    GameProfile* Profile() const;

    QirAudio* m_audio;
    QirSoundEvent m_event = nullptr;
    NuvString m_eventName;
    GameProfile* m_profile = nullptr;
    MusicStore* m_store = nullptr;
};
