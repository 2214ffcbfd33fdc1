#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GameRunSupport.h"
#include "NuvControllerManager.h"
#include "NuvLog.h"
#include "NuvPlatformFolders.h"
#include "NuvPlatformMain.h"
#include "NuvTouchController.h"
#include "QirApplication.h"
#include "QirCommandLine.h"
#include "ZovTestSupport.h"

namespace {
struct Fired {
    long frame;
    std::string phase;
    int count;
    uintptr_t id;
    float x;
    float y;
};

// Keeps the touch controller's log lines.
struct TouchLogLines : NuvLogListener {
    std::vector<std::string>* lines = nullptr;
    void Receive(const char*, const char*, const char* text, const NuvTime&) override {
        if (lines && std::strncmp(text, "NuviOSTouchController:", 22) == 0) lines->push_back(text);
    }
};

SDL_Event Button(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.timestamp = SDL_GetTicks();
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = SDL_GetTicks();
    e.motion.which = 0;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// The game as it runs, with a hand on the mouse: after each frame it queues
// the SDL events of the next step of a drag, which the shell's event pump
// hands on before the following frame.
class DraggingGame : public QirApplication {
public:
    std::vector<Fired> fired;
    std::vector<std::string> logLines;

    void Tick() override {
        ++m_frame;
        if (!m_subscribed) {
            if (NuvControllerManager* manager = NuvControllerManager::Get()) {
                if (NuvTouchController* touch = manager->GetTouchController()) {
                    touch->OnTouchesBegan.AddMethod(this, &DraggingGame::Began);
                    touch->OnTouchesMoved.AddMethod(this, &DraggingGame::Moved);
                    touch->OnTouchesEnded.AddMethod(this, &DraggingGame::Ended);
                    touch->OnTouchesCancelled.AddMethod(this, &DraggingGame::Cancelled);
                    m_subscribed = true;
                    auto* listener = new TouchLogLines;
                    listener->lines = &logLines;
                    m_logListener = listener;
                    NuvLogAddListener(listener);
                }
            }
        }
        QirApplication::Tick();
        if (!m_subscribed) return;
        // Frame k queues the input that frame k + 1 sees.
        switch (m_step++) {
            case 0:
                Push(Button(SDL_MOUSEBUTTONDOWN, 100, 100));
                break;
            case 1:
                Push(Motion(120, 110));
                Push(Motion(140, 120));  // two reports in one frame: still one event
                break;
            case 2:
                Push(Motion(160, 130));
                break;
            case 3:
                Push(Button(SDL_MOUSEBUTTONUP, 160, 130));
                break;
            case 4:
                if (m_logListener) {
                    NuvLogRemoveListener(m_logListener);
                    delete m_logListener;
                    m_logListener = nullptr;
                }
                break;
            default:
                break;
        }
    }

    void Shutdown() override {
        if (m_logListener) {
            NuvLogRemoveListener(m_logListener);
            delete m_logListener;
            m_logListener = nullptr;
        }
        QirApplication::Shutdown();
    }

private:
    static void Push(SDL_Event event) { ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError(); }
    void Record(const char* phase, const NuvTouchEventList& touches) {
        if (touches.empty()) return;
        const NuvTouchEvent& t = touches.back();
        fired.push_back({m_frame, phase, (int)touches.size(), t.GetId(), t.Front().x, t.Front().y});
    }
    void Began(const NuvTouchEventList& t) { Record("began", t); }
    void Moved(const NuvTouchEventList& t) { Record("moved", t); }
    void Ended(const NuvTouchEventList& t) { Record("ended", t); }
    void Cancelled(const NuvTouchEventList& t) { Record("cancelled", t); }

    long m_frame = 0;
    int m_step = 0;
    bool m_subscribed = false;
    NuvLogListener* m_logListener = nullptr;
};
}  // namespace

// A mouse drag in the running game: the real shell loop pumps SDL events into
// the touch adapter, and the touch controller fires began, moved and ended,
// each once in its own frame, with the developer log showing each firing.
TEST(PlatformMainTest, MouseDragReachesTheGameOncePerFrame) {
    setenv("ZOV_LOG", "1", 1);
    std::vector<Fired> fired;
    std::vector<std::string> logLines;
    const int status = zovtest::RunGameInProcess<DraggingGame>("drag", 40, [&](DraggingGame& game) {
        fired = game.fired;
        logLines = game.logLines;
    });
    unsetenv("ZOV_LOG");
    ASSERT_EQ(0, status);

    ASSERT_EQ(4u, fired.size());
    const char* phases[] = {"began", "moved", "moved", "ended"};
    for (size_t i = 0; i < fired.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(phases[i], fired[i].phase);
        EXPECT_EQ(1u, fired[i].id);  // the mouse is touch 1
        if (i > 0) {
            EXPECT_EQ(fired[i - 1].frame + 1, fired[i].frame)
                << "one firing per frame, in consecutive frames";
        }
    }
    // Both reports of the busy frame are in its one moved event, newest last.
    EXPECT_EQ(2, fired[1].count);
    EXPECT_FLOAT_EQ(140.0f, fired[1].x);
    EXPECT_FLOAT_EQ(160.0f, fired[2].x);
    EXPECT_FLOAT_EQ(130.0f, fired[3].y);

    const std::vector<std::string> wantLog = {
        "NuviOSTouchController: began 1 touch(es)",
        "NuviOSTouchController: moved 2 touch(es)",
        "NuviOSTouchController: moved 1 touch(es)",
        "NuviOSTouchController: ended 1 touch(es)",
    };
    EXPECT_EQ(wantLog, logLines);
}
