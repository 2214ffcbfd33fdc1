// The world select in the whole game: each world's marker sits over its
// planet's centre, far enough from the window's sides for the whole planet
// (its outer ring reaches about a fifth of a 4:3 window's width from the
// centre), at the game's own size and in a narrow window, and in the same
// place when the screen is entered again.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "NuvFlowControlManager.h"
#include "NuvFlowNode.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "NuvView.h"
#include "QirApplication.h"
#include "QirMenuLua.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "ZovUITestSupport.h"

namespace {

const char* const kMarkers[] = {"sky_planet_marker", "ice_planet_marker", "inferno_planet_marker"};

class WorldsGame : public QirApplication {
public:
    // Per visit: the markers' centres as parts of the window's width.
    std::vector<std::vector<float>> visits;
    static inline int s_width = 0, s_height = 0;

    void Tick() override {
        QirApplication::Tick();
        if (m_done || !m_windowSystem || !m_flowControlManager || !m_menuLua) return;
        NuvFlowNode* active = m_flowControlManager->GetActiveNode();
        if (!active || active->GetName() != NuvString("MainFlowNode")) return;
        ++m_frames;
        if (m_step == 0 && MenuShows() && m_frames > 10) {
            if (s_width > 0) SDL_SetWindowSize(NuvView::GetMain()->GetWindow(), s_width, s_height);
            m_step = 1;
        } else if (m_step == 1 && (s_width <= 0 || m_parameters.m_framebufferWidth == s_width)) {
            m_menuLua->RunString("ZovMenuWorlds(nil, nil)");
            m_step = 2;
            m_frames = 0;
        } else if (m_step == 2 && MarkersShown() && m_frames > 120) {
            visits.push_back(MarkerCentres());
            m_menuLua->RunString("ZovWorldSelectBack(nil, nil)");
            m_step = visits.size() < 2 ? 3 : 4;
            m_frames = 0;
        } else if (m_step == 3 && MenuShows() && m_frames > 60) {
            m_step = 1;
        } else if (m_step == 4 || m_frames > 1500) {
            m_done = true;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }

private:
    bool MenuShows() const { return zovtest::MainMenuShows(m_windowSystem->GetUIManager()); }
    NuvUINode* Marker(const char* tag) const {
        QirWindow* window = QirWindowSystem::FindWindow("RootMenuWindow/WorldSelect");
        return window && window->GetRootNode() ? window->GetRootNode()->GetFirstChildWithTag(NuvString(tag))
                                               : nullptr;
    }
    bool MarkersShown() const {
        for (const char* tag : kMarkers)
            if (!Marker(tag) || !Marker(tag)->IsVisible()) return false;
        return true;
    }
    std::vector<float> MarkerCentres() const {
        std::vector<float> centres;
        for (const char* tag : kMarkers) {
            const NuvMatrix4& m = Marker(tag)->GetWorldTransform();
            const float width = Marker(tag)->GetDimensions().x * m.m[0];
            centres.push_back((m.m[12] + 0.5f * width) / float(m_parameters.m_framebufferWidth));
        }
        return centres;
    }

    int m_step = 0;
    int m_frames = 0;
    bool m_done = false;
};

struct WindowSize {
    int width, height;  // 0: the game's own
};

void PrintTo(const WindowSize& size, std::ostream* out) {
    if (size.width > 0)
        *out << size.width << " x " << size.height;
    else
        *out << "the game's own size";
}

class WorldSelectTest : public ::testing::TestWithParam<WindowSize> {};

TEST_P(WorldSelectTest, EveryPlanetIsWholeInTheWindowAndStaysPutOnReentry) {
    WorldsGame::s_width = GetParam().width;
    WorldsGame::s_height = GetParam().height;
    std::vector<std::vector<float>> visits;
    const int status = zovtest::RunGameInProcess<WorldsGame>("worlds", 3000,
                                                             [&](WorldsGame& game) { visits = game.visits; });
    EXPECT_EQ(0, status);
    ASSERT_EQ(visits.size(), 2u) << "the world select was not entered twice";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(visits[0][i], 0.2f) << kMarkers[i];
        EXPECT_LE(visits[0][i], 0.8f) << kMarkers[i];
        EXPECT_NEAR(visits[1][i], visits[0][i], 0.01f) << kMarkers[i] << " moved between visits";
    }
    EXPECT_LT(visits[0][0], visits[0][1]);
    EXPECT_LT(visits[0][1], visits[0][2]);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WorldSelectTest, ::testing::Values(WindowSize{0, 0}, WindowSize{640, 720}));

}  // namespace
