#include "QirApplication.h"

#include "NuvControllerManager.h"
#include "NuvEVDS.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvUIManager.h"
#include "GryCamera.h"
#include "GryContext.h"
#include "GryGL.h"
#include "GryParticleSystemRegistry.h"
#include "GryRenderInterfaceOGLES2.h"
#include "GryRenderQueue.h"
#include "QirAppTime.h"
#include "QirAudio.h"
#include "QirGameFlowNode.h"
#include "QirGameWorld.h"
#include "CommunityServiceManager.h"
#include "QirReachabilityObserver.h"
#include "QirFacebookProvider.h"
#include "QirTweetComposePage.h"
#include "QirVantryManager.h"
#include "UIAnimationSequenceManager.h"
#include "SocialScreenshot.h"
#include "QirPlatformAlert.h"
#include "QirWindowSystem.h"
#include "QirSocial.h"
#include "GameProfile.h"
#include "QirAdPageWindow.h"
#include "QirAdvertisingManager.h"
#include "QirApplicationShared.h"

using namespace qirapp;

namespace {

// While the debug free-fly camera is on, the world is drawn from the eye of
// the renderer camera it steers: the world's own camera takes that pose for
// the render phase and gets its own back afterwards, so the game's camera
// and everything that reads it in the update never see the aid.
class DebugCameraView {
public:
    DebugCameraView(const GryCamera* debug, GryCamera* world) : m_world(debug ? world : nullptr) {
        if (!m_world) return;
        m_eye = m_world->m_eye;
        m_target = m_world->m_target;
        Pose(debug->m_eye, debug->m_target);
    }
    ~DebugCameraView() {
        if (m_world) Pose(m_eye, m_target);
    }
    DebugCameraView(const DebugCameraView&) = delete;
    DebugCameraView& operator=(const DebugCameraView&) = delete;

private:
    void Pose(const NuvVector3& eye, const NuvVector3& target) {
        m_world->m_eye = eye;
        m_world->m_target = target;
        m_world->m_dirty = 1;
        m_world->Update();
    }

    GryCamera* m_world;
    NuvVector3 m_eye;
    NuvVector3 m_target;
};

}  // namespace

// ---------------------------------------------------------------------------
// Frames

void QirApplication::TickApplication() {
    // Before start-up has finished there is nothing to run a frame over.
    if (!IsInitialised()) return;
    NuvMemScopedTag tag(TAG_TICK);
    UpdatePhase();
    LateUpdatePhase();
    {
        QirGameFlowNode* main = m_debugFreeFlyCamera ? FindMainFlowNode() : nullptr;
        QirGameWorld* world = main ? main->GetWorld() : nullptr;
        DebugCameraView view(m_debugFreeFlyCamera ? m_debugCamera : nullptr,
                             world ? world->GetMainCamera() : nullptr);
        RenderPhase();
    }
    ++m_frameCount;
}

void QirApplication::UpdatePhase() {
    NuvMemScopedTag tag(TAG_UPDATE);
    NuvTimeStep step{};
    if (m_appTime) {
        m_appTime->Tick();
        m_appTime->GetRealTimeSource()->NextStep();
        m_appTime->GetRealTimeSource()->GetStep(step);
    }
    m_platform.Tick();
    QirPollReachabilityObserver();
    if (m_controllerManager) m_controllerManager->Update();
    if (m_windowSystem) m_windowSystem->Update(step);
    if (m_flowControlManager && !m_gameUpdatePaused) m_flowControlManager->Update(step);
    if (m_animationSequenceManager) m_animationSequenceManager->Update(step);
    if (m_audio) m_audio->Update(step.delta.ToSeconds());
    if (m_evds && !m_gameUpdatePaused) m_evds->Update(step, 0);
    // The remote script debugger's channel answers between frames' scripts.
    if (m_debugObject) m_debugObject->Update(step.delta.ToSeconds());
    NuvFramework::Tick();
}

void QirApplication::LateUpdatePhase() {
    NuvMemScopedTag tag(TAG_LATE_UPDATE);
    NuvTimeStep step{};
    if (m_appTime) m_appTime->GetRealTimeSource()->GetStep(step);
    if (m_vantryManager) m_vantryManager->Update();
    for (QirSocial* social : m_socialNetworks) {
        if (social) social->Update();
    }
    if (m_facebookProvider) m_facebookProvider->Pump();
    if (m_tweetComposePage) m_tweetComposePage->Pump();
    if (m_flowControlManager && !m_gameUpdatePaused) m_flowControlManager->ProcessNodeChange(step);
    // The platform's alerts (an upgrade demand, the store unreachable) over every popup.
    QirPlatformAlert::Update(m_windowSystem);
    if (m_windowSystem) m_windowSystem->LateUpdate();
    // The ad packages' clocks, their page and the foreground interstitial.
    if (m_advertising) m_advertising->Update(step.delta.ToSeconds());
    if (m_adPage) m_adPage->Update(step.delta.ToSeconds());
    if (m_gameProfile && m_gameProfile->GetCommunityServices())
        m_gameProfile->GetCommunityServices()->DeleteFinishedRequests();
    if (g_outsidePages.crossPromo) g_outsidePages.crossPromo->LateUpdate();
    m_platform.LateTick();
}

void QirApplication::RenderPhase() {
    NuvMemScopedTag tag(TAG_RENDER);
    if (!m_renderEnabled) return;
    GryRenderInterfaceOGLES2* renderInterface = m_renderer ? m_renderer->GetRenderInterface() : nullptr;
    GryRenderQueue* queue = m_renderer ? m_renderer->GetRenderQueue() : nullptr;
    if (renderInterface) {
        renderInterface->BeginFrame();
        renderInterface->Clear();
    }
    // The main flow node's world draws the models it queued once, off screen
    // (a store preview's world is left alone).
    if (NuvFlowNode* node = m_flowControlManager ? m_flowControlManager->GetActiveNode() : nullptr) {
        auto* gameNode = NuvCast<QirGameFlowNode>(node);
        if (gameNode && gameNode->GetWorld() && node->CastByName("MainFlowNode"))
            gameNode->GetWorld()->WarmUpQueuedModels();
    }
    // A requested screenshot draws its own window this frame and reads the
    // frame back before it is presented.
    const bool capture = m_socialScreenshot && m_socialScreenshot->IsCaptureRequested();
    // The world is drawn whole before the UI, which lies over all of it: not
    // at all while a window covers the whole screen opaquely.
    const bool covered = !capture && m_windowSystem && m_windowSystem->GetUIManager()->CoversScreen();
    auto scene = [&] {
        if (m_flowControlManager && !covered) m_flowControlManager->Render();
        // A covered scene submits nothing, but its expired particles go as
        // every frame's submission lets them go.
        GryParticleSystemRegistry* particles = m_renderer ? m_renderer->GetParticleSystems() : nullptr;
        if (covered && particles) particles->RemoveDead();
    };
    auto overlay = [&] {
        if (capture) m_socialScreenshot->PrepareCapture();
        if (m_windowSystem) m_windowSystem->Render();
    };
    if (queue) {
        queue->DrawSceneThenOverlay(scene, overlay);
    } else {
        scene();
        overlay();
    }
    if (capture) {
        m_socialScreenshot->OnFrameRendered(true, 0);
        m_socialScreenshot->ClearRequest();
    }
    if (renderInterface) renderInterface->EndFrame();
    // The developer log reports the GL work of every 60th frame: the draws
    // and the queued items they drew (some draws draw several).
    const uint32_t items = queue ? queue->TakeEntriesDrawn() : 0;
    if (g_developerLog && m_frameCount % 60 == 0) {
        const GryGL::FrameCounts& counts = GryGL::GetFrameCounts();
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_INFO,
               "Frame %d: %u draws of %u items, %u program switches, %u texture binds, %u states",
               m_frameCount, counts.draws, items, counts.programSwitches, counts.textureBinds,
               counts.stateApplications);
    }
    GryGL::ResetFrameCounts();
}
