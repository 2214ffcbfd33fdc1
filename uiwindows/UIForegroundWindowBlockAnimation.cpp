/*
 * Ignores elapsed time and polls the window system; without one it reports finished.
 */
#include "UIForegroundWindowBlockAnimation.h"

#include "QirWindowSystem.h"

bool UIForegroundWindowBlockAnimation::IsFinished() {
    QirWindowSystem* windowSystem = QirWindowSystem::Get();
    return !windowSystem || !windowSystem->GetForegroundWindow();
}
