#pragma once
// Holds its sequence step until the window system's foreground window slot
// is empty.

#include "UICustomAnimation.h"

class UIForegroundWindowBlockAnimation : public UICustomAnimation {
public:
    void Update(float) override {}
    bool IsFinished() override;
};
