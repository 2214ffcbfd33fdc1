/*
 * Turns a finger's drag into movement of the pane's children. ProcessTouch keeps one flag for the
 * drag: the first touch only sets it, later moves are converted to the pane's units and passed to
 * Pan, and an ended touch clears it. Pan then rewrites the position, rotation and scale of each
 * child.
 */
#include "NuvUIInteractionPane.h"

#include "NuvTypeRegistry.h"

namespace {
constexpr float kRadiansPerDegree = 0.017453292f;
}

void NuvUIInteractionPane::RegisterClass(NuvTypeRegistry* registry) {
    // A second call finds the class already registered and changes nothing.
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using P = NuvUIInteractionPane;
    NuvLuaClassBinder::Begin<P>(registry, "NuvUINode")
        .AddMethodValue("scroll_type_mode", &P::GetScrollTypeMode, &P::SetScrollTypeMode,
                        NuvUITypes::TYPEID_TOUCH_AXIS, "NuvUITypes::TouchAxis")
        .AddMethodValue("user_can_rotate", &P::GetUserCanRotate, &P::SetUserCanRotate, NUV_TYPEID_BOOL,
                        "bool")
        .AddMethodValue("user_can_scale", &P::GetUserCanScale, &P::SetUserCanScale, NUV_TYPEID_BOOL, "bool");
}

bool NuvUIInteractionPane::ProcessTouch(const NuvUITouchEvent& touch) {
    if (!m_tracking) {
        // The touch that starts tracking moves nothing and is consumed here, without reaching the
        // base class.
        if (touch.m_type == NuvUITouchEvent::BEGAN || touch.m_type == NuvUITouchEvent::MOVED) {
            m_tracking = true;
            return true;
        }
        return NuvUINode::ProcessTouch(touch);
    }
    if (touch.m_type == NuvUITouchEvent::ENDED) {
        m_tracking = false;
    } else if (touch.m_type == NuvUITouchEvent::MOVED) {
        // The children move in the pane's units: the finger's pixels are
        // turned into them, so the content stays under the finger.
        const NuvVector3 moved = PixelsToLocal(float(touch.m_current[0] - touch.m_previous[0]),
                                               float(touch.m_current[1] - touch.m_previous[1]));
        Pan(moved.x, moved.y);
    }
    return NuvUINode::ProcessTouch(touch);
}

void NuvUIInteractionPane::Pan(float dx, float dy) {
    using namespace NuvUITypes;
    // An axis passes only in its own mode or in the mode for both: horizontal turns (5, 3) into
    // (5, 0).
    if (m_scrollTypeMode != TOUCH_AXIS_HORIZONTAL && m_scrollTypeMode != TOUCH_AXIS_BOTH) dx = 0.0f;
    if (m_scrollTypeMode != TOUCH_AXIS_VERTICAL && m_scrollTypeMode != TOUCH_AXIS_BOTH) dy = 0.0f;
    if (dx == 0.0f && dy == 0.0f) return;
    for (NuvUINode* child : GetChildren()) {
        const NuvVector3& scale = child->GetScale();
        NuvMatrix4 m = NuvMatrix4::Scale(scale.x, scale.y, scale.z);
        NuvMatrix4::MultiplyInPlace(m,
                                    NuvMatrix4::RotationZ(child->GetRotationDegreesZ() * kRadiansPerDegree));
        NuvMatrix4::MultiplyInPlace(m, NuvMatrix4::Translation(child->GetPosition()));
        // The drag comes last, after the child's own scale, rotation and position, so it is
        // neither scaled nor turned: a child at (10, 20) dragged by (5, 3) ends at (15, 23).
        NuvMatrix4::MultiplyInPlace(m, NuvMatrix4::Translation(dx, dy, 0.0f));
        NuvVector3 position, newScale;
        NuvQuaternion rotation;
        NuvMatrix4::Decompose(m, position, rotation, newScale);
        child->SetPosition(position);
        child->SetRotation(rotation);
        child->SetScale(newScale);
    }
}

void NuvUIInteractionPane::CopyFrom(const NuvUINode& other) {
    NuvUINode::CopyFrom(other);
    if (const NuvUIInteractionPane* pane = NuvCast<NuvUIInteractionPane>(&other)) {
        // The tracking flag is left out, so a drag in progress on the other pane does not carry
        // over.
        m_scrollTypeMode = pane->m_scrollTypeMode;
        m_userCanRotate = pane->m_userCanRotate;
        m_userCanScale = pane->m_userCanScale;
    }
}
