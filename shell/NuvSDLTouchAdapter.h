#pragma once
// Turns SDL mouse and finger events into the platform's touch events: the
// left mouse button is touch 1, every finger gets its own id while it is
// down. Each press arrives once whatever SDL's emulation hints say: a mouse
// that SDL also reports as a finger, or a finger it also reports as a mouse,
// is taken only as itself. Positions are in drawable pixels, timestamps in seconds. Focus loss
// cancels every held touch; in single-touch mode a second touch is ignored
// while one is held.

#include <cstdint>
#include <map>
#include <utility>

#include "NuvPlatformEvents.h"

union SDL_Event;

class NuvSDLTouchAdapter {
public:
    static constexpr uintptr_t kMouseTouch = NuvPlatform::kMouseTouch;

    NuvSDLTouchAdapter() = default;

    // Pixels per event coordinate for mouse events, and the drawable size in
    // pixels that finger coordinates (0..1) are scaled to. Unset (0), they
    // are read from the main view, or 1 and the view controller's size.
    void SetSurface(int drawableWidth, int drawableHeight, float contentScale);
    void SetSingleTouch(bool singleTouch) { m_singleTouch = singleTouch; }
    bool IsSingleTouch() const { return m_singleTouch; }

    // Mouse, finger and focus-loss events; false for any other event. Touch
    // events go to the platform-event object when it exists.
    bool HandleEvent(const SDL_Event& event);
    // Fires cancelled for every held touch and forgets them.
    void CancelAll(double timestamp);

    int GetHeldCount() const { return (int)m_held.size(); }

private:
    struct Held {
        float x = 0.0f;
        float y = 0.0f;
    };
    enum class Phase {
        Began,
        Moved,
        Ended,
    };

    void GetSurface(int& width, int& height, float& scale) const;
    void Deliver(Phase phase, uintptr_t id, float x, float y, double timestamp, int tapCount);
    uintptr_t FingerId(int64_t device, int64_t finger, bool create);

    int m_drawableWidth = 0;
    int m_drawableHeight = 0;
    float m_contentScale = 0.0f;
    bool m_singleTouch = false;
    std::map<uintptr_t, Held> m_held;
    std::map<std::pair<int64_t, int64_t>, uintptr_t> m_fingers;
    uintptr_t m_nextFingerId = 2;
};
