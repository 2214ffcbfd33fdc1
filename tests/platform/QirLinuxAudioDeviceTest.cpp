#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "QirLinuxAudioDevice.h"
#include "QirLinuxSoundBank.h"
#include "QirLinuxSoundEngine.h"
#include "ZovTestSupport.h"

namespace {

std::vector<uint8_t> g_bank;
std::string g_project;

int Open(const char* name, unsigned int* size, void** handle) {
    const std::vector<uint8_t>* data = nullptr;
    static std::vector<uint8_t> project;
    if (std::strcmp(name, "t.fsb") == 0)
        data = &g_bank;
    else if (std::strcmp(name, "t.fev") == 0)
        data = &(project = std::vector<uint8_t>(g_project.begin(), g_project.end()));
    if (!data) return QIR_SOUND_ERR_FILE_NOTFOUND;
    *size = unsigned(data->size());
    *handle = new std::pair<const std::vector<uint8_t>*, size_t>(data, 0);
    return 0;
}
int Close(void* handle) {
    delete static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(handle);
    return 0;
}
int Read(void* handle, void* buffer, unsigned int length, unsigned int* got) {
    auto* f = static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(handle);
    size_t n = std::min<size_t>(length, f->first->size() - f->second);
    std::memcpy(buffer, f->first->data() + f->second, n);
    f->second += n;
    *got = unsigned(n);
    return n < length ? QIR_SOUND_ERR_FILE_EOF : 0;
}
int Seek(void*, unsigned int) {
    return QIR_SOUND_ERR_FILE_COULDNOTSEEK;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// An engine with one looping event "T/g/tone" (a constant at half scale).
void MakeEngine(QirLinuxSoundEngine& engine) {
    QirSoundBankSource s;
    s.name = "tone";
    s.samples.assign(4410, 16384);
    ASSERT_TRUE(QirSoundBankWrite({s}, g_bank, nullptr));
    g_project =
        "<soundproject name=\"T\"><group name=\"g\">"
        "<event name=\"tone\" bank=\"t\" sample=\"tone\" loop=\"1\"/></group></soundproject>";
    ASSERT_EQ(engine.Create(1 << 20), QIR_SOUND_OK);
    ASSERT_EQ(engine.Init(16), QIR_SOUND_OK);
    QirSoundFileCallbacks cb;
    cb.open = &Open;
    cb.close = &Close;
    cb.read = &Read;
    cb.seek = &Seek;
    engine.SetFileSystem(cb, 2048);
    QirSoundProject* project = nullptr;
    ASSERT_EQ(engine.LoadProject("t.fev", &project), QIR_SOUND_OK);
    QirSoundGroup* group = nullptr;
    ASSERT_EQ(engine.GetGroup("T/g", &group), QIR_SOUND_OK);
    ASSERT_EQ(group->LoadEventData(), QIR_SOUND_OK);
}

TEST(AudioDevice, DiskDriverCapturesTheMix) {
    zovtest::TempDir dir("audio");
    const std::string file = dir.path() + "/out.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv path("SDL_DISKAUDIOFILE", file);
    ScopedEnv delay("SDL_DISKAUDIODELAY", "0");  // no pacing: the device writes as fast as it can

    QirLinuxSoundEngine engine;
    MakeEngine(engine);
    QirSoundEvent e = nullptr;
    ASSERT_EQ(engine.GetEvent("T/g/tone", QIR_SOUND_EVENT_DONTLOAD, &e), QIR_SOUND_OK);
    ASSERT_EQ(engine.StartEvent(e), QIR_SOUND_OK);

    QirLinuxAudioDevice device;
    device.Open(&engine);
    ASSERT_TRUE(device.IsOpen());
    ASSERT_FALSE(device.IsSilentSink()) << SDL_GetError();
    // The device may write silence while it waits to be unpaused; from the
    // first mixed frame on, every frame carries the tone at half scale. Wait
    // (bounded in time) until a few buffers of it reached the file.
    const size_t want = 4096 * 2;  // samples
    std::vector<int16_t> samples;
    size_t first = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The unpaced device writes fast: only the file's start matters.
        std::ifstream in(file, std::ios::binary);
        samples.assign(1 << 20, 0);
        in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2));
        samples.resize(in ? samples.size() : size_t(in.gcount()) / 2);
        first = 0;
        while (first < samples.size() && samples[first] == 0) ++first;
        // A full window that is still short of the tone fails at once: the
        // unpaced file must not keep growing.
    } while (samples.size() < first + want && samples.size() < (1u << 20) &&
             std::chrono::steady_clock::now() < deadline);
    device.Close();
    ASSERT_GE(samples.size(), first + want);
    for (size_t i = first; i < first + want; ++i) ASSERT_NEAR(samples[i], 16383, 2) << "sample " << i;
}

TEST(AudioDevice, NoDriverGivesASilentSink) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
    QirLinuxSoundEngine engine;
    MakeEngine(engine);
    QirLinuxAudioDevice device;
    device.Open(&engine);
    EXPECT_TRUE(device.IsOpen());
    EXPECT_TRUE(device.IsSilentSink());
    // The engine keeps working without a device.
    QirSoundEvent e = nullptr;
    EXPECT_EQ(engine.GetEvent("T/g/tone", QIR_SOUND_EVENT_DONTLOAD, &e), QIR_SOUND_OK);
    EXPECT_EQ(engine.StartEvent(e), QIR_SOUND_OK);
    EXPECT_EQ(engine.Update(), QIR_SOUND_OK);
    device.Close();
    EXPECT_FALSE(device.IsOpen());
}

}  // namespace
