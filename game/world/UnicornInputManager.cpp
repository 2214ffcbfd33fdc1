#include "UnicornInputManager.h"

#include "EventLink.h"
#include "GameInput.h"
#include "NuvApplicationParameters.h"
#include "NuvControlActionManager.h"
#include "NuvLog.h"
#include "QirEventsManager.h"
#include "QirGameObject.h"
#include "QirProfileStore.h"
#include "UnicornComponent.h"

namespace {
const int kActionJump = 0;
const int kActionDash = 1;
}  // namespace

UnicornInputManager::UnicornInputManager(QirGameWorld* world, GameCamera* camera, QirEventsManager* hub)
    : m_world(world), m_camera(camera), m_hub(hub) {
    Subscribe(true);
}

UnicornInputManager::~UnicornInputManager() {
    Subscribe(false);
}

void UnicornInputManager::Subscribe(bool add) {
    if (!m_hub) return;
    // The hub's WishEnded is the start of a wish's play, WishLost its end,
    // RunIntroEnded a restart.
    LinkEvent(add, m_hub->WishEnded, this, &UnicornInputManager::OnEnableWish);
    LinkEvent(add, m_hub->WishLost, this, &UnicornInputManager::OnDisableWish);
    LinkEvent(add, m_hub->RunIntroEnded, this, &UnicornInputManager::OnDisable);
    LinkEvent(add, m_hub->CreditsStarted, this, &UnicornInputManager::OnEnable);
    LinkEvent(add, m_hub->CreditsEnded, this, &UnicornInputManager::OnDisable);
}

void UnicornInputManager::SetSources(GameInput* touches, NuvControlActionManager* actions,
                                     float screenWidth) {
    m_touches = touches;
    m_actions = actions;
    m_screenWidth = screenWidth;
    // What the buttons were pressed for before (the menus) is not for the unicorn.
    DropPresses();
}

void UnicornInputManager::LoadInputScheme(QirProfileStore* store) {
    if (!store) return;
    SetScheme(store->GetBool(NuvString("input_scheme_regular")),
              store->GetBool(NuvString("onscreen_controls")));
}

void UnicornInputManager::NotifySchemeChanged() {
    if (m_hub) m_hub->InputSchemeRefreshed.Fire();
}

UnicornInputManager::Action UnicornInputManager::TakeAction(int action) {
    Action state;
    if (action < 0 || action >= 2) return state;
    if (m_actions && action < m_actions->GetActionCount()) {
        const NuvControllerButton& value = m_actions->GetActionValue(0, action);
        state.down = value.IsPressed();
        // The count is read as it stands: a press made on a frame that ran no
        // step, or let go before this step, still counts here, and once.
        state.pressed = value.presses != m_seenPresses[action] || (state.down && !m_wasDown[action]);
        m_seenPresses[action] = value.presses;
    }
    m_wasDown[action] = state.down;
    // A tap let go before its step is down for that one step, as a frame's tap is.
    state.down = state.down || state.pressed;
    return state;
}

void UnicornInputManager::DropPresses() {
    TakeAction(kActionJump);
    TakeAction(kActionDash);
    if (m_touches) m_touches->Drop();
}

int UnicornInputManager::ComputeCommand(int unicornState, Action jumpAction, Action dashAction,
                                        bool& dashHeld) {
    bool jumpPresent = false, dashPresent = false;
    bool mouseJump = false, mouseDash = false;
    if (m_touches) {
        float screenWidth = m_screenWidth;
        if (screenWidth <= 0.0f) {
            const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
            screenWidth = parameters ? float(parameters->m_framebufferWidth) : 640.0f;
        }
        // The side the scheme gives the touch-down point.
        auto jumps = [this, screenWidth](const NuvTouchEvent& touch) {
            const float x = touch.GetSamples().back().x;
            return (x < screenWidth * 0.5f) != m_swapped;
        };
        for (const NuvTouchEvent& touch : m_touches->GetActiveTouches()) {
            // Each record is taken once: later steps copy it empty.
            const NuvTouchEvent copy = NuvTouchEvent::CopyLocked(touch);
            if (copy.GetSamples().empty()) continue;
            (jumps(copy) ? jumpPresent : dashPresent) = true;
        }
        // A held mouse button holds its side, as a held key does; a resting
        // finger does not.
        if (const NuvTouchEvent* mouse = m_touches->GetHeldMouse(); mouse && !mouse->GetSamples().empty())
            (jumps(*mouse) ? mouseJump : mouseDash) = true;
    }
    if (!jumpPresent) m_jumpHeld = false;
    if (!dashPresent) m_dashHeld = false;

    const bool dash = dashAction.pressed || (dashPresent && !m_dashHeld);
    const bool jump = jumpAction.pressed || (jumpPresent && !m_jumpHeld);
    const bool jumpDown = jumpAction.down || m_jumpHeld || mouseJump;
    dashHeld = dashAction.down || m_dashHeld || mouseDash;
    m_jumpHeld = jumpPresent;
    m_dashHeld = dashPresent;

    if (dash) return COMMAND_DASH;
    switch (unicornState) {
        case UnicornComponent::STATE_GLIDING:
        case UnicornComponent::STATE_FLYING:
            return jumpDown ? COMMAND_NONE : COMMAND_RELEASE_FLIGHT;
        case UnicornComponent::STATE_JUMPING:
            return jumpDown ? COMMAND_NONE : COMMAND_RELEASE_JUMP;
        default:
            return jump ? COMMAND_JUMP : COMMAND_NONE;
    }
}

void UnicornInputManager::Update(QirGameWorldContext*, float) {
    // Every step takes the presses, so none waits for the unicorn to act on later.
    const Action jump = TakeAction(kActionJump);
    const Action dash = TakeAction(kActionDash);
    if (!m_enabled || !m_unicorn) return;
    UnicornComponent* unicorn = m_unicorn->GetComponent<UnicornComponent>();
    if (!unicorn) return;
    bool dashHeld = false;
    const int command = ComputeCommand(unicorn->GetState(), jump, dash, dashHeld);
    unicorn->SetDashHeld(dashHeld);
    switch (command) {
        case COMMAND_DASH:
            if (unicorn->CanDash()) {
                NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Unicorn input: dash");
                unicorn->Dash(false);
            }
            break;
        case COMMAND_JUMP:
            if (unicorn->CanJump()) {
                NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Unicorn input: jump");
                unicorn->Jump();
            } else if (unicorn->CanFly()) {
                NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Unicorn input: fly");
                unicorn->Fly();
            }
            break;
        case COMMAND_RELEASE_JUMP:
            unicorn->ReleaseJump();
            break;
        case COMMAND_RELEASE_FLIGHT:
            unicorn->StopGliding();
            break;
        default:
            break;
    }
}
