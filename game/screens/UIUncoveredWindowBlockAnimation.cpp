/*
 * Each IsFinished call adds to a run of clear checks or sets it back to zero; Start zeroes it too,
 * so a replayed step waits afresh.
 */
#include "UIUncoveredWindowBlockAnimation.h"

#include "QirUIForegroundWindowQueue.h"
#include "QirWindowSystem.h"

void UIUncoveredWindowBlockAnimation::Start(UIAnimationSequenceStep* step) {
    UIForegroundWindowBlockAnimation::Start(step);
    m_clearChecks = 0;
}

bool UIUncoveredWindowBlockAnimation::IsCovered() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (!windows) return false;
    const QirUIForegroundWindowQueue* queue = windows->GetForegroundWindowQueue();
    return windows->GetForegroundWindow() || windows->GetNotificationWindow() || (queue && !queue->IsEmpty());
}

bool UIUncoveredWindowBlockAnimation::IsFinished() {
    // Checks of clear, covered, clear, clear count 1, 0, 1, 2, and the step ends on the fourth.
    m_clearChecks = IsCovered() ? 0 : m_clearChecks + 1;
    return m_clearChecks >= 2;
}
