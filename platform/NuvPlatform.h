#pragma once
// Records the platform shell hands to the engine.

#include <cstdint>

namespace NuvPlatform {

// The id of the mouse's touch (its left button held).
constexpr uintptr_t kMouseTouch = 1;

// One touch of a touch event. The mouse is touch kMouseTouch; fingers have
// their own non-zero ids, the same for every event of one finger.
struct Touch {
    uintptr_t touch = 0;
    float x = 0.0f;  // position in the view, in pixels
    float y = 0.0f;
    float previousX = 0.0f;  // previous position, in pixels
    float previousY = 0.0f;
    double timestamp = 0.0;  // seconds
    int tapCount = 0;
};

// Passed with the background and foreground events; always zero.
struct Graphics {
    int reserved = 0;
};

struct Attitude {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

}  // namespace NuvPlatform
