/*
 * Drives a sound engine, its bank format, a WAV reader and a limiter, with no audio device or
 * disk. The fixture builds bank images and a project text in memory and serves them through open,
 * read, seek and close callbacks over one shared map. An engine test loads a group's data,
 * reserves and starts events, pulls frames from the mixer itself and compares samples with gains
 * worked out by hand. Playback advances by the number of frames a test mixes, not by waiting. The
 * bank, WAV and stand-alone limiter tests need no engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "QirLinuxSoundBank.h"
#include "QirLinuxSoundEngine.h"
#include "QirSoundLimiter.h"
#include "ZovLogCapture.h"

namespace {

// In-memory files behind the engine's file callbacks.
std::map<std::string, std::vector<uint8_t>> g_files;
// Handles opened and not yet closed. The fixture expects zero after deleting the engine, so a
// project or bank file left open fails the test that left it.
int g_openFiles = 0;

// One open handle: a borrowed pointer to the file's bytes and a read position of its own. The
// pointer goes to a vector inside the map, which does not move when other files are added, but
// erasing the entry or clearing the map while a handle is open would leave it dangling.
struct MemFile {
    const std::vector<uint8_t>* data;
    size_t at;
};

// A missing name returns before anything is allocated or counted, so a failed open must not be
// paired with a close.
int MemOpen(const char* name, unsigned int* size, void** handle) {
    auto it = g_files.find(name);
    if (it == g_files.end()) return QIR_SOUND_ERR_FILE_NOTFOUND;
    *size = unsigned(it->second.size());
    *handle = new MemFile{&it->second, 0};
    ++g_openFiles;
    return 0;
}
int MemClose(void* handle) {
    delete static_cast<MemFile*>(handle);
    --g_openFiles;
    return 0;
}
int MemRead(void* handle, void* buffer, unsigned int length, unsigned int* got) {
    MemFile* f = static_cast<MemFile*>(handle);
    // Clamping the position first keeps the unsigned subtraction from wrapping. With 10 bytes and
    // the position at 8, a request for 4 copies 2, reports 2 and returns the end-of-file code,
    // while a request for exactly 2 returns 0.
    size_t n = std::min<size_t>(length, f->data->size() - std::min(f->at, f->data->size()));
    // An empty vector may give a null data pointer, which memcpy must not get even for zero bytes.
    if (n) std::memcpy(buffer, f->data->data() + f->at, n);
    f->at += n;
    *got = unsigned(n);
    return n < length ? QIR_SOUND_ERR_FILE_EOF : 0;
}
int MemSeek(void* handle, unsigned int position) {
    MemFile* f = static_cast<MemFile*>(handle);
    // Seeking to the size itself is allowed; the next non-empty read then reports zero bytes and
    // end of file.
    if (position > f->data->size()) return QIR_SOUND_ERR_FILE_COULDNOTSEEK;
    f->at = position;
    return 0;
}

QirSoundBankSource Constant(const char* name, int16_t value, size_t frames, uint16_t channels = 1,
                            uint32_t rate = 44100) {
    QirSoundBankSource s;
    s.name = name;
    s.channels = channels;
    s.sampleRate = rate;
    // Samples are interleaved, so 40000 stereo frames make 80000 values, or 160000 bytes. As a
    // fraction of full scale 16384 is 0.5 and 8192 is 0.25, the figures the mix tests start from.
    s.samples.assign(frames * channels, value);
    return s;
}

// Returns void because ASSERT_TRUE leaves with a plain return. A failed write ends only this
// helper, not the test, and the map keeps what it held under that name.
void PutBank(const std::string& name, const std::vector<QirSoundBankSource>& sources) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(QirSoundBankWrite(sources, image, &error)) << error;
    g_files[name] = image;
}

// The volumes, fade time, distances and filter points here feed the expected values in the tests,
// so a change means working those out again. Events name a nested category with a dot, as in
// "sfx.game", while the tests look it up with slashes. "buzz" has no category and so escapes the
// 0.5 of "sfx".
const char* const kProject = R"(<soundproject name="Game">
  <category name="music"/>
  <category name="sfx" volume="0.5">
    <category name="game"/>
  </category>
  <group name="ui">
    <event name="beep" bank="ui" sample="half" category="sfx.game" volume="0.5"/>
    <event name="short" bank="ui" sample="short" category="sfx"/>
    <event name="fade" bank="ui" sample="half" category="sfx" loop="1" fadeout="0.01"/>
    <event name="far" bank="ui" sample="half" category="sfx" loop="1" mindistance="1" maxdistance="11"/>
    <event name="buzz" bank="ui" sample="nyquist" loop="1">
      <parameter name="filter" effect="lowpass" min="0" max="1" default="1">
        <point x="0" y="100"/><point x="1" y="22050"/>
      </parameter>
    </event>
    <group name="inner">
      <event name="deep" bank="ui" sample="half"/>
    </group>
  </group>
  <group name="tracks">
    <event name="theme" bank="music" sample="theme" category="music" loop="1"/>
    <event name="big" bank="big" sample="big" category="music"/>
  </group>
</soundproject>)";

class SoundEngineTest : public ::testing::Test {
protected:
    // The files go into the map before Start, which loads the project from it. A bank can still be
    // replaced afterwards, as the damaged-file test does, because its bytes are read when a group
    // or bank is loaded.
    void SetUp() override {
        g_files.clear();
        g_openFiles = 0;
        PutBank("media/ui.fsb", {Constant("half", 16384, 44100), Constant("short", 16384, 100), Nyquist()});
        PutBank("media/music.fsb", {Constant("theme", 8192, 40000, 2)});
        PutBank("media/big.fsb", {Constant("big", 1000, 4000)});
        g_files["media/game.fev"].assign(kProject, kProject + std::strlen(kProject));
        Start(7864320);
    }
    void TearDown() override {
        delete engine;
        engine = nullptr;
        // Read after the delete, so that files the engine closes as it is destroyed count as
        // closed.
        EXPECT_EQ(g_openFiles, 0);
    }
    // Replaces the engine, so a test can call this again with a smaller budget. Groups, events and
    // banks got from the earlier engine must not be used after that. The callbacks and the media
    // path come before the project load because "game.fev" is found through them as
    // "media/game.fev".
    void Start(size_t budget) {
        delete engine;
        engine = new QirLinuxSoundEngine();
        ASSERT_EQ(engine->Create(budget), QIR_SOUND_OK);
        ASSERT_EQ(engine->Init(16), QIR_SOUND_OK);
        QirSoundFileCallbacks cb;
        cb.open = &MemOpen;
        cb.close = &MemClose;
        cb.read = &MemRead;
        cb.seek = &MemSeek;
        engine->SetFileSystem(cb, 2048);
        ASSERT_EQ(engine->SetMediaPath("media"), QIR_SOUND_OK);
        ASSERT_EQ(engine->LoadProject("game.fev", &project), QIR_SOUND_OK);
    }
    static QirSoundBankSource Nyquist() {
        QirSoundBankSource s = Constant("nyquist", 0, 44100);
        // The sign flips on each frame, which at 44100 Hz is a tone of 22050 Hz, the highest that
        // rate can carry and so the first a low-pass removes. The even frame count lets the loop
        // repeat without two equal signs meeting.
        for (size_t i = 0; i < s.samples.size(); ++i) s.samples[i] = (i & 1) ? -16384 : 16384;
        return s;
    }
    QirSoundGroup* Group(const char* path) {
        QirSoundGroup* g = nullptr;
        EXPECT_EQ(engine->GetGroup(path, &g), QIR_SOUND_OK) << path;
        return g;
    }
    QirSoundCategory* Category(const char* name) {
        QirSoundCategory* c = nullptr;
        EXPECT_EQ(engine->GetCategory(name, &c), QIR_SOUND_OK) << name;
        return c;
    }
    // Starting takes two steps: GetEvent reserves a voice and StartEvent sets it going. No Update
    // may come between them, since it drops reserved events that were not started. The group's
    // data has to be loaded beforehand, or GetEvent refuses.
    QirSoundEvent Play(const char* path) {
        QirSoundEvent e = nullptr;
        EXPECT_EQ(engine->GetEvent(path, QIR_SOUND_EVENT_DONTLOAD, &e), QIR_SOUND_OK) << path;
        EXPECT_EQ(engine->StartEvent(e), QIR_SOUND_OK);
        return e;
    }
    // Mixes n frames; answers the left channel of the last frame.
    float MixLast(int n) {
        // The buffer is interleaved stereo, so the last frame's left sample is at (n - 1) * 2. It
        // is a member so that a test can look at other samples afterwards; the next call
        // overwrites them.
        buffer.assign(size_t(n) * 2, 0.0f);
        engine->Mix(buffer.data(), n);
        return buffer[size_t(n - 1) * 2];
    }
    // The handle of an ended event makes GetEventState fail, so the result code alone answers and
    // the flag is ignored. A paused or fading event still counts as alive.
    bool Alive(QirSoundEvent e) {
        bool playing = false;
        return engine->GetEventState(e, &playing) == QIR_SOUND_OK;
    }

    QirLinuxSoundEngine* engine = nullptr;
    QirSoundProject* project = nullptr;
    std::vector<float> buffer;
};

TEST_F(SoundEngineTest, CategoryChainMuteAndPauseShapeTheMix) {
    ASSERT_EQ(Group("Game/ui")->LoadEventData(), QIR_SOUND_OK);
    QirSoundEvent e = Play("Game/ui/beep");
    ASSERT_NE(e, nullptr);
    // sample 0.5 x event 0.5 x "sfx" 0.5 x "sfx/game" 1 x master 0.8
    ASSERT_EQ(Category("master")->SetVolume(0.8f), QIR_SOUND_OK);
    EXPECT_NEAR(MixLast(64), 0.5f * 0.5f * 0.5f * 0.8f, 1e-4f);
    EXPECT_NEAR(buffer[1], buffer[0], 1e-6f) << "mono plays on both channels";

    Category("sfx")->SetMute(true);
    EXPECT_EQ(MixLast(64), 0.0f);
    Category("sfx")->SetMute(false);
    // Halving the inner category turns the 0.1 from before into 0.05. This path starts at the
    // root, while "sfx" is found without it, so both spellings have to resolve.
    Category("master/sfx/game")->SetVolume(0.5f);
    EXPECT_NEAR(MixLast(64), 0.05f, 1e-4f);

    // A paused parent holds the event where it is: the one-second sample
    // survives several seconds of mixing and still plays on resume.
    Category("sfx")->SetPaused(true);
    // Four blocks of 44100 frames are four seconds, and "beep" lasts one second without looping,
    // so a voice that moved on while silent would have ended here.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(MixLast(44100), 0.0f);
    EXPECT_TRUE(Alive(e));
    Category("sfx")->SetPaused(false);
    EXPECT_NEAR(MixLast(64), 0.05f, 1e-4f);

    // Stopping a category stops events below it, not others.
    QirSoundEvent theme = nullptr;
    ASSERT_EQ(Group("Game/tracks")->LoadEventData(), QIR_SOUND_OK);
    theme = Play("Game/tracks/theme");
    // The event sits in "game", a child of "sfx", so the stop has to reach down the tree; "theme"
    // is under "music" and stays until the root is stopped.
    Category("sfx")->StopAllEvents();
    EXPECT_FALSE(Alive(e));
    EXPECT_TRUE(Alive(theme));
    Category("master")->StopAllEvents();
    EXPECT_FALSE(Alive(theme));
    EXPECT_EQ(engine->GetActiveVoiceCount(), 0);
}

TEST_F(SoundEngineTest, StopFadesOutOverTheEventsFadeTime) {
    ASSERT_EQ(Group("Game/ui")->LoadEventData(), QIR_SOUND_OK);
    QirSoundEvent e = Play("Game/ui/fade");
    float full = MixLast(16);
    EXPECT_NEAR(full, 0.25f, 1e-4f);
    ASSERT_EQ(engine->StopEvent(e, false), QIR_SOUND_OK);
    // A fade of 0.01 s at 44100 Hz is 441 frames. After 220 of them 0.25 * (1 - 220 / 441) is
    // left, about 0.125, the middle of the window checked next.
    float half = MixLast(220);  // 441 frames of fade
    EXPECT_GT(half, 0.1f);
    EXPECT_LT(half, 0.15f);
    EXPECT_TRUE(Alive(e));
    // Now 220 + 300 = 520 frames have passed, more than the 441 of the fade. The event loops, so
    // only the fade can have ended it.
    MixLast(300);
    EXPECT_FALSE(Alive(e));
    EXPECT_EQ(MixLast(16), 0.0f);

    // Without a fade time, or asked to, the event ends at once.
    QirSoundEvent beep = Play("Game/ui/beep");
    ASSERT_EQ(engine->StopEvent(beep, false), QIR_SOUND_OK);
    EXPECT_FALSE(Alive(beep));
}

TEST_F(SoundEngineTest, HandlesOfEndedVoicesAreRefusedAfterSlotReuse) {
    ASSERT_EQ(Group("Game/ui")->LoadEventData(), QIR_SOUND_OK);
    QirSoundEvent old = Play("Game/ui/short");
    EXPECT_GT(MixLast(50), 0.0f);
    MixLast(100);  // the 100-frame sample runs out
    EXPECT_FALSE(Alive(old));
    QirSoundEvent next = Play("Game/ui/short");  // takes the same slot
    ASSERT_NE(next, nullptr);
    // The handle must differ although the slot is the same, or an owner still holding the old one
    // could stop or move a sound that is not its own.
    EXPECT_NE(next, old);
    EXPECT_EQ(engine->StopEvent(old, true), QIR_SOUND_ERR_INVALID_HANDLE);
    EXPECT_EQ(engine->SetEventParameter(old, "filter", 0.5f), QIR_SOUND_ERR_INVALID_HANDLE);
    EXPECT_EQ(engine->SetEventPosition(old, QirSoundVector()), QIR_SOUND_ERR_INVALID_HANDLE);
    EXPECT_TRUE(Alive(next));
    // Neither null nor made-up values name a voice.
    EXPECT_EQ(engine->StopEvent(nullptr, true), QIR_SOUND_ERR_INVALID_HANDLE);
    EXPECT_EQ(engine->StopEvent(reinterpret_cast<QirSoundEvent>(uintptr_t(0x7FFF)), true),
              QIR_SOUND_ERR_INVALID_HANDLE);
    // A reserved event that is never started is dropped by the next update.
    QirSoundEvent reserved = nullptr;
    ASSERT_EQ(engine->GetEvent("Game/ui/beep", QIR_SOUND_EVENT_DONTLOAD, &reserved), QIR_SOUND_OK);
    // A reservation holds one of the limited voices, so the update has to give back those that
    // were never started.
    engine->Update();
    EXPECT_FALSE(Alive(reserved));
}

TEST_F(SoundEngineTest, AtMostSixteenVoices) {
    ASSERT_EQ(Group("Game/ui")->LoadEventData(), QIR_SOUND_OK);
    std::vector<QirSoundEvent> events;
    for (int i = 0; i < 16; ++i) events.push_back(Play("Game/ui/beep"));
    QirSoundEvent extra = nullptr;
    // The limit of 16 comes from Init and applies when a voice is reserved, so GetEvent fails
    // rather than StartEvent, and the out pointer stays null.
    EXPECT_EQ(engine->GetEvent("Game/ui/beep", QIR_SOUND_EVENT_DONTLOAD, &extra), QIR_SOUND_ERR_NO_VOICE);
    EXPECT_EQ(extra, nullptr);
    // An immediate stop frees the voice right away; no mix or update is needed before the next
    // reservation.
    engine->StopEvent(events[3], true);
    EXPECT_EQ(engine->GetEvent("Game/ui/beep", QIR_SOUND_EVENT_DONTLOAD, &extra), QIR_SOUND_OK);
}

TEST_F(SoundEngineTest, EventsPlayOnlyWithTheirDataLoaded) {
    QirSoundEvent e = nullptr;
    // A known event without its data and an unknown path give different codes. The first part of a
    // path is the project's name, so "Other" matches nothing.
    EXPECT_EQ(engine->GetEvent("Game/ui/beep", QIR_SOUND_EVENT_DONTLOAD, &e), QIR_SOUND_ERR_EVENT_NOT_LOADED);
    EXPECT_EQ(engine->GetEvent("Game/ui/nothing", QIR_SOUND_EVENT_DONTLOAD, &e),
              QIR_SOUND_ERR_EVENT_NOT_FOUND);
    EXPECT_EQ(engine->GetEvent("Other/ui/beep", QIR_SOUND_EVENT_DONTLOAD, &e), QIR_SOUND_ERR_EVENT_NOT_FOUND);
    EXPECT_EQ(e, nullptr);

    // Loading a group loads its sub-groups' events too; loads are counted.
    QirSoundGroup* ui = Group("Game/ui");
    ASSERT_EQ(ui->LoadEventData(), QIR_SOUND_OK);
    // The second load only raises a count: memory stays at (44100 + 100 + 44100) * 2 = 176600
    // bytes, and it takes the second free to drop the data and stop its events.
    ASSERT_EQ(ui->LoadEventData(), QIR_SOUND_OK);
    size_t used = engine->GetSampleMemoryUsed();
    EXPECT_EQ(used, size_t(44100 + 100 + 44100) * 2);
    QirSoundEvent deep = Play("Game/ui/inner/deep");
    ui->FreeEventData();
    EXPECT_TRUE(Alive(deep));
    ui->FreeEventData();
    EXPECT_FALSE(Alive(deep)) << "freeing the data stops its events";
    EXPECT_EQ(engine->GetSampleMemoryUsed(), 0u);
    EXPECT_EQ(engine->GetEvent("Game/ui/beep", QIR_SOUND_EVENT_DONTLOAD, &e), QIR_SOUND_ERR_EVENT_NOT_LOADED);
}

TEST_F(SoundEngineTest, OverBudgetLoadsFailWholeAndLeaveNothing) {
    // Room for "music" (160000 bytes) but not for "big" on top of it.
    Start(160000 + 4000);
    QirSoundGroup* tracks = Group("Game/tracks");
    // "theme" takes 40000 * 2 * 2 = 160000 bytes, which leaves 4000, and "big" needs 4000 * 2 =
    // 8000. The group uses both banks, so one failure has to undo the whole load and bring the
    // memory count back to zero.
    EXPECT_EQ(tracks->LoadEventData(), QIR_SOUND_ERR_MEMORY);
    EXPECT_FALSE(tracks->IsLoaded());
    EXPECT_EQ(engine->GetSampleMemoryUsed(), 0u);
    QirSoundEvent e = nullptr;
    EXPECT_EQ(engine->GetEvent("Game/tracks/theme", QIR_SOUND_EVENT_DONTLOAD, &e),
              QIR_SOUND_ERR_EVENT_NOT_LOADED);
    EXPECT_STRNE(QirSoundErrorString(QIR_SOUND_ERR_MEMORY), "Unspecified error.");

    QirSoundBank* bank = nullptr;
    EXPECT_EQ(engine->LoadBank("media/music.fsb", false, &bank), QIR_SOUND_OK);
    EXPECT_EQ(engine->GetSampleMemoryUsed(), 160000u);
    QirSoundBank* second = nullptr;
    // A refused bank must not disturb the one already held, whose 160000 bytes stay charged until
    // it is released.
    EXPECT_EQ(engine->LoadBank("media/big.fsb", false, &second), QIR_SOUND_ERR_MEMORY);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(engine->GetSampleMemoryUsed(), 160000u);
    engine->ReleaseBank(bank);
    EXPECT_EQ(engine->GetSampleMemoryUsed(), 0u);
}

TEST_F(SoundEngineTest, PreloadedAndStreamedBanksServeEvents) {
    QirSoundBank* whole = nullptr;
    ASSERT_EQ(engine->LoadBank("media/ui.fsb", false, &whole), QIR_SOUND_OK);
    // The name is the one the group will look for, relative to the media path. Unloading it later
    // stops the event but leaves the bank with the caller, who still has to release it.
    ASSERT_EQ(engine->PreloadBank("ui.fsb", whole), QIR_SOUND_OK);
    size_t used = engine->GetSampleMemoryUsed();
    ASSERT_EQ(Group("Game/ui")->LoadEventData(), QIR_SOUND_OK);
    EXPECT_EQ(engine->GetSampleMemoryUsed(), used) << "the group uses the preloaded bank";
    QirSoundEvent e = Play("Game/ui/beep");
    EXPECT_EQ(engine->UnloadBank("ui.fsb"), QIR_SOUND_OK);
    EXPECT_FALSE(Alive(e));
    engine->ReleaseBank(whole);

    // A streamed bank: only the table is read; Update refills the voice.
    QirSoundBank* stream = nullptr;
    ASSERT_EQ(engine->LoadBank("media/music.fsb", true, &stream), QIR_SOUND_OK);
    EXPECT_EQ(engine->GetSampleMemoryUsed(), 0u);
    ASSERT_EQ(Group("Game/tracks")->LoadEventData(), QIR_SOUND_OK);
    QirSoundEvent theme = Play("Game/tracks/theme");
    EXPECT_GT(engine->GetSampleMemoryUsed(), 0u) << "the stream buffer counts while it plays";
    // 40000 looping frames through a 16384-frame buffer: never starves when
    // refilled every 4096 frames.
    for (int i = 0; i < 40; ++i) {
        // Forty blocks are 163840 frames, a little over four passes of the loop. Since 40000 is no
        // multiple of 4096, the wrap falls inside blocks, and the last frame of each block must
        // still be at full level.
        EXPECT_NEAR(MixLast(4096), 0.25f, 1e-4f) << "block " << i;
        engine->Update();
    }
    EXPECT_TRUE(Alive(theme));
    // Event, group data, then bank: what uses the samples goes before what owns them. Zero bytes
    // at the end shows that the stream buffer went too.
    engine->StopEvent(theme, true);
    Group("Game/tracks")->FreeEventData();
    EXPECT_EQ(engine->ReleaseBank(stream), QIR_SOUND_OK);
    EXPECT_EQ(engine->GetSampleMemoryUsed(), 0u);
}

TEST_F(SoundEngineTest, FilterParameterLowersHighFrequencies) {
    ASSERT_EQ(Group("Game/ui")->LoadEventData(), QIR_SOUND_OK);
    QirSoundEvent e = Play("Game/ui/buzz");
    float value = -1.0f;
    ASSERT_EQ(engine->GetEventParameter(e, "filter", &value), QIR_SOUND_OK);
    EXPECT_EQ(value, 1.0f);
    // Skips the first half of the block, where the filter may still be settling, and takes the
    // largest magnitude of the rest. The tone changes sign on each frame, so the last sample alone
    // would not give its level.
    auto peak = [&](int frames) {
        MixLast(frames);
        float p = 0.0f;
        for (int i = frames / 2; i < frames; ++i) p = std::max(p, std::fabs(buffer[size_t(i) * 2]));
        return p;
    };
    // At the default of 1 the curve puts the cutoff at 22050 Hz and the tone keeps its 0.5. At 0
    // the cutoff is 100 Hz, and less than 0.01 may remain.
    EXPECT_NEAR(peak(512), 0.5f, 1e-3f);
    ASSERT_EQ(engine->SetEventParameter(e, "filter", 0.0f), QIR_SOUND_OK);
    EXPECT_LT(peak(2048), 0.01f);
    EXPECT_EQ(engine->SetEventParameter(e, "nope", 0.0f), QIR_SOUND_ERR_PARAMETER_NOT_FOUND);
    // Values are kept within the parameter's range.
    engine->SetEventParameter(e, "filter", 7.0f);
    engine->GetEventParameter(e, "filter", &value);
    EXPECT_EQ(value, 1.0f);
}

TEST_F(SoundEngineTest, DistanceAttenuatesPositionedEvents) {
    ASSERT_EQ(Group("Game/ui")->LoadEventData(), QIR_SOUND_OK);
    QirSoundEvent e = Play("Game/ui/far");
    struct {
        float x;
        float expected;
    } cases[] = {{0.0f, 0.25f}, {1.0f, 0.25f}, {6.0f, 0.125f}, {11.0f, 0.0f}, {50.0f, 0.0f}};
    for (auto& c : cases) {
        ASSERT_EQ(engine->SetEventPosition(e, QirSoundVector{c.x, 0.0f, 0.0f}), QIR_SOUND_OK);
        // Full gain up to the minimum distance of 1, silence from 11 on and a straight line
        // between them: at 6 the factor is (11 - 6) / (11 - 1) = 0.5, which turns 0.25 into 0.125.
        EXPECT_NEAR(MixLast(8), c.expected, 1e-4f) << c.x;
    }
    // NaN compares false with every limit, so a distance check could not sort it out later; it has
    // to be refused on entry.
    EXPECT_EQ(engine->SetEventPosition(e, QirSoundVector{NAN, 0.0f, 0.0f}), QIR_SOUND_ERR_INVALID_PARAM);
}

TEST_F(SoundEngineTest, BadProjectsAreRefusedWithoutSideEffects) {
    struct {
        const char* text;
        int result;
    } cases[] = {
        {"<soundproject name=\"A\"><group name=\"g\"><event name=\"e\" bank=\"b\"/></group></soundproject>",
         QIR_SOUND_ERR_BAD_PROJECT},
        {"<soundproject name=\"A\"><group name=\"g\"><event name=\"e\" bank=\"b\" sample=\"s\" "
         "category=\"nowhere\"/></group></soundproject>",
         QIR_SOUND_ERR_BAD_PROJECT},
        {"<soundproject><group name=\"g\"/></soundproject>", QIR_SOUND_ERR_BAD_PROJECT},
        {"<project name=\"A\"/>", QIR_SOUND_ERR_BAD_PROJECT},
        {"<soundproject name=\"A\"><category name=\"new\"/><group name=\"g\">", QIR_SOUND_ERR_BAD_PROJECT},
        {"<soundproject name=\"Game\"/>", QIR_SOUND_ERR_ALREADY_LOADED},
    };
    for (auto& c : cases) {
        g_files["media/bad.fev"].assign(c.text, c.text + std::strlen(c.text));
        // The non-null start value shows that a failed load clears the out pointer itself.
        QirSoundProject* p = reinterpret_cast<QirSoundProject*>(1);
        EXPECT_EQ(engine->LoadProject("bad.fev", &p), c.result) << c.text;
        EXPECT_EQ(p, nullptr);
    }
    QirSoundCategory* c = nullptr;
    // The last malformed text declares "new" and then breaks off. Not finding the category shows
    // that a refused project leaves none of its parts registered.
    EXPECT_EQ(engine->GetCategory("new", &c), QIR_SOUND_ERR_CATEGORY_NOT_FOUND);
    QirSoundProject* p = nullptr;
    EXPECT_EQ(engine->LoadProject("missing.fev", &p), QIR_SOUND_ERR_FILE_NOTFOUND);
    EXPECT_STREQ(QirSoundErrorString(QIR_SOUND_ERR_FILE_NOTFOUND), "File not found.");
    EXPECT_STREQ(QirSoundErrorString(96), "Unknown error.");
    EXPECT_STREQ(QirSoundErrorString(-1), "Unknown error.");
}

TEST_F(SoundEngineTest, DamagedOrEmptyFilesAreLoggedByName) {
    const std::string damaged = "\x46\x53\x42\x00garbage";
    struct {
        const char* what;
        const char* file;
        std::string content;
        int result;
    } cases[] = {
        {"empty project", "media/empty.fev", "", QIR_SOUND_ERR_BAD_PROJECT},
        {"damaged project", "media/cut.fev", std::string(kProject, 40), QIR_SOUND_ERR_BAD_PROJECT},
        {"empty bank", "media/empty.fsb", "", QIR_SOUND_ERR_BAD_BANK},
        {"damaged bank", "media/cut.fsb", damaged, QIR_SOUND_ERR_BAD_BANK},
        {"streamed empty bank", "media/stream.fsb", "", QIR_SOUND_ERR_FILE_EOF},
        {"bank of a group", "media/ui.fsb", damaged, QIR_SOUND_ERR_BAD_BANK},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_files[c.file].assign(c.content.begin(), c.content.end());
        // Created before the load so that its message is captured, and anew for each case so that
        // an earlier message cannot satisfy a later check.
        zovtest::LogCapture log;
        const std::string name = c.file;
        int result = QIR_SOUND_OK;
        if (name.find(".fev") != std::string::npos) {
            QirSoundProject* p = nullptr;
            // LoadProject adds the media path itself, so the six characters of "media/" come off
            // here, while LoadBank takes the full name. The logged text has the full name in both
            // cases.
            result = engine->LoadProject(name.substr(6).c_str(), &p);
        } else if (name == "media/ui.fsb") {
            result = Group("Game/ui")->LoadEventData();
        } else {
            QirSoundBank* bank = nullptr;
            result = engine->LoadBank(c.file, name == "media/stream.fsb", &bank);
        }
        // Empty content gives two codes: a bank loaded whole is found bad, while a streamed one
        // runs into the end of the file.
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(log.Contains(std::string("Sound file '") + c.file +
                                 "' cannot be loaded: " + QirSoundErrorString(c.result)));
    }
}

TEST(SoundBankFormat, RoundTripAndDamagedImages) {
    std::vector<uint8_t> image;
    // Different channel counts, rates and lengths make mixed-up entries show. The samples are 3 *
    // 1 and 2 * 2 values, 6 + 8 = 14 bytes.
    ASSERT_TRUE(QirSoundBankWrite({Constant("a", 7, 3), Constant("b", -2, 2, 2, 22050)}, image, nullptr));
    QirSoundBank bank;
    ASSERT_TRUE(bank.ParseTable(image.data(), image.size(), image.size()));
    bank.TakeSamples(image.data());
    ASSERT_NE(bank.Find("b"), nullptr);
    EXPECT_EQ(bank.Find("b")->sampleRate, 22050u);
    EXPECT_EQ(bank.Find("b")->samples, std::vector<int16_t>(4, -2));
    EXPECT_EQ(bank.SampleBytes(), 3u * 2 + 4u * 2);

    // Cuts a copy to `size` bytes and then changes one byte, so each case starts from the good
    // image. An index at or past the cut changes nothing, which lets a case test the size alone.
    auto damaged = [&](size_t at, uint8_t value, size_t size) {
        std::vector<uint8_t> copy(image.begin(), image.begin() + long(size));
        if (at < copy.size()) copy[at] = value;
        QirSoundBank b;
        return b.ParseTable(copy.data(), copy.size(), copy.size());
    };
    EXPECT_FALSE(damaged(0, 'X', image.size()));     // magic
    EXPECT_FALSE(damaged(99, 0, image.size() - 1));  // data cut short
    EXPECT_FALSE(damaged(10, 'b', image.size()));    // duplicate name "b"
    EXPECT_FALSE(damaged(15, 3, image.size()));      // three channels
    EXPECT_FALSE(damaged(4, 200, image.size()));     // count beyond the table

    std::string error;
    // Find looks samples up by name, so two with the same name could not both be reached; the
    // writer refuses them just as the parser does above.
    EXPECT_FALSE(QirSoundBankWrite({Constant("a", 0, 1), Constant("a", 0, 1)}, image, &error));
    EXPECT_FALSE(error.empty());
    QirSoundBankSource odd = Constant("s", 0, 3, 2);
    // Three stereo frames are 6 values; with 5 left, the last frame lacks its right sample.
    odd.samples.pop_back();
    EXPECT_FALSE(QirSoundBankWrite({odd}, image, nullptr));
}

TEST(SoundBankFormat, ReadsSixteenBitWave) {
    // 44-byte header, stereo 16-bit at 8000 Hz, two frames.
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A',  'V',  'E',  'f',
                                'm', 't', ' ', 16,  0,  0, 0, 1, 0,   2,    0,    0x40, 0x1F,
                                0,   0,   0,   0,   0,  0, 4, 0, 16,  0,    'd',  'a',  't',
                                'a', 8,   0,   0,   0,  1, 0, 2, 0,   0xFF, 0xFF, 4,    0};
    QirSoundBankSource s;
    ASSERT_TRUE(QirSoundReadWav(wav.data(), wav.size(), s, nullptr));
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.sampleRate, 8000u);
    EXPECT_EQ(s.samples, (std::vector<int16_t>{1, 2, -1, 4}));
    wav[20] = 3;  // not PCM
    EXPECT_FALSE(QirSoundReadWav(wav.data(), wav.size(), s, nullptr));
}

}  // namespace

// A loud moment (music, several effects at once, more starting as the player
// jumps and dashes) reaches the device below full scale: the limiter turns it
// down instead of clipping, and the music before and after keeps its level.
TEST_F(SoundEngineTest, LoudSceneNeverReachesFullScale) {
    ASSERT_EQ(Group("Game/ui")->LoadEventData(), QIR_SOUND_OK);
    ASSERT_EQ(Group("Game/tracks")->LoadEventData(), QIR_SOUND_OK);
    std::vector<int16_t> out;
    int peak = 0, fullScale = 0;
    // Mixes `frames` in the device's block size; answers the last frame's left sample.
    auto device = [&](int frames) {
        out.assign(size_t(frames) * 2, 0);
        // The last block is shorter when needed: 22050 frames are 43 blocks of 512 and one of 34.
        // The peak and the full-scale count gather over all calls, so they cover the whole scene.
        for (int done = 0; done < frames; done += 512)
            engine->MixS16(out.data() + size_t(done) * 2, std::min(512, frames - done));
        for (int16_t s : out) {
            peak = std::max(peak, std::abs(int(s)));
            if (s >= 32767 || s <= -32767) ++fullScale;
        }
        return out[out.size() - 2];
    };
    Play("Game/tracks/theme");  // 0.25 of full scale
    EXPECT_NEAR(device(4096), 8192, 1) << "the music alone passes unchanged";

    std::vector<QirSoundEvent> effects;
    for (int step = 0; step < 6; ++step) {
        // Each step adds a looping tone, and 2048 is even, so a new one starts in step with those
        // already running. By the sixth, 6 * 0.5 plus 0.25 of music and 0.25 of "short" reach 3.5
        // times full scale before limiting.
        effects.push_back(Play("Game/ui/buzz"));  // +-0.5 each, in phase
        Play("Game/ui/short");
        device(2048);
    }
    EXPECT_EQ(fullScale, 0) << "peak " << peak;
    EXPECT_LE(peak, int(QirSoundLimiter::kCeiling * 32767.0f) + 1);
    EXPECT_GT(peak, 26000) << "a loud scene stays loud";

    for (QirSoundEvent e : effects) engine->StopEvent(e, true);
    // Half a second after the tones stop, the music must be back within 82, one percent of its
    // level.
    EXPECT_NEAR(device(44100 / 2), 8192, 82) << "the gain comes back after the release";
}

TEST(SoundLimiter, TurnsDownSmoothlyAndRecovers) {
    QirSoundLimiter limiter(44100, 1);
    std::vector<float> signal(44100, 0.5f);
    for (size_t i = 4000; i < 8000; ++i) signal[i] = 2.0f;  // four times over the ceiling
    std::vector<float> out = signal;
    limiter.Process(out.data(), int(out.size()));
    const int delay = QirSoundLimiter::kLookAheadFrames;
    float largestStep = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_LE(std::fabs(out[i]), QirSoundLimiter::kCeiling) << i;
        if (i >= size_t(delay)) {
            // The output lags the input by the look-ahead, so each sample is divided by the input
            // `delay` frames earlier. The signal has no zeros, so the quotient is the gain that
            // was applied.
            const float gain = out[i] / signal[i - delay];
            if (i > size_t(delay))
                largestStep = std::max(largestStep, std::fabs(gain - out[i - 1] / signal[i - 1 - delay]));
        }
    }
    EXPECT_EQ(out[3000], 0.5f) << "under the ceiling nothing changes";
    EXPECT_NEAR(out[6000], QirSoundLimiter::kCeiling, 1e-4f);
    // The gain falls over the look-ahead, never in one step...
    EXPECT_LT(largestStep, 1.0f / float(delay));
    // ...and rises back within a few release times.
    EXPECT_NEAR(out[44099], 0.5f, 0.005f);
    // The input ends about 36100 frames, or 0.8 s, after the burst does, which has to be long
    // enough for the gain to return almost to 1.
    EXPECT_NEAR(limiter.GetGain(), 1.0f, 0.01f);
}
