/*
 * Slides a list box so that a chosen child lands on the anchor start, then selects it. Touches,
 * swipes and the end of a scroll only set the target index; Update does the moving, frame by
 * frame, and calls SelectNode on arrival. SelectNode brings the target and settled indices
 * together, which with a selection and no pending snap is the state of rest. Dropping the
 * selection or moving the target breaks that state and starts the next slide.
 */
#include "QirUICarousel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTimeSource.h"
#include "NuvTypeRegistry.h"
#include "NuvUIManager.h"
#include "NuvUITypeRegistration.h"

const char* const QirUICarousel::kSwipeBehaviourNames[3] = {"SWIPE_SINGLE", "SWIPE_WHOLE_PAGE",
                                                            "SWIPE_VELOCITY"};

void QirUICarousel::SetSwipeBehaviour(SwipeBehaviour mode) {
    m_swipeBehaviour = mode;
    SetMomentumEnabled(mode == SWIPE_VELOCITY);
}

void QirUICarousel::SetChildrenActive(bool active) {
    for (NuvUINode* child : GetChildren()) {
        child->SetEnabled(active);
        child->SetSelectable(active);
    }
}

// Only the sign of direction counts, so callers may pass a distance in pixels. With velocity
// swipes the step stays 0.
void QirUICarousel::AdvanceTarget(int direction) {
    int step = 0;
    if (m_swipeBehaviour == SWIPE_WHOLE_PAGE)
        step = (int)GetDisplayItemCount();
    else if (m_swipeBehaviour == SWIPE_SINGLE)
        step = 1;
    if (direction < 0) step = -step;
    int t = m_targetIndex + step;
    const int n = GetNumChildren();
    if (GetWrapLayout()) {
        if (n == 0) return;
        // With 5 children, one step back from 0 gives -1, then 4; a page of 3 forward from 4 gives
        // 7, then 2.
        if (t < 0) t += n;
        t = std::abs(t % n);
    } else {
        // Without children this leaves -1, which names no child.
        t = std::min(std::max(t, 0), n - 1);
    }
    m_targetIndex = t;
}

void QirUICarousel::SwipePrevious() {
    AdvanceTarget(-1);
}

void QirUICarousel::OnScrollSettled() {
    NuvUINode* nearest = GetChildNearestAnchorStart();
    if (!nearest) return;
    // Needed when the nearest child is the one already settled on: the indices are then equal, and
    // only this flag makes Update slide it back into place.
    m_snapPending = true;
    m_targetIndex = GetChildIndex(nearest);
    SetChildrenActive(false);
}

void QirUICarousel::SelectNode(NuvUINode* node, bool silent, bool fromFocus) {
    m_snapPending = false;
    if (node) {
        // Equal indices tell Update that the carousel has arrived. A null node leaves both as they
        // were, so the last target stays valid while nothing is selected.
        m_targetIndex = m_settledIndex = GetChildIndex(node);
        SetChildrenActive(true);
        // A chosen child always comes to rest exactly in place, also when it
        // was already the selection (a window shown again over a carousel
        // left mid-slide or mid-drag): no slide or glide goes on from before.
        m_sliding = false;
        SetVelocity(0.0f);
        SetPendingBits(LAYOUT_SCROLL_TO_SELECTION);
        MarkLayout(LAYOUT_PLACEMENTS);
    }
    // Read before the base call changes the selection, so that the handler below can be told which
    // node was left.
    NuvUINode* previous = GetSelectedNode();
    NuvUIListBox::SelectNode(node, silent, fromFocus);
    NuvUIManager* manager = GetManager();
    if (!node && !silent && manager && manager->GetEventHandler())
        manager->GetEventHandler()->OnSelectionChanged(this, previous, GetSelectedNode());
}

bool QirUICarousel::ProcessTouch(const NuvUITouchEvent& touch) {
    switch (touch.m_type) {
        case NuvUITouchEvent::BEGAN:
            m_sliding = false;  // the finger takes over
            SetChildrenActive(false);
            break;
        case NuvUITouchEvent::MOVED:
            // Dragging drops the selection, so Update no longer sees the carousel at rest and
            // slides once the finger is gone.
            SelectNode(nullptr, false, false);
            break;
        case NuvUITouchEvent::ENDED:
            // A flick handled since the last Update has already set the target; snapping to the
            // nearest child here would undo it. With velocity swipes the list may glide on after
            // the release, so no snap is asked for.
            if (!m_swipedThisFrame && m_swipeBehaviour != SWIPE_VELOCITY) OnScrollSettled();
            break;
        case NuvUITouchEvent::FLICK: {
            // Only a flick along the layout axis swipes.
            const int dx = touch.m_start[0] - touch.m_current[0];
            const int dy = touch.m_start[1] - touch.m_current[1];
            const bool horizontal = GetLayoutDirection() == LAYOUT_HORIZONTAL;
            const int along = horizontal ? dx : dy;
            const int across = horizontal ? dy : dx;
            if (std::abs(along) > std::abs(across)) {
                // The distance is start minus current, so a finger moving left or up gives a
                // positive value and advances to the next child.
                AdvanceTarget(along);
                m_swipedThisFrame = true;
                SetChildrenActive(false);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return NuvUIListBox::ProcessTouch(touch);
}

void QirUICarousel::Update(const NuvTimeStep& step) {
    m_swipedThisFrame = false;
    const bool atRest = GetSelectedNode() && m_targetIndex == m_settledIndex && !m_snapPending;
    // A fling under velocity swipes is left to the list box until its speed is 0. The carousel's
    // own slide does not count, as IsGlideActive is false while m_sliding is set.
    const bool gliding = IsGlideActive() && GetVelocity() != 0.0f;
    NuvUINode* target = GetChildByIndex(m_targetIndex);
    if (!IsDragging() && GetNumChildren() > 0 && !gliding && !atRest && target) {
        const float v = GetVelocity();
        // Keeps the speed and sign of a fast fling and raises anything slower to the minimum: 0.5
        // becomes 2, -0.5 becomes -2, and 5 stays 5.
        const float speed = std::fabs(v) > kMinSlideSpeed ? v : (v < 0.0f ? -kMinSlideSpeed : kMinSlideSpeed);
        SetVelocity(speed);
        m_sliding = true;
        const float anchor =
            GetLayoutDirection() == LAYOUT_HORIZONTAL ? target->GetAnchor().x : target->GetAnchor().y;
        const float distance = anchor - GetAnchorStart();
        float move = step.delta.ToSeconds() * speed;
        // Always toward the anchor start.
        if (std::fabs(distance + move) < std::fabs(distance)) move = -move;
        // The step would reach or pass the target, so exactly the remaining distance is moved and
        // the child is selected, which also makes the children active again.
        if (std::fabs(move) >= std::fabs(distance)) {
            SetVelocity(0.0f);
            m_sliding = false;
            SelectNode(target, false, false);
            move = distance;
        }
        SetSlidingOffset(GetSlidingOffset() + move);
    }
    NuvUIListBox::Update(step);
}

void QirUICarousel::CopyFrom(const NuvUINode& other) {
    NuvUIListBox::CopyFrom(other);
    if (const QirUICarousel* carousel = NuvCast<QirUICarousel>(&other))
        SetSwipeBehaviour(carousel->m_swipeBehaviour);
}

void QirUICarousel::RegisterClass(NuvTypeRegistry* registry) {
    NuvLuaTypeDatabase::RegisterAlias(GetStaticClassName(), "NuvObject");
    if (!registry || registry->FindType(GetStaticClassName())) return;
    NuvUIRegisterEnumSerialisers(registry, kTypeIdSwipeBehaviour, kSwipeBehaviourNames, 3, false);
    using C = QirUICarousel;
    // Static, because the binder is given their addresses and these must stay valid after this
    // function returns.
    static NuvLuaObjectInvoker<C, void> s_swipeNext(&C::SwipeNext);
    static NuvLuaObjectInvoker<C, void> s_swipePrevious(&C::SwipePrevious);
    NuvLuaClassBinder::Begin<C>(registry, "NuvUIListBox")
        .AddMethodValue("swipe_behaviour_mode", &C::GetSwipeBehaviour, &C::SetSwipeBehaviour,
                        kTypeIdSwipeBehaviour, "QirUICarousel::SwipeBehaviour")
        .AddMethod("SwipeNext", "void", "void", &s_swipeNext, "")
        .AddMethod("SwipePrevious", "void", "void", &s_swipePrevious, "");
}
