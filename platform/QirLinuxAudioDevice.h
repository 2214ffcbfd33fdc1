#pragma once
// Output of the sound engine: an SDL audio device whose callback runs the
// engine's mixer. When no device opens (no audio driver, no hardware) the
// device becomes a silent sink: the engine keeps working, nothing is heard.

#include <cstdint>

class QirLinuxSoundEngine;

class QirLinuxAudioDevice {
public:
    QirLinuxAudioDevice() = default;
    ~QirLinuxAudioDevice();
    QirLinuxAudioDevice(const QirLinuxAudioDevice&) = delete;
    QirLinuxAudioDevice& operator=(const QirLinuxAudioDevice&) = delete;

    // Opens the default output (44100 Hz, stereo, 16-bit) over the engine and
    // starts it. Always succeeds; IsSilentSink tells whether a device opened.
    void Open(QirLinuxSoundEngine* engine);
    void Close();

    bool IsOpen() const { return m_open; }
    bool IsSilentSink() const { return m_open && m_device == 0; }

    // The SDL callback body (public for the tests).
    static void Callback(void* userdata, uint8_t* stream, int length);

private:
    QirLinuxSoundEngine* m_engine = nullptr;
    uint32_t m_device = 0;
    bool m_open = false;
    bool m_ownsSubsystem = false;
};
