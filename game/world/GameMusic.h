#pragma once
// The music a game asks for: the menu music, the equipped track in a game, a
// music event by path (the credits), silence, and the muffling filter. The player that owns the music
// registers itself here; without one every request is skipped.
//
//     if (GameMusic* music = GameMusic::Current()) music->PlayGameMusic();

class GameMusic {
public:
    virtual ~GameMusic() = default;

    virtual void PlayMenuMusic() = 0;
    virtual void PlayGameMusic() = 0;
    virtual void PlayMusicEvent(const char* path) = 0;
    virtual void Stop() = 0;
    virtual void SetFilter(bool on) = 0;

    // Borrowed; null clears the registration.
    static void SetCurrent(GameMusic* music);
    static GameMusic* Current();
};
