// The world select in the whole game, before any game and again after one:
// each world's planet is drawn (shown, its centre over its world's marker and
// inside the window) on every frame while the screen is up, at the game's own
// size and in a narrow window. The markers keep far enough from the window's
// sides for the whole planet (its outer ring reaches about a fifth of a 4:3
// window's width from its centre) and stand in the same place both times.
//
// The game runs on the whole-app harness's fixed frame and its generator is
// seeded as PLAY is pressed: the game played between the visits is the same
// every run, whatever this machine's speed; every step waits on the game's
// state or its steps.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "WholeAppHarness.h"
#include "CameraProjection.h"
#include "GryCamera.h"
#include "ModelUtilities.h"
#include "NuvPoolIterableMemory.h"
#include "NuvView.h"
#include "QirDaxonRenderableComponent.h"
#include "QirGameObject.h"
#include "QirGameWorld.h"
#include "QirUITimers.h"
#include "ZovTestSupport.h"
#include "ZovUITestSupport.h"

namespace {

using wholeapp::WholeApp;

const char* const kMarkers[] = {"sky_select_button", "ice_select_button", "inferno_select_button"};
const char* const kPlanets[] = {"change_world_sky", "change_world_ice", "change_world_lava"};
// Frames the planets are watched for on each visit (one second of the game).
constexpr int kWatchedFrames = 30;
// The game's steps the unicorn runs untouched before the game is left: it
// takes the menu camera far from where it stood (the seeded course keeps the
// unicorn running that long).
constexpr int kStepsPlayed = 240;
// How far a planet's centre may stand from its marker's, as a part of the
// window's width.
constexpr float kOverMarker = 0.03f;

// The world select's timer for the camera's pan up to the planets.
const char* const kPanTimer = "world_select_pan";

QirUITimers* PanTimer() {
    return QirWindowSystem::Get() ? QirWindowSystem::Get()->GetTimers() : nullptr;
}

NuvUINode* Marker(const char* tag) {
    QirWindow* window = QirWindowSystem::FindWindow("RootMenuWindow/WorldSelect");
    return window && window->GetRootNode() ? window->GetRootNode()->GetFirstChildWithTag(NuvString(tag))
                                           : nullptr;
}

bool MarkersShown() {
    if (!WholeApp::IsCurrent("WorldSelect")) return false;
    for (const char* tag : kMarkers)
        if (!Marker(tag) || !Marker(tag)->IsVisible()) return false;
    return true;
}

NuvVector2 MarkerCentre(const char* tag) {
    const zovtest::ScreenRect r = zovtest::ScreenRectOf(Marker(tag));
    return {0.5f * (r.left + r.right), 0.5f * (r.top + r.bottom)};
}

GryCamera* MainCamera() {
    QirGameWorld* world = WholeApp::Game() ? WholeApp::Game()->GetGameWorld() : nullptr;
    return world ? world->GetMainCamera() : nullptr;
}

// The screen points (pixels) of the shown models of that name: where their
// "locator" node, the centre the markers are placed over, was drawn.
std::vector<NuvVector2> DrawnAt(const char* model) {
    std::vector<NuvVector2> points;
    QirGameWorld* world = WholeApp::Game() ? WholeApp::Game()->GetGameWorld() : nullptr;
    GryCamera* camera = MainCamera();
    NuvPoolIterableMemory* pool =
        world ? world->GetPool(QirDaxonRenderableComponent::GetStaticTypeToken()) : nullptr;
    if (!pool || !camera) return points;
    for (void* item : *pool) {
        auto* renderable = static_cast<QirDaxonRenderableComponent*>(item);
        if (!renderable->m_visible || !renderable->GetOwner() || !renderable->GetOwner()->m_active ||
            !renderable->GetModel() || renderable->GetModelName() != NuvString(model))
            continue;
        points.push_back(ProjectToScreen(*camera, GetModelNodePosition(*renderable->GetModel(), "locator")));
    }
    return points;
}

// One visit of the world select.
struct Visit {
    // The markers' centres as parts of the window's width.
    std::vector<float> markers;
    // Per planet: the frames it was drawn over its marker inside the window,
    // and where it stood on the first frame it was not (parts of the window).
    std::vector<int> drawn = std::vector<int>(3, 0);
    std::vector<std::string> missed = std::vector<std::string>(3);
};

// True once the camera stands where it stood on the frame before (its pan
// has ended) and the screen is the one waited for.
class CameraRest {
public:
    bool Reached(bool screen) {
        GryCamera* camera = MainCamera();
        if (!camera || !screen) {
            m_haveEye = false;
            return false;
        }
        const NuvVector3 eye = camera->GetEyePosition();
        const bool still = m_haveEye && eye.x == m_eye.x && eye.y == m_eye.y && eye.z == m_eye.z;
        m_eye = eye;
        m_haveEye = !still;
        return still;
    }

private:
    NuvVector3 m_eye{};
    bool m_haveEye = false;
};

// Watches the planets, a frame at a time, while the world select is up.
class PlanetWatch {
public:
    explicit PlanetWatch(std::vector<Visit>& visits) : m_visits(visits) {}

    void Begin() {
        m_frames = 0;
        Visit visit;
        const float width = Width();
        for (const char* tag : kMarkers) visit.markers.push_back(MarkerCentre(tag).x / width);
        m_visits.push_back(visit);
    }
    // Looks once a frame; true once the planets have been watched long enough.
    bool Watched() {
        Visit& visit = m_visits.back();
        const float width = Width(), height = Height();
        for (size_t i = 0; i < 3; ++i) {
            const NuvVector2 marker = MarkerCentre(kMarkers[i]);
            bool drawn = false;
            std::string where = "not shown";
            for (const NuvVector2& at : DrawnAt(kPlanets[i])) {
                const bool inside = at.x >= 0.0f && at.x <= width && at.y >= 0.0f && at.y <= height;
                const bool over = std::fabs(at.x - marker.x) <= kOverMarker * width &&
                                  std::fabs(at.y - marker.y) <= kOverMarker * width;
                drawn = drawn || (inside && over);
                where = "at (" + std::to_string(at.x / width) + ", " + std::to_string(at.y / height) +
                        "), its marker at (" + std::to_string(marker.x / width) + ", " +
                        std::to_string(marker.y / height) + ")";
            }
            visit.drawn[i] += drawn;
            if (!drawn && visit.missed[i].empty())
                visit.missed[i] = "frame " + std::to_string(m_frames) + ": " + where;
        }
        return ++m_frames >= kWatchedFrames;
    }

private:
    static float Width() { return float(NuvApplicationParameters::GetGlobal()->m_framebufferWidth); }
    static float Height() { return float(NuvApplicationParameters::GetGlobal()->m_framebufferHeight); }

    std::vector<Visit>& m_visits;
    int m_frames = 0;
};

bool MainMenu() {
    return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU);
}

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

TEST_P(WorldSelectTest, EveryPlanetIsDrawnOverItsMarkerBeforeAndAfterAGame) {
    const WindowSize size = GetParam();
    WholeApp app;
    std::vector<Visit> visits;
    PlanetWatch watch(visits);
    CameraRest rest;
    int stepsAtPlay = 0;
    bool panTimerHeld = false;
    const std::vector<wholeapp::Step> worldSelect = {
        // The markers are placed over the planets when the pan's timer ends;
        // the timer counts this machine's seconds, the pan the game's fixed
        // frames: the timer is held until the pan has ended.
        {"world select", nullptr,
         [&] {
             WholeApp::RunMenuLua("ZovMenuWorlds(nil, nil)");
             panTimerHeld = PanTimer() && PanTimer()->GetTimer(kPanTimer) > 0.0f;
             if (PanTimer()) PanTimer()->PauseTimer(kPanTimer, true);
         },
         0, 900, [&] { return std::string("pan timer held ") + (panTimerHeld ? "yes" : "no"); }},
        {"pan ended", [&] { return rest.Reached(WholeApp::IsCurrent("WorldSelect")); },
         [] {
             if (PanTimer()) PanTimer()->ExpireTimer(kPanTimer);
         },
         0},
        {"world select settled",
         [] { return MarkersShown() && PanTimer() && PanTimer()->GetTimer(kPanTimer) <= 0.0f; },
         [&] { watch.Begin(); }, 0},
        {"planets watched", [&] { return watch.Watched(); }, nullptr, 0},
        {"world select left", nullptr, [] { WholeApp::RunMenuLua("ZovWorldSelectBack(nil, nil)"); }, 0},
        {"main menu back", [&] { return rest.Reached(MainMenu()); }, nullptr, 10},
    };
    std::vector<wholeapp::Step> steps = {
        {"main menu", MainMenu,
         [&] {
             if (size.width > 0) SDL_SetWindowSize(NuvView::GetMain()->GetWindow(), size.width, size.height);
         },
         10},
        {"window sized",
         [&] {
             return size.width <= 0 ||
                    NuvApplicationParameters::GetGlobal()->m_framebufferWidth == size.width;
         },
         nullptr, 10},
    };
    steps.insert(steps.end(), worldSelect.begin(), worldSelect.end());
    const std::vector<wholeapp::Step> game = {
        {"PLAY", nullptr,
         [&] {
             app.Seed(1234);
             app.Tap(WholeApp::Current(), "btn_play");
         },
         4},
        {"playing",
         [&] {
             if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS))
                 app.Tap(WholeApp::Current(), "btn_go");
             return WholeApp::Playing();
         },
         [&] { stepsAtPlay = WholeApp::Game()->GetStepCount(); }, 0, 1800},
        {"run",
         [&] {
             return WholeApp::Playing() && WholeApp::Game()->GetStepCount() - stepsAtPlay >= kStepsPlayed;
         },
         [&] { app.Key(SDLK_ESCAPE); }, 0},
        {"pause menu", [] { return WholeApp::IsCurrent("GamePause"); },
         [&] { app.Tap(WholeApp::Current(), "btn_quit"); }, 0},
        {"main menu after the game", MainMenu, nullptr, 10},
    };
    steps.insert(steps.end(), game.begin(), game.end());
    steps.insert(steps.end(), worldSelect.begin(), worldSelect.end());

    zovtest::TempDir home("worlds");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    EXPECT_EQ(summary.find("timed out"), std::string::npos) << summary;
    EXPECT_NE(summary.find("exit 0"), std::string::npos) << summary;
    int held = 0;
    for (size_t at = summary.find("pan timer held yes"); at != std::string::npos;
         at = summary.find("pan timer held yes", at + 1))
        ++held;
    EXPECT_EQ(held, 2) << summary;
    ASSERT_EQ(visits.size(), 2u) << "the world select was not seen before and after a game\n" << summary;
    const char* const when[] = {"before any game", "after a game"};
    for (size_t v = 0; v < 2; ++v)
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(visits[v].drawn[i], kWatchedFrames)
                << kPlanets[i] << " " << when[v] << " not drawn over its marker inside the window, first on "
                << visits[v].missed[i];
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(visits[0].markers[i], 0.2f) << kMarkers[i];
        EXPECT_LE(visits[0].markers[i], 0.8f) << kMarkers[i];
        EXPECT_NEAR(visits[1].markers[i], visits[0].markers[i], 0.01f)
            << kMarkers[i] << " moved after a game";
    }
    EXPECT_LT(visits[0].markers[0], visits[0].markers[1]);
    EXPECT_LT(visits[0].markers[1], visits[0].markers[2]);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WorldSelectTest, ::testing::Values(WindowSize{0, 0}, WindowSize{640, 720}));

}  // namespace
