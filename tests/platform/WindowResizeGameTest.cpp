// Resizing the game's window: the frame buffer, the UI and the cameras follow
// the new size, so a click lands on the button drawn under it.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>

#include "GameCamera.h"
#include "GameRunSupport.h"
#include "GryCamera.h"
#include "IGameFlow.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "NuvView.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirWindowSystem.h"
#include "SDLEventsTestSupport.h"
#include "ZovUITestSupport.h"

namespace {

using zovtest::FindShown;

// Once the main menu shows, the window goes from 1136 x 640 to 1024 x 768 (a
// squarer screen), and a player clicks where the play button now shows.
class ResizingGame : public QirApplication {
public:
    bool runStarted = false;
    int framebufferWidth = 0, framebufferHeight = 0;
    float uiCameraWidth = 0.0f, uiCameraHeight = 0.0f;
    float gameAspect = 0.0f;

    void Tick() override {
        QirApplication::Tick();
        if (!m_listening && m_eventsManager) {
            m_eventsManager->RunStarted.AddMethod(this, &ResizingGame::OnRunStarted);
            m_listening = true;
        }
        if (m_step == 0 && !MenuShows()) return;
        switch (m_step++) {
            case 0:
                SDL_SetWindowSize(NuvView::GetMain()->GetWindow(), 1024, 768);
                break;
            case 20: {
                // The safe zone (1024 x 768 units) fills the new screen: the
                // button's anchor (0.38, 0.86) of it is this pixel.
                framebufferWidth = m_parameters.m_framebufferWidth;
                framebufferHeight = m_parameters.m_framebufferHeight;
                const GryCamera* camera = m_windowSystem->GetCamera();
                uiCameraWidth = camera->m_right - camera->m_left;
                uiCameraHeight = camera->m_bottom - camera->m_top;
                if (IGameFlow* game = IGameFlow::GetActive(); game && game->GetGameCamera())
                    gameAspect = game->GetGameCamera()->GetAspect();
                Push(sdltest::Mouse(SDL_MOUSEBUTTONDOWN, 389, 660, SDL_GetTicks()));
                break;
            }
            case 21:
                Push(sdltest::Mouse(SDL_MOUSEBUTTONUP, 389, 660, SDL_GetTicks()));
                break;
            case 30: {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                Push(quit);
                break;
            }
            default:
                break;
        }
    }

private:
    bool MenuShows() const {
        if (!m_windowSystem) return false;
        NuvUIManager* ui = m_windowSystem->GetUIManager();
        for (int i = 0; i < ui->GetRootCount(); ++i)
            if (FindShown(ui->GetRoot(i), "btn_play")) return true;
        return false;
    }
    void OnRunStarted() { runStarted = true; }
    static void Push(SDL_Event event) { ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError(); }

    bool m_listening = false;
    int m_step = 0;
};

}  // namespace

TEST(WindowResizeGameTest, ClickAfterAResizeLandsOnThePlayButton) {
    bool started = false;
    int width = 0, height = 0;
    float cameraWidth = 0.0f, cameraHeight = 0.0f, aspect = 0.0f;
    const int status = zovtest::RunGameInProcess<ResizingGame>("resize", 400, [&](ResizingGame& game) {
        started = game.runStarted;
        width = game.framebufferWidth;
        height = game.framebufferHeight;
        cameraWidth = game.uiCameraWidth;
        cameraHeight = game.uiCameraHeight;
        aspect = game.gameAspect;
    });
    ASSERT_EQ(0, status);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_FLOAT_EQ(cameraWidth, 1024.0f);
    EXPECT_FLOAT_EQ(std::abs(cameraHeight), 768.0f);
    EXPECT_FLOAT_EQ(aspect, 1024.0f / 768.0f) << "the game's camera keeps the screen's shape";
    EXPECT_TRUE(started) << "the click at the play button's new place starts a run";
}
