#include "QirApplication.h"

#include <algorithm>
#include <cmath>

#include "NuvControllerManager.h"
#include "NuvCore.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvResourceFactory.h"
#include "NuvStreamingPackFileDriver.h"
#include "NuvGLSurface.h"
#include "NuvSDLKeyboardMouseController.h"
#include "GryContext.h"
#include "GryRenderQueue.h"
#include "GryTextureLoaderPNG.h"
#include "GryTextureLoaderPVRT.h"
#include "GryTextureLoaderRegistry.h"
#include "QirConsoleSettings.h"
#include "QirInputActions.h"
#include "QirReachabilityObserver.h"
#include "QirWindowSystem.h"
#include "QirApplicationShared.h"

using namespace qirapp;

int QirApplication::InitialiseApplicationRenderer() {
    NuvMemScopedTag tag(TAG_INITIALISE_RENDERER);
    if (NuvFramework::InitialiseRenderer() != 1) return 0;
    const GryResourcePoolSizes sizes{{8000, 100, 500, 8000, 500, 500}};
    m_renderer = new GryContext(&sizes);
    if (GryRenderQueue* queue = m_renderer->GetRenderQueue())
        queue->SetKeyCallbacks(&EncodeSortKey, &DecodeSortKey);
    m_pngLoader = new GryTextureLoaderPNG();
    m_pvrLoader = new GryTextureLoaderPVRT();
    m_renderer->GetTextureLoaders()->Register("png", m_pngLoader);
    m_renderer->GetTextureLoaders()->Register("pvr", m_pvrLoader);
    // Runs after the renderer's own layout handler has rebuilt the frame buffer.
    m_layoutSurface = NuvGLSurface::GetMain();
    if (m_layoutSurface) m_layoutSurface->OnLayout.AddMethod(this, &QirApplication::OnScreenLayout);
    return 1;
}

int QirApplication::InitialiseApplicationInput() {
    NuvMemScopedTag tag(TAG_INITIALISE_INPUT);
    const int result =
        QirInputActions::Initialise(m_parameters.m_framebufferWidth, m_parameters.m_framebufferHeight,
                                    m_controllerManager, m_menuActions, m_gameActions);
    // Keyboard and mouse stand in for the on-screen game controls.
    (new NuvSDLKeyboardMouseController())
        ->Attach(m_controllerManager ? m_controllerManager->GetController(0) : nullptr, m_gameActions);
    return result;
}

int QirApplication::ShutdownApplicationInput() {
    const int result = QirInputActions::Shutdown(m_controllerManager, m_menuActions, m_gameActions);
    delete NuvSDLKeyboardMouseController::Get();  // after the action sets that bind it
    return result;
}

int QirApplication::InitialiseApplicationReachability() {
    NuvMemScopedTag tag(TAG_INITIALISE_REACHABILITY);
    QirCreateReachabilityObserver();
    return 1;
}

int QirApplication::ShutdownApplicationOnline() {
    // (The online manager and the social platforms go earlier, in
    // ShutdownApplication.)
    QirReleaseReachabilityObserver();
    return 0;
}

int QirApplication::MountPacks() {
    NuvString common;
    NuvString::Format(common, "%s:", "qlcmn");
    NuvFileSystem::AddSearchPath(common.c_str());
    NuvFileSystem::AddSearchPath("fs:data/ios/");
    NuvFileSystem::AddSearchPath("fs:");
    return 1;
}

int QirApplication::MountPaths() {
    for (const NuvString* path :
         {&m_parameters.m_bundlePath, &m_parameters.m_privateDocumentsPath, &m_parameters.m_cachesPath}) {
        NuvString prefix;
        NuvString::Format(prefix, "fs:%s", path->c_str());
        NuvFileSystem::AddSearchPath(prefix.c_str());
    }
    return 1;
}

int QirApplication::MountCommonPack() {
    NuvString path;
    NuvString::Format(path, "fs:%s", "qlcmn.pak");
    const char* rest = nullptr;
    if (!NuvFileSystem::GetDriver("fs:", &rest)) return 1;
    NuvFileInfo info;
    if (NuvFileSystem::GetFileInfo(path.c_str(), &info)) {
        auto* driver = new NuvStreamingPackFileDriver(path.c_str(), 2, true);
        if (!NuvFileSystem::Mount("qlcmn", driver)) delete driver;
    }
    return 1;
}

// The engine core: the three folder mounts and the global resource set. The
// log stays closed (the developer switch ZOV_LOG opens it on stderr).
bool QirApplication::InitialiseCore() {
    g_developerLog = NuvLogInitFromEnvironment();
    if (NuvCore::Initialise(0, 0) != 1) return false;
    m_coreInitialised = true;
    return true;
}

void QirApplication::ShutdownCore() {
    if (!m_coreInitialised) return;
    NuvCore::Shutdown();
    NuvResourceFactory::Destroy();
    g_developerLog = false;
    m_coreInitialised = false;
}

// ---------------------------------------------------------------------------
// Screen metrics

void QirApplication::OnScreenLayout() {
    ComputeScreenMetrics();
    if (m_windowSystem) m_windowSystem->LayOutScreen();
}

void QirApplication::ComputeScreenMetrics() {
    QirApplicationParameters& p = m_parameters;
    const float w = float(p.m_framebufferWidth);
    const float h = float(p.m_framebufferHeight);
    if (w <= 0.0f || h <= 0.0f) return;
    p.m_aspectRatio = w / h;
    // The interface is laid out on a 1024 x 768 safe zone: a wide window
    // shows it at the window's height with room at the sides, a window
    // narrower than 4:3 at the window's width with room above and below, so
    // a window of any shape shows all of it.
    const float scale = std::min(h / 768.0f, w / 1024.0f);
    p.m_uiScaleX = p.m_uiScaleY = scale;

    float resolutionWidth = 1024.0f, resolutionHeight = 768.0f;
    if (m_consoleSettings) m_consoleSettings->GetResolution(resolutionWidth, resolutionHeight);
    p.m_referenceFactorX = p.m_referenceFactorY = 768.0f / resolutionHeight;

    p.m_virtualScreen.bottom = int(std::ceil(h / scale));
    p.m_virtualScreen.right = int(std::floor(w / scale));
    const int virtualHeight = p.m_virtualScreen.bottom;
    const int virtualWidth = p.m_virtualScreen.right;
    const int virtualLeft = p.m_virtualScreen.left;
    const int virtualTop = p.m_virtualScreen.top;

    const float margin = std::max(0.0f, float(virtualWidth - virtualLeft - 1024) * 0.5f);
    const float marginY = std::max(0.0f, float(virtualHeight - virtualTop - 768) * 0.5f);
    p.m_safeRect.top = virtualTop + int(std::ceil(marginY));
    p.m_safeRect.bottom = virtualHeight - int(std::floor(marginY));
    p.m_safeRect.left = virtualLeft + int(std::ceil(margin));
    p.m_safeRect.right = virtualWidth - int(std::floor(margin));
    p.m_pixelOffsetX = std::ceil(scale * margin);
    p.m_pixelOffsetY = std::ceil(scale * marginY);
}
