#include "NuvAppDelegate.h"

#include <SDL.h>

#include "NuvApplicationParameters.h"
#include "NuvFramework.h"
#include "NuvLog.h"
#include "NuvServiceAddress.h"

namespace {
void SendState(int state) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvAppDelegate: application state %d", state);
    if (NuvFramework* framework = NuvFramework::GetGlobal()) {
        NUV_FRAMEWORK_MESSAGE message{NUV_FRAMEWORK_MESSAGE_APPSTATE, &state};
        framework->Notify(message);
    }
}
}  // namespace

NuvAppDelegate::NuvAppDelegate(NuvViewController* controller) : m_controller(controller) {}

NuvAppDelegate::~NuvAppDelegate() {
    delete m_controller;
}

bool NuvAppDelegate::DidFinishLaunching(bool openView, const char* url) {
    m_controller->LoadView(openView);
    m_controller->ViewDidLoad();
    // This platform launches with no options (no notification started it).
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get()) events->OnLaunchOptions.Fire(nullptr);
    if (m_controller->ViewDidLayoutSubviews()) FrameDone();
    // A URL the desktop started the game with arrives once start-up is done,
    // as an opened URL.
    if (url && url[0]) {
        // A link the game does not know was typed or passed on by mistake:
        // the person is told, and the game goes on as started without it.
        if (OpenURL(url))
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvAppDelegate: URL %s handled", url);
        else
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN,
                   "zovrun2: the link %s is not one the game knows; left unused",
                   NuvServiceAddress::Quote(url).c_str());
    }
    return true;
}

bool NuvAppDelegate::OpenURL(const char* url, const char* sourceApplication, const char* annotation) {
    NuvPlatformEvents* events = NuvPlatformEvents::Get();
    if (!events || !url) return false;
    bool handled = false;
    events->OnOpenURL.Fire(url, sourceApplication, annotation, handled);
    return handled;
}

void NuvAppDelegate::FrameDone() {
    if (m_launched) return;
    m_launched = true;
    // The launch completes as becoming active, whether or not the window
    // system ever reports focus (a bare X server does not).
    if (m_state == NuvLifeState::Inactive) ApplicationDidBecomeActive();
}

void NuvAppDelegate::ApplicationWillResignActive() {
    SendState(NUV_APPSTATE_WILL_RESIGN_ACTIVE);
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    m_controller->SetFrameInterval(parameters ? parameters->m_inactiveFrameInterval : 5);
    m_controller->Update();
    m_state = NuvLifeState::Inactive;
}

void NuvAppDelegate::ApplicationDidEnterBackground() {
    SendState(NUV_APPSTATE_DID_ENTER_BACKGROUND);
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get())
        events->OnEnterBackground.Fire(NuvPlatform::Graphics());
    m_controller->SetPaused(true);
    m_state = NuvLifeState::Background;
}

void NuvAppDelegate::ApplicationWillEnterForeground() {
    SendState(NUV_APPSTATE_WILL_ENTER_FOREGROUND);
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get())
        events->OnEnterForeground.Fire(NuvPlatform::Graphics());
    m_controller->SetPaused(false);
    m_state = NuvLifeState::Inactive;
}

void NuvAppDelegate::ApplicationDidBecomeActive() {
    SendState(NUV_APPSTATE_DID_BECOME_ACTIVE);
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    m_controller->SetFrameInterval(parameters ? parameters->m_activeFrameInterval : 1);
    m_state = NuvLifeState::Active;
}

void NuvAppDelegate::ApplicationWillTerminate() {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvAppDelegate: terminating");
    if (NuvFramework* framework = NuvFramework::GetGlobal()) {
        NUV_FRAMEWORK_MESSAGE message{NUV_FRAMEWORK_MESSAGE_TERMINATE, nullptr};
        framework->Notify(message);
    }
}

void NuvAppDelegate::FocusGained() {
    if (!m_launched) return;  // the launch itself reports becoming active
    if (m_state == NuvLifeState::Inactive)
        ApplicationDidBecomeActive();
    else if (m_state == NuvLifeState::Background)
        Restored();
}

void NuvAppDelegate::FocusLost() {
    if (m_launched && m_state == NuvLifeState::Active) ApplicationWillResignActive();
}

void NuvAppDelegate::Minimised() {
    if (m_state == NuvLifeState::Active) ApplicationWillResignActive();
    if (m_state == NuvLifeState::Inactive) ApplicationDidEnterBackground();
}

void NuvAppDelegate::Restored() {
    if (m_state != NuvLifeState::Background) return;
    ApplicationWillEnterForeground();
    // Restoring brings the game back to the front whether or not the window
    // manager also hands it the focus.
    if (m_launched) ApplicationDidBecomeActive();
}

void NuvAppDelegate::Terminate() {
    if (m_terminated) return;
    m_terminated = true;
    m_quitRequested = true;
    // Quitting passes through the same states as leaving the game, so state
    // is saved on the way out.
    if (m_state == NuvLifeState::Active) ApplicationWillResignActive();
    if (m_state == NuvLifeState::Inactive) ApplicationDidEnterBackground();
    ApplicationWillTerminate();
}

bool NuvAppDelegate::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            m_quitRequested = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    FocusGained();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    m_controller->HandleInputEvent(event);  // cancels held touches
                    FocusLost();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    Minimised();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    Restored();
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    m_quitRequested = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            Minimised();
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            Restored();
            break;
        case SDL_APP_TERMINATING:
            m_quitRequested = true;
            break;
        default:
            m_controller->HandleInputEvent(event);
            break;
    }
    return !m_quitRequested;
}
