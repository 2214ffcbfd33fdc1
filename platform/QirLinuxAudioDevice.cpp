/*
 * Connects the sound engine to an SDL audio device. Open closes any earlier device, starts the SDL
 * audio subsystem if nobody has, and unpauses the new device, after which SDL calls Callback on
 * its own thread to have the engine mix. The engine must therefore stay alive until Close.
 */
#include "QirLinuxAudioDevice.h"

#include <SDL.h>

#include <cstring>

#include "NuvLog.h"
#include "QirLinuxSoundEngine.h"

QirLinuxAudioDevice::~QirLinuxAudioDevice() {
    Close();
}

void QirLinuxAudioDevice::Callback(void* userdata, uint8_t* stream, int length) {
    QirLinuxSoundEngine* engine = static_cast<QirLinuxSoundEngine*>(userdata);
    // A frame is one 16-bit sample per channel: in stereo that is 4 bytes, so 4096 bytes are 1024
    // frames.
    const int frames = length / int(sizeof(int16_t) * QirLinuxSoundEngine::kOutputChannels);
    if (!engine) {
        std::memset(stream, 0, size_t(length));
        return;
    }
    engine->MixS16(reinterpret_cast<int16_t*>(stream), frames);
}

void QirLinuxAudioDevice::Open(QirLinuxSoundEngine* engine) {
    Close();
    m_engine = engine;
    // Set before anything can fail, so the early returns below leave the device open without a
    // handle, which is what IsSilentSink reports.
    m_open = true;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            NuvLog(LOGCHANNEL_SOUND, LOGTYPE_WARN, "Audio: no audio driver (%s); sound is silent",
                   SDL_GetError());
            return;
        }
        m_ownsSubsystem = true;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = QirLinuxSoundEngine::kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = QirLinuxSoundEngine::kOutputChannels;
    want.samples = 1024;
    want.callback = &QirLinuxAudioDevice::Callback;
    want.userdata = engine;
    SDL_AudioSpec have;
    // The 0 for allowed changes makes SDL convert to the hardware's format itself, so the callback
    // can rely on the one requested.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        NuvLog(LOGCHANNEL_SOUND, LOGTYPE_WARN, "Audio: no output device (%s); sound is silent",
               SDL_GetError());
        return;
    }
    // SDL opens a device paused; without this call the callback would not run.
    SDL_PauseAudioDevice(m_device, 0);
}

void QirLinuxAudioDevice::Close() {
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    // Shut down only if Open started it, so other users of SDL audio keep theirs.
    if (m_ownsSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_ownsSubsystem = false;
    }
    m_open = false;
    m_engine = nullptr;
}
