// A scripted text-entry layer for the editable text field's tests: tests type
// through the boxes it makes (InsertText, DeleteBackward, Return).
#pragma once

#include "NuvTextEntryLayer.h"

namespace uitest {

// Installed while it lives. Its view is a landscape screen of 1136 x 640
// points.
class FakeTextEntryLayer : public NuvTextEntryLayer {
public:
    explicit FakeTextEntryLayer(float contentScale = 2.0f) : contentScale(contentScale) { Install(this); }
    ~FakeTextEntryLayer() override { Install(nullptr); }

    void GetViewFrameSize(float& width, float& height) const override {
        width = frameWidth;
        height = frameHeight;
    }
    float GetContentScale() const override { return contentScale; }

    float frameWidth = 1136.0f;
    float frameHeight = 640.0f;
    float contentScale;
    int keyboardsShown = 0;

protected:
    void ShowKeyboard(NuvTextEntryField*) override { ++keyboardsShown; }
};

}  // namespace uitest
