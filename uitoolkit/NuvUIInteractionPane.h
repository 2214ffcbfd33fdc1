#pragma once
// A container a finger drags around: while a touch drags over it, every
// child moves with the finger along the axes "scroll_type_mode" allows.
//
//     NuvUIInteractionPane* map = new NuvUIInteractionPane();
//     map->SetScrollTypeMode(NuvUITypes::TOUCH_AXIS_HORIZONTAL);   // slides sideways only
//
// The pane starts tracking at the first began or moved touch and stops at an
// ended one (a cancelled touch leaves it tracking). It only translates;
// "user_can_rotate" and "user_can_scale" are kept for the files that set them.

#include "NuvUINode.h"

class NuvTypeRegistry;

class NuvUIInteractionPane : public NuvUINode {
    NUV_RUNTIME_TYPE(NuvUIInteractionPane, NuvUINode)
public:
    NuvUIInteractionPane() = default;

    // Registers the class and its attributes (after NuvUINode).
    static void RegisterClass(NuvTypeRegistry* registry);

    bool ProcessTouch(const NuvUITouchEvent& touch) override;
    void CopyFrom(const NuvUINode& other) override;

    // Moves every child by (dx, dy) pixels, cut to the allowed axes.
    void Pan(float dx, float dy);

    bool IsTracking() const { return m_tracking; }
    NuvUITypes::TouchAxis GetScrollTypeMode() const { return m_scrollTypeMode; }
    void SetScrollTypeMode(NuvUITypes::TouchAxis mode) { m_scrollTypeMode = mode; }
    bool GetUserCanRotate() const { return m_userCanRotate; }
    void SetUserCanRotate(bool on) { m_userCanRotate = on; }
    bool GetUserCanScale() const { return m_userCanScale; }
    void SetUserCanScale(bool on) { m_userCanScale = on; }

private:
    bool m_tracking = false;
    NuvUITypes::TouchAxis m_scrollTypeMode = NuvUITypes::TOUCH_AXIS_BOTH;
    bool m_userCanRotate = true;
    bool m_userCanScale = true;
};
