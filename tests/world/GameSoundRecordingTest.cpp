// A played game heard through SDL's disk audio device: the game runs in this
// process with the shipped bundle, the music muted, and the capture is read
// back where the unicorn jumped and where it collected a pickup. The disk
// device writes in real time, so the capture's length when a step happens
// marks where that step's sound starts.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "MainFlowNode.h"
#include "NuvFlowControlManager.h"
#include "PickupComponent.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirEventsManager.h"
#include "QirGameObject.h"
#include "QirMenuLua.h"
#include "TerrainManager.h"
#include "UnicornComponent.h"

namespace {

std::string g_capture;

uintmax_t CaptureBytes() {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(g_capture, error);
    return error ? 0 : size;
}

class PlayedGame : public QirApplication {
public:
    uintmax_t jumpAt = 0, collectAt = 0;
    std::vector<std::string> log;

    void Tick() override {
        QirApplication::Tick();
        MainFlowNode* node = m_flowControlManager
                                 ? NuvCast<MainFlowNode>(m_flowControlManager->FindNode("MainFlowNode"))
                                 : nullptr;
        if (m_done || !node) return;
        ++m_frame;
        const int state = node->GetGameState();
        if (state != m_lastState) {
            log.push_back("frame " + std::to_string(m_frame) + " t=" + std::to_string(SDL_GetTicks()) +
                          ": state " + std::to_string(state) + " (step " + std::to_string(m_step) + ")");
            m_lastState = state;
        }
        // A run that ends before its sounds were taken, or a game that never
        // gets there, ends the test with what it saw instead of waiting.
        if (!m_start) m_start = SDL_GetTicks();
        if (m_step >= 1 && m_step <= 2 && m_playFrames > 0 && state > MainFlowNode::STATE_PLAY &&
            !collectAt) {
            log.push_back("the run ended before the pickup");
            Done();
            return;
        }
        if (SDL_GetTicks() - m_start > 180000) {
            log.push_back("gave up after 180 s at step " + std::to_string(m_step));
            Done();
            return;
        }
        switch (m_step) {
            case 0:  // the menu: into a game, music off
                if (m_flowControlManager->GetActiveNode() != node || state != 0) return;
                if (QirAudio* audio = QirAudio::Get()) audio->SetCategoryMute("music", true);
                m_eventsManager->ObjectCollected.AddMethod(this, &PlayedGame::OnCollected);
                m_menuLua->RunString("GAStartGame()");
                ++m_step;
                break;
            case 1:  // through the boosts, then a few frames of running (few: a
                     // slow machine's frames are long, and the course is not
                     // endless for a unicorn that never jumps)
                if (state == MainFlowNode::STATE_BOOSTS) m_menuLua->RunString("GABoostsContinue()");
                if (state != MainFlowNode::STATE_PLAY) return;
                if (++m_playFrames < 10) return;
                if (UnicornComponent* unicorn = Unicorn(node); unicorn && unicorn->CanJump()) {
                    unicorn->Jump();
                    jumpAt = CaptureBytes();
                    m_wait = SDL_GetTicks();
                    ++m_step;
                }
                break;
            case 2:  // a second later, the nearest pickup ahead comes to the unicorn
                if (SDL_GetTicks() - m_wait < 1000) return;
                if (!collectAt) PlacePickup(node);
                if (collectAt || SDL_GetTicks() - m_wait > 6000) {
                    m_wait = SDL_GetTicks();
                    ++m_step;
                }
                break;
            case 3:  // let the capture run past the last sound
                if (SDL_GetTicks() - m_wait < 1000) return;
                Done();
                break;
        }
    }

private:
    static UnicornComponent* Unicorn(MainFlowNode* node) {
        QirGameObject* object = node->GetUnicornObject();
        return object ? object->GetComponent<UnicornComponent>() : nullptr;
    }
    void PlacePickup(MainFlowNode* node) {
        QirGameObject* unicorn = node->GetUnicornObject();
        TerrainManager* terrain = node->GetTerrainManager();
        if (!unicorn || !terrain) return;
        const NuvVector3 at = unicorn->GetPosition();
        QirGameObject* best = nullptr;
        for (QirGameObject* object : terrain->GetLevelObjects()) {
            if (!object->GetComponent<PickupComponent>() || object->GetPosition().x < at.x + 2.0f) continue;
            if (!best || object->GetPosition().x < best->GetPosition().x) best = object;
        }
        if (!best) return;
        // The unicorn stands just short of it, at its height.
        const NuvVector3 pickup = best->GetPosition();
        unicorn->GetPositionForWrite() = {pickup.x - 0.5f, pickup.y, at.z};
    }
    void OnCollected(QirGameObject*) {
        if (!collectAt) collectAt = CaptureBytes();
    }
    void Done() {
        m_done = true;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }

    int m_step = 0, m_frame = 0, m_playFrames = 0, m_lastState = -1;
    uint32_t m_wait = 0, m_start = 0;
    bool m_done = false;
};

// The loudest left sample in the capture from byte `from` for `seconds`
// (16-bit stereo at 44100 Hz).
int PeakAfter(const std::vector<int16_t>& samples, uintmax_t from, double seconds) {
    const size_t first = size_t(from / 4) * 2;
    const size_t last = std::min(samples.size(), first + size_t(seconds * 44100) * 2);
    int peak = 0;
    for (size_t i = first; i < last; i += 2) peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

}  // namespace

TEST(GameSoundRecording, JumpsAndPickupsAreHeardInAPlayedGame) {
    zovtest::TempDir dir("sound_recording");
    g_capture = dir.path() + "/capture.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", g_capture.c_str(), 1);
    uintmax_t jumpAt = 0, collectAt = 0;
    std::string trace;
    zovtest::RunGameInProcess<PlayedGame>("sound_recording_home", 100000, [&](PlayedGame& game) {
        jumpAt = game.jumpAt;
        collectAt = game.collectAt;
        for (const std::string& line : game.log) trace += line + "\n";
    });
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_GT(jumpAt, 0u) << "the unicorn never jumped\n" << trace;
    ASSERT_GT(collectAt, 0u) << "no pickup was collected\n" << trace;

    std::ifstream in(g_capture, std::ios::binary);
    std::vector<int16_t> samples((std::filesystem::file_size(g_capture) + 1) / 2);
    in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2));
    // The device mixes a little ahead of what it has written. The gallop and
    // the wind stay well under the level of a jump or a pickup.
    EXPECT_GT(PeakAfter(samples, jumpAt, 0.4), 12000) << "no sound at the jump";
    EXPECT_GT(PeakAfter(samples, collectAt, 0.4), 12000) << "no sound at the pickup";
}
