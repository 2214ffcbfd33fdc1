#include "NuvViewController.h"

#include <SDL.h>

#include "NuvApplicationParameters.h"
#include "NuvFramework.h"
#include "NuvLog.h"
#include "NuvPlatformFolders.h"
#include "NuvSDLKeyboardMouseController.h"
#include "NuvSDLTextEntryLayer.h"
#include "NuvView.h"

NuvViewController::NuvViewController(NuvFramePacer::Clock clock) : m_pacer(clock) {
    m_pacer.SetFrameInterval(1);
}

NuvViewController::~NuvViewController() {
    delete m_view;
}

int NuvViewController::LoadView(bool openView) {
    NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    if (parameters) {
        parameters->m_bundlePath = (NuvPlatformFolders::GetBundleFolder() + "/").c_str();
        // Failures to create the folders are not fatal; the paths are kept.
        const std::string library = NuvPlatformFolders::GetLibraryFolder();
        if (!library.empty()) {
            const std::string privateDocuments = library + "/Private Documents";
            const std::string caches = library + "/Caches";
            NuvPlatformFolders::CreateFolderPath(privateDocuments, 0755);
            NuvPlatformFolders::CreateFolderPath(caches, 0755);
            parameters->m_privateDocumentsPath = (privateDocuments + "/").c_str();
            parameters->m_cachesPath = (caches + "/").c_str();
        }
    }

    NuvPlatformEvents::Create();
    if (openView && !m_view) {
        m_view = new NuvView();
        if (!m_view->Create("Zovrun 2", kViewWidth, kViewHeight)) {
            delete m_view;
            m_view = nullptr;
        }
    }

    NuvFramework* framework = NuvFramework::GetGlobal();
    return framework ? framework->Start() : 0;
}

void NuvViewController::ViewDidLoad() {
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    m_singleTouch = parameters && parameters->m_singleTouch;
    m_touchAdapter.SetSingleTouch(m_singleTouch);
    m_pacer.SetPaused(false);
}

bool NuvViewController::ViewDidLayoutSubviews() {
    if (m_laidOut) return false;
    m_laidOut = true;
    NuvFramework* framework = NuvFramework::GetGlobal();
    if (!framework) return false;
    framework->PostStart();
    if (!framework->IsInitialised()) return false;
    Update();
    return true;
}

void NuvViewController::Update() {
    if (NuvFramework* framework = NuvFramework::GetGlobal()) framework->Tick();
    ++m_updateCount;
}

bool NuvViewController::HandleInputEvent(const SDL_Event& event) {
    // A developer override of the content scale applies to mouse positions.
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    const float scale =
        parameters && parameters->m_contentScaleOverride > -1.0f ? parameters->m_contentScaleOverride : 0.0f;
    m_touchAdapter.SetSurface(0, 0, scale);
    // Text boxes take typed text and keys, and keep presses on them from the game.
    const bool taken = NuvSDLTextEntryLayer::Get()->HandleEvent(event);
    // Game keys see releases even when a text box took them, so none stays held.
    // The mouse's button reaches the game as a touch only, below.
    NuvSDLKeyboardMouseController* keys = NuvSDLKeyboardMouseController::Get();
    if (keys && (!taken || event.type == SDL_KEYUP)) keys->HandleEvent(event);
    if (taken) return true;
    return m_touchAdapter.HandleEvent(event);
}
