#pragma once
// Holds its sequence step while anything covers the current window: a
// foreground window (or one queued to follow), or a notification window
// (the interstitial's ad page, an outside page, the news). The goals
// screen's show waits with it, so that its stars fly where the player sees
// them. A window raised in the frame the step starts (a page opened at the
// end of that frame) still holds it: the step ends at the second check in a
// row that finds nothing over the window.

#include "UIForegroundWindowBlockAnimation.h"

class UIUncoveredWindowBlockAnimation : public UIForegroundWindowBlockAnimation {
public:
    void Start(UIAnimationSequenceStep* step) override;
    bool IsFinished() override;

    // Whether anything covers the current window now.
    static bool IsCovered();

private:
    int m_clearChecks = 0;
};
