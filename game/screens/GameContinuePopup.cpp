/*
 * Runs the continue offer's countdown on the frame time passed to Update. Start fills the clock
 * and finds the window's nodes, Update shows the digits and bumps the button, and Stop clears it
 * all again. A negative m_remaining means not running, and a negative m_bumpTimer that no bump is
 * due.
 */
#include "GameContinuePopup.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "CountdownDigits.h"

#include "NuvString.h"
#include "NuvUINode.h"
#include "QirMenuLua.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

GameContinuePopup::GameContinuePopup(MainFlowNode* owner, QirWindowSystem* windows)
    : m_owner(owner), m_windows(windows) {}

int GameContinuePopup::Cost(int continuesTaken) {
    // No continues taken cost 1, three cost 8 and thirty 1073741824; from 31 on the result is
    // INT_MAX.
    const double cost = std::pow(2.0, double(continuesTaken));
    // Past the largest int the conversion would be undefined.
    return cost >= double(INT_MAX) ? INT_MAX : int(cost);
}

QirWindowSystem* GameContinuePopup::Windows() const {
    return m_windows ? m_windows : QirWindowSystem::Get();
}

void GameContinuePopup::Start() {
    m_remaining = m_duration;
    QirWindow* window = QirWindowSystem::FindWindow(kWindowPath);
    m_root = window ? window->GetRootNode() : nullptr;
    m_countText = Tagged(m_root, "CountdownText");
    if (NuvUINode* yes = Tagged(m_root, "button_yes")) {
        yes->SetVisible(true);
        if (NuvUINode* button = ChildAt(yes, "Button")) button->SetTouchable(true);
    }
}

void GameContinuePopup::Stop() {
    m_remaining = -1.0f;
    m_bumpTimer = -1.0f;
    // The nodes are dropped at the end, so a second Stop returns here.
    if (!m_root) return;
    if (NuvUINode* yes = Tagged(m_root, "button_yes")) {
        yes->SetVisible(false);
        yes->SetTouchable(false);
        if (NuvUINode* button = ChildAt(yes, "Button")) button->SetTouchable(false);
    }
    m_root = nullptr;
    m_countText = nullptr;
}

void GameContinuePopup::Update(float dt) {
    if (m_paused) return;
    QirWindowSystem* windows = Windows();
    // A notification holds the clock, as a pause does: the frame's time is not counted.
    if (windows && windows->GetNotificationWindow()) return;
    if (m_remaining < 0.0f) return;
    int after = 0;
    if (AdvanceCountdown(m_remaining, dt, m_duration, m_steps, after)) {
        ShowCount(after);
        // The bump comes a quarter of a second after the digit changes, less the time already
        // gone: at 4.95 with digit 4 it is 0.20.
        m_bumpTimer = std::max(0.0f, 0.25f - (1.0f - (m_remaining - float(after))));
    }
    if (m_bumpTimer >= 0.0f) {
        m_bumpTimer -= dt;
        if (m_bumpTimer <= 0.0f) {
            m_bumpTimer = -1.0f;
            BumpButton(ChildAt(Tagged(m_root, "button_yes"), "graphics"), after != 0, "countdown_bump_retry",
                       "countdown_bump_disable");
        }
    }
    if (m_remaining < 0.0f) {
        // Stopped before the script runs, so the script finds the countdown already over.
        Stop();
        QirMenuLua* menuLua = windows ? windows->GetMenuLua() : nullptr;
        if (menuLua) menuLua->RunString(kTimeOutScript);
    }
}

void GameContinuePopup::ShowCount(int digit) {
    ShowCountdownDigit(Windows(), m_countText, digit);
}

void GameContinuePopup::BumpButton(NuvUINode* graphics, bool enabled, const char* enabledAnimation,
                                   const char* disabledAnimation) {
    if (!graphics) return;
    RestartAnimation(Windows(), graphics, enabled ? enabledAnimation : disabledAnimation);
    if (NuvUINode* button = ChildAt(graphics->GetParent(), "Button")) button->SetTouchable(enabled);
}
