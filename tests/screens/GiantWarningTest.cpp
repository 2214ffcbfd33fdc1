// The HUD's warning of a giant in the running game, with the shipped windows
// and giant models, on the game's wide (16:9) window: the warning is drawn
// on the screen where the giant's beam leaves from (the head of its model,
// not its feet), near the window's edges too, where the HUD's safe zone does
// not reach; a giant beyond the edge has its warning at the edge.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "CameraProjection.h"
#include "GiantComponent.h"
#include "GryCamera.h"
#include "MainFlowNode.h"
#include "NuvApplicationParameters.h"
#include "NuvUINode.h"
#include "ObjectKindDefinition.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "QirHUDUpdater.h"
#include "QirWindowSystem.h"
#include "ScriptedGame.h"
#include "TerrainManager.h"
#include "ZovUITestSupport.h"

namespace {

// Where the giant's beam leaves from is put at a point of the screen given
// as fractions of its size; the warning should be drawn there.
struct WarningCase {
    const char* name;
    float x, y;
};
const WarningCase kWarningCases[] = {
    {"near the right edge", 0.96f, 0.35f},
    {"near the left edge", 0.05f, 0.6f},
    {"beyond the right edge", 1.3f, 0.5f},
};
constexpr int kFramesPerCase = 6;

// Pixels of a case's frame: where the beam's origin and the warning's centre
// are drawn.
struct Reading {
    int caseIndex;
    NuvVector2 beam, warning, beamFeetGap;
};

class WarningGame : public ScriptedGame {
public:
    std::vector<Reading> readings;
    float width = 0.0f, height = 0.0f;

    void Tick() override {
        QirApplication::Tick();
        MainFlowNode* node = Main();
        if (finished || !ReachPlay()) return;
        QirGameObject* unicorn = node->GetUnicornObject();
        if (!unicorn) return;
        if (!m_giant.Get()) {
            // A large giant ahead, as the course places one, warned of.
            const NuvVector3 at = unicorn->GetPosition();
            QirGameObject* giant = node->GetTerrainManager()->SpawnObject({at.x + 50.0f, at.y, 0.0f},
                                                                          NuvQuaternion(), kKindGiantLarge);
            if (!giant) {
                log.push_back("no giant from the pool");
                Done();
                return;
            }
            m_giant.Set(giant);
            m_eventsManager->GiantWarning.Fire(giant);
        }
        const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
        width = float(parameters->m_framebufferWidth);
        height = float(parameters->m_framebufferHeight);
        const int index = m_frame++ / kFramesPerCase;
        if (index >= int(std::size(kWarningCases))) {
            Done();
            return;
        }
        QirGameObject* giant = m_giant.Get();
        GryCamera* camera = node->GetGameWorld()->GetMainCamera();
        if (!giant || !camera) {
            log.push_back("the giant or the camera went away");
            Done();
            return;
        }
        // The giant moved so that its beam leaves from the case's point, with
        // the camera of this frame; the HUD places its warning at each step,
        // and the window system's sync brings the node there.
        auto* component = giant->GetComponent<GiantComponent>();
        const NuvVector3 beam = component->GetBeamOriginWorld();
        const NuvVector3 wanted =
            ScreenToPlane(*camera, kWarningCases[index].x * width, kWarningCases[index].y * height, beam.z);
        NuvVector3& position = giant->GetPositionForWrite();
        position = {position.x + wanted.x - beam.x, position.y + wanted.y - beam.y, position.z};
        node->GetHUD()->Step(node->GetGameWorld()->GetContext(), 0.0f);
        m_windowSystem->LateUpdate();
        NuvUINode* warning = node->GetHUD()->Find("Node_Screen/giant_warning_0");
        if (!warning || !warning->IsVisible()) {
            log.push_back("no warning shown");
            return;
        }
        const NuvVector2 beamPixels = ProjectToScreen(*camera, component->GetBeamOriginWorld());
        const NuvVector2 feetPixels = ProjectToScreen(*camera, giant->GetPosition());
        readings.push_back({index,
                            beamPixels,
                            DrawnCentre(warning),
                            {beamPixels.x - feetPixels.x, beamPixels.y - feetPixels.y}});
    }

private:
    // The point of the plane z = depth seen at the pixel.
    static NuvVector3 ScreenToPlane(GryCamera& camera, float x, float y, float depth) {
        const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
        const float w = float(parameters->m_framebufferWidth), h = float(parameters->m_framebufferHeight);
        NuvMatrix4 inverse;
        NuvMatrix4::Inverse(inverse, camera.GetViewProjection());
        auto at = [&](float ndcZ) {
            NuvVector4 p;
            NuvMatrix4::TransformPoint(p, inverse,
                                       NuvVector3{2.0f * x / w - 1.0f, 1.0f - 2.0f * y / h, ndcZ});
            return NuvVector3{p.x / p.w, p.y / p.w, p.z / p.w};
        };
        const NuvVector3 a = at(-1.0f), b = at(1.0f);
        const float t = (depth - a.z) / (b.z - a.z);
        return NuvVector3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, depth};
    }

    static NuvVector2 DrawnCentre(NuvUINode* node) {
        const zovtest::ScreenRect r = zovtest::ScreenRectOf(node);
        return NuvVector2{(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f};
    }

    QirGameObjectHandle m_giant;
    int m_frame = 0;
};

TEST(GiantWarning, IsDrawnWhereTheGiantsBeamLeavesFromUpToTheScreensEdges) {
    std::vector<Reading> readings;
    std::vector<std::string> log;
    float width = 0.0f, height = 0.0f;
    const int status = zovtest::RunGameInProcess<WarningGame>("giant_warning", 6000, [&](WarningGame& game) {
        readings = game.readings;
        log = game.log;
        width = game.width;
        height = game.height;
    });
    ASSERT_EQ(0, status);
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    // The game's own window is wider than the 4:3 safe zone the HUD spans.
    ASSERT_GT(width / height, 1.6f);
    ASSERT_EQ(readings.size(), std::size(kWarningCases) * kFramesPerCase);
    for (const Reading& r : readings) {
        const WarningCase& c = kWarningCases[r.caseIndex];
        SCOPED_TRACE(c.name);
        // The giant's head is well above its feet on screen.
        ASSERT_GT(std::fabs(r.beamFeetGap.y), 0.02f * height);
        // The warning keeps to the screen: beyond it, at its edge.
        const float x = std::clamp(r.beam.x, 0.0f, width), y = std::clamp(r.beam.y, 0.0f, height);
        EXPECT_NEAR(r.beam.x, c.x * width, 2.0f);
        EXPECT_NEAR(r.warning.x, x, 1.5f);
        EXPECT_NEAR(r.warning.y, y, 1.5f);
    }
}

}  // namespace
