/*
 * Turns a running clock into whole digits and presents them. AdvanceCountdown compares the digit
 * before and after a time step and sounds on a change; drawing the new digit is left to the
 * caller, through ShowCountdownDigit.
 */
#include "CountdownDigits.h"

#include <algorithm>
#include <cmath>

#include "NuvString.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirAudio.h"
#include "QirWindowSystem.h"

namespace {
constexpr int kCountdownSound = 12;  // "countdown_timer"
}  // namespace

int CountdownDigit(float remaining, float duration, int steps) {
    // With 5 seconds and 5 steps, 3.2 seconds left gives 3. The top digit shows only while the
    // clock is full: 4.98 already gives 4. The clamp keeps a clock below zero at 0; duration must
    // not be zero.
    return int(std::floor(float(steps) * std::clamp(remaining / duration, 0.0f, 1.0f)));
}

bool AdvanceCountdown(float& remaining, float dt, float duration, int steps, int& digit) {
    const int before = CountdownDigit(remaining, duration, steps);
    // The remaining time is not clamped and may go below zero. A long step can skip digits, yet
    // plays one sound.
    remaining -= dt;
    digit = CountdownDigit(remaining, duration, steps);
    if (digit == before) return false;
    if (QirAudio* audio = QirAudio::Get())
        audio->PlayEvent(QirAudio::GetSoundEventPath(kCountdownSound).c_str());
    return true;
}

void RestartAnimation(QirWindowSystem* windows, NuvUINode* node, const char* animation) {
    NuvUIAnimationManager* animations = windows ? windows->GetAnimationManager() : nullptr;
    if (!node || !animations) return;
    // Stopped first, so an animation still running from the previous digit does not overlap the
    // new one.
    animations->StopAllAnimations(node);
    animations->PlayAnimation(node, animation, true);
}

void ShowCountdownDigit(QirWindowSystem* windows, NuvUINode* text, int digit) {
    if (!text) return;
    if (auto* textNode = dynamic_cast<NuvUITextInterface*>(text))
        textNode->SetText(NuvString(16, "%d", digit));
    RestartAnimation(windows, text, "countdown_anim");
}

NuvUINode* Tagged(NuvUINode* node, const char* tag) {
    return node ? node->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

NuvUINode* ChildAt(NuvUINode* node, const char* path) {
    return node ? node->GetChildByContext(NuvString(path)) : nullptr;
}
