// The HUD's warning of a giant in the running game, with the shipped windows
// and giant models: it stands on screen where the giant's beam leaves from
// (the head of its model), not at the giant's feet, and follows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "CameraProjection.h"
#include "GiantComponent.h"
#include "MainFlowNode.h"
#include "NuvApplicationParameters.h"
#include "NuvUINode.h"
#include "ObjectKindDefinition.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "QirHUDUpdater.h"
#include "ScriptedGame.h"
#include "TerrainManager.h"

namespace {

// Where a warning stands and where it would stand for two world points, in
// the warnings' normalised screen space.
struct Reading {
    NuvVector3 anchor;
    NuvVector2 beam, feet;
};

class WarningGame : public ScriptedGame {
public:
    std::vector<Reading> readings;

    void Tick() override {
        QirApplication::Tick();
        MainFlowNode* node = Main();
        if (finished || !ReachPlay()) return;
        QirGameObject* unicorn = node->GetUnicornObject();
        if (!unicorn) return;
        if (!m_giant.Get()) {
            // A large giant ahead, as the course places one; it warns as the
            // unicorn comes near.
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
        // The HUD places it at each step; here with the camera of the frame.
        node->GetHUD()->Step(node->GetGameWorld()->GetContext(), 0.0f);
        Read(node);
        if (readings.size() >= 20) Done();
    }

private:
    void Read(MainFlowNode* node) {
        QirGameObject* giant = m_giant.Get();
        NuvUINode* warning = node->GetHUD()->Find("Node_Screen/giant_warning_0");
        GryCamera* camera = node->GetGameWorld()->GetMainCamera();
        if (!giant || !warning || !camera) return;
        const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
        const float width = float(parameters->m_framebufferWidth);
        const float height = float(parameters->m_framebufferHeight);
        auto place = [&](const NuvVector3& p) {
            const NuvVector2 screen = ProjectToScreen(*camera, p);
            return NuvVector2{std::clamp(screen.x / width, 0.0f, 1.0f),
                              std::clamp(screen.y / height, 0.0f, 1.0f)};
        };
        readings.push_back({warning->GetAnchor(),
                            place(giant->GetComponent<GiantComponent>()->GetBeamOriginWorld()),
                            place(giant->GetPosition())});
    }
    QirGameObjectHandle m_giant;
};

TEST(GiantWarning, StandsWhereTheGiantsBeamLeavesFrom) {
    std::vector<Reading> readings;
    std::vector<std::string> log;
    const int status = zovtest::RunGameInProcess<WarningGame>("giant_warning", 6000, [&](WarningGame& game) {
        readings = game.readings;
        log = game.log;
    });
    ASSERT_EQ(0, status);
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    ASSERT_EQ(readings.size(), 20u);
    for (const Reading& r : readings) {
        // The giant's head is well above its feet on screen.
        ASSERT_GT(std::fabs(r.beam.y - r.feet.y), 0.02f);
        EXPECT_NEAR(r.anchor.x, r.beam.x, 1e-4f);
        EXPECT_NEAR(r.anchor.y, r.beam.y, 1e-4f);
    }
}

}  // namespace
