/*
 * Routes each SDL event it accepts to a touch id, a phase and a position in drawable pixels, then
 * fires it as a one-touch list. Two maps carry the state between events: m_fingers ties a device
 * and finger pair to an id, and m_held keeps the last position of each touch that is down. Deliver
 * decides from m_held whether a touch may begin, move or end, so a finger's id is looked up before
 * it runs and dropped only after. Cancelling empties both maps and reports the held touches in one
 * list.
 */
#include "NuvSDLTouchAdapter.h"

#include <SDL.h>

#include "NuvView.h"
#include "NuvViewController.h"

void NuvSDLTouchAdapter::SetSurface(int drawableWidth, int drawableHeight, float contentScale) {
    m_drawableWidth = drawableWidth;
    m_drawableHeight = drawableHeight;
    m_contentScale = contentScale;
}

// Size and scale fall back separately: after SetSurface(0, 0, 2) the size comes from the view but
// the scale stays 2. Width and height are replaced as a pair, so they never mix two sources.
void NuvSDLTouchAdapter::GetSurface(int& width, int& height, float& scale) const {
    width = m_drawableWidth;
    height = m_drawableHeight;
    scale = m_contentScale;
    const NuvView* view = NuvView::GetMain();
    if (width <= 0 || height <= 0) {
        width = NuvViewController::kViewWidth;
        height = NuvViewController::kViewHeight;
        if (view) {
            int w = 0, h = 0;
            view->GetDrawableSize(w, h);
            if (w > 0 && h > 0) {
                width = w;
                height = h;
            }
        }
    }
    if (scale <= 0.0f) scale = view ? view->GetContentScale() : 1.0f;
}

uintptr_t NuvSDLTouchAdapter::FingerId(int64_t device, int64_t finger, bool create) {
    const auto key = std::make_pair(device, finger);
    auto found = m_fingers.find(key);
    if (found != m_fingers.end()) return found->second;
    // 0 tells the caller that this finger has no touch, so a move or release after a cancel
    // doesn't start a new one.
    if (!create) return 0;
    // Ids are never 0, the mouse's 1 or -1, and never one that is still held.
    uintptr_t id = m_nextFingerId;
    while (id <= kMouseTouch || id == uintptr_t(-1) || m_held.count(id))
        ++id;  // wraps past -1 to 0, which the test skips as well
    // The search resumes past this id, so a lifted finger's id isn't reused at once: the first
    // finger gets 2, the next 3 even when 2 is already up.
    m_nextFingerId = id + 1;
    m_fingers[key] = id;
    return id;
}

void NuvSDLTouchAdapter::Deliver(Phase phase, uintptr_t id, float x, float y, double timestamp,
                                 int tapCount) {
    // One touch at a time in single-touch mode.
    if (m_singleTouch && !m_held.empty() && m_held.find(id) == m_held.end()) return;
    auto held = m_held.find(id);
    if (phase != Phase::Began && held == m_held.end())
        return;  // a touch that never began here (or was cancelled)
    // A second press of a held id counts as a move, so no touch begins twice without an end or a
    // cancel between.
    if (phase == Phase::Began && held != m_held.end()) phase = Phase::Moved;

    NuvPlatform::Touch touch;
    touch.touch = id;
    touch.x = x;
    touch.y = y;
    // Read before m_held changes below, since the erase would invalidate the iterator and the
    // write would replace the old position. A touch held at x 100 that moves to 110 reports
    // previousX 100; a new touch reports its own position, so no movement.
    touch.previousX = held != m_held.end() ? held->second.x : x;
    touch.previousY = held != m_held.end() ? held->second.y : y;
    touch.timestamp = timestamp;
    touch.tapCount = tapCount;

    // Updated before the event object is looked up, so the record stays right without one and
    // handlers see the new state.
    if (phase == Phase::Ended)
        m_held.erase(id);
    else
        m_held[id] = Held{x, y};

    NuvPlatformEvents* events = NuvPlatformEvents::Get();
    if (!events) return;
    NuvPlatformEvents::TouchList touches;
    touches.push_back(touch);
    switch (phase) {
        case Phase::Began:
            events->OnTouchesBegan.Fire(touches);
            break;
        case Phase::Moved:
            events->OnTouchesMoved.Fire(touches);
            break;
        case Phase::Ended:
            events->OnTouchesEnded.Fire(touches);
            break;
    }
}

void NuvSDLTouchAdapter::CancelAll(double timestamp) {
    m_fingers.clear();
    if (m_held.empty()) return;
    NuvPlatformEvents::TouchList touches;
    for (const auto& held : m_held) {
        NuvPlatform::Touch touch;
        touch.touch = held.first;
        touch.x = touch.previousX = held.second.x;
        touch.y = touch.previousY = held.second.y;
        touch.timestamp = timestamp;
        touch.tapCount = 1;
        touches.push_back(touch);
    }
    // Emptied before firing, so a handler that cancels again finds nothing held and returns early.
    m_held.clear();
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get()) events->OnTouchesCancelled.Fire(touches);
}

bool NuvSDLTouchAdapter::HandleEvent(const SDL_Event& event) {
    int width = 0, height = 0;
    float scale = 1.0f;
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touch screens also report as a mouse; those come as fingers.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                return false;
            GetSurface(width, height, scale);
            // Mouse positions are multiplied by the scale: x 100 at scale 2 gives 200. SDL's
            // milliseconds become seconds, and its click count becomes the tap count.
            Deliver(event.type == SDL_MOUSEBUTTONDOWN ? Phase::Began : Phase::Ended, kMouseTouch,
                    float(event.button.x) * scale, float(event.button.y) * scale,
                    double(event.button.timestamp) / 1000.0, event.button.clicks);
            return true;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID || !(event.motion.state & SDL_BUTTON_LMASK))
                return false;
            GetSurface(width, height, scale);
            Deliver(Phase::Moved, kMouseTouch, float(event.motion.x) * scale, float(event.motion.y) * scale,
                    double(event.motion.timestamp) / 1000.0, 1);
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // The mouse as a finger (SDL_HINT_MOUSE_TOUCH_EVENTS) already came as the mouse.
            if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) return false;
            GetSurface(width, height, scale);
            const bool begins = event.type == SDL_FINGERDOWN;
            const uintptr_t id = FingerId(event.tfinger.touchId, event.tfinger.fingerId, begins);
            // Still reported as handled, though no touch event is fired.
            if (id == 0) return true;
            const Phase phase =
                begins ? Phase::Began : (event.type == SDL_FINGERUP ? Phase::Ended : Phase::Moved);
            // Taken before Deliver, which may add or remove the entry. A second finger refused in
            // single-touch mode is held neither before nor after, so its id is dropped and its
            // later moves find none.
            const bool wasHeld = m_held.count(id) != 0;
            Deliver(phase, id, event.tfinger.x * float(width), event.tfinger.y * float(height),
                    double(event.tfinger.timestamp) / 1000.0, 1);
            // A finger whose touch never started (single-touch mode) or has ended is forgotten.
            if (phase == Phase::Ended || (!wasHeld && !m_held.count(id)))
                m_fingers.erase(
                    std::make_pair(int64_t(event.tfinger.touchId), int64_t(event.tfinger.fingerId)));
            return true;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event != SDL_WINDOWEVENT_FOCUS_LOST) return false;
            // A touch left held here would block every other touch in single-touch mode until it
            // ended.
            CancelAll(double(event.window.timestamp) / 1000.0);
            return true;
        default:
            return false;
    }
}
