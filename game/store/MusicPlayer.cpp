/*
 * Keeps at most one sound event running and remembers its path, so a request is compared by path
 * before anything is restarted. The menu and game requests turn the profile's music id into a
 * track, then into an event path, and end in Play, which stops the old event before it starts the
 * new one. Calls to the audio layer go through three virtual methods that use the layer given at
 * construction, or else look up the application's on each call.
 */
#include "MusicPlayer.h"

#include "AppGameProfile.h"
#include "GameProfile.h"
#include "MusicStore.h"
#include "NuvLog.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirMusicTrack.h"

MusicPlayer::MusicPlayer(QirAudio* audio) : m_audio(audio) {}

MusicPlayer::~MusicPlayer() {
    // Another player may have been made current since, so only this one's own registration is
    // cleared.
    if (GameMusic::Current() == this) GameMusic::SetCurrent(nullptr);
    Stop();
}

MusicPlayer* MusicPlayer::Get() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_musicPlayer : nullptr;
}

GameProfile* MusicPlayer::Profile() const {
    return AppGameProfile(m_profile);
}

void MusicPlayer::Play(const NuvString& path) {
    if (path == m_eventName) return;
    Stop();
    // Stored after Stop, which clears the name, and before the start, so the path stays even when
    // no event comes back.
    m_eventName = path;
    m_event = StartEvent(path.c_str());
    NuvLog(LOGCHANNEL_SYSTEM, m_event ? LOGTYPE_INFO : LOGTYPE_WARN, "MusicPlayer: %s %s",
           m_event ? "playing" : "no music event", path.c_str());
}

void MusicPlayer::Stop() {
    if (!m_event) return;
    StopEvent(m_event);
    m_event = nullptr;
    m_eventName.clear();
}

void MusicPlayer::PlayMenuMusic() {
    const GameProfile* profile = Profile();
    const NuvString id = profile ? profile->GetMusic() : GetDefaultMusicId();
    Play(GetMenuMusicEventPath(GetMusicTrack(FindMusicTrackIndex(id))));
}

void MusicPlayer::PlayGameMusic() {
    const GameProfile* profile = Profile();
    const NuvString id = profile ? profile->GetMusic() : GetDefaultMusicId();
    MusicStore* store = m_store ? m_store : MusicStore::Get();
    if (store) store->EquipMusic(id, false);
    Play(GetGameMusicEventPath(GetMusicTrack(FindMusicTrackIndex(id))));
}

void MusicPlayer::SetFilter(bool on) {
    // The setting is not kept: without a running event the call has no effect, and Play does not
    // apply it to the next one.
    if (!m_event) return;
    SetEventParameter(m_event, "filter", on ? 1.0f : 0.0f);
}

QirSoundEvent MusicPlayer::StartEvent(const char* path) {
    QirAudio* audio = m_audio ? m_audio : QirAudio::Get();
    return audio ? audio->PlayEvent(path) : nullptr;
}

void MusicPlayer::StopEvent(QirSoundEvent event) {
    QirAudio* audio = m_audio ? m_audio : QirAudio::Get();
    if (audio) audio->StopEvent(event);
}

bool MusicPlayer::SetEventParameter(QirSoundEvent event, const char* name, float value) {
    QirAudio* audio = m_audio ? m_audio : QirAudio::Get();
    return audio && audio->SetEventParameter(event, name, value) != 0;
}
