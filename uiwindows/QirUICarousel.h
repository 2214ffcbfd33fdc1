#pragma once
// A list box that always comes to rest with one child exactly at its
// "anchor_start": a flick moves the target child by one, by a page or (with
// velocity swipes) not at all, the carousel slides the target into place and
// selects it when it arrives.
//
//     <QirUICarousel><layout_direction>LAYOUT_HORIZONTAL</layout_direction>
//       <display_item_count>1</display_item_count><wrap_layout>true</wrap_layout>
//       <swipe_behaviour_mode>SWIPE_SINGLE</swipe_behaviour_mode> ...
//
//     carousel->ProcessTouch(flick);   // moves the target, deactivates the children
//     carousel->Update(step);          // each frame: slides at 2 list lengths/s or faster
//
// While it slides its children are deactivated (neither enabled nor
// selectable), so no child reacts to touches and the focus logic cannot pick
// one. Update expects one call per frame with the UI's frame time.

#include <cstdint>

#include "NuvUIListBox.h"

class NuvTypeRegistry;

class QirUICarousel : public NuvUIListBox {
    NUV_RUNTIME_TYPE(QirUICarousel, NuvUIListBox)
public:
    enum SwipeBehaviour : int32_t { SWIPE_SINGLE = 0, SWIPE_WHOLE_PAGE = 1, SWIPE_VELOCITY = 2 };
    static constexpr uint32_t kTypeIdSwipeBehaviour = 336;
    static const char* const kSwipeBehaviourNames[3];
    // Slowest slide toward the target, list lengths per second.
    static constexpr float kMinSlideSpeed = 2.0f;

    // Registers the enumeration's text serialiser, the class, its attribute
    // and script methods (after NuvUIListBox).
    static void RegisterClass(NuvTypeRegistry* registry);

    void Update(const NuvTimeStep& step) override;
    void SelectNode(NuvUINode* node, bool silent, bool fromFocus) override;
    bool ProcessTouch(const NuvUITouchEvent& touch) override;
    void CopyFrom(const NuvUINode& other) override;
    bool AlwaysScrollToSelection() const override { return true; }
    // Aims at the child nearest the anchor start.
    void OnScrollSettled() override;
    virtual void SwipePrevious();

    // Momentum runs only for velocity swipes.
    void SetSwipeBehaviour(SwipeBehaviour mode);
    SwipeBehaviour GetSwipeBehaviour() const { return m_swipeBehaviour; }
    // Moves the target by the swipe step in the direction's sign; wraps with
    // "wrap_layout", else clamps to the children.
    void AdvanceTarget(int direction);
    void SwipeNext() { AdvanceTarget(1); }

    int GetTargetIndex() const { return m_targetIndex; }
    int GetSettledIndex() const { return m_settledIndex; }
    bool IsSnapPending() const { return m_snapPending; }

protected:
    // The carousel's own slide keeps its speed in the list's velocity; that
    // speed is not a fling for the list to glide on.
    bool IsGlideActive() const override { return IsMomentumEnabled() && !m_sliding; }

private:
    // Sets or clears both the enabled and the selectable flag of every child.
    void SetChildrenActive(bool active);

    SwipeBehaviour m_swipeBehaviour = SWIPE_SINGLE;
    bool m_swipedThisFrame = false;
    int32_t m_targetIndex = 0;
    int32_t m_settledIndex = 0;
    bool m_snapPending = false;
    bool m_sliding = false;  // sliding toward the target since the last touch or arrival
};
