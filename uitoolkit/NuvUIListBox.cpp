/*
 * Lays children out in a row or column and scrolls them by one number, the sliding offset,
 * measured in list lengths. Changes to the list or its children set pending bits, and
 * UpdatePosition works these off in a fixed order: cell sizes, scroll to the selection, placement.
 * Placement fills m_window with the children to lay out and writes each one's anchor along the
 * list axis, where 0 to 1 is the visible stretch. Dragging, gliding and snapping all move the list
 * through SetSlidingOffset, which marks the placements again. SelectNode asks for the scroll that
 * brings a new selection into view.
 */
#include "NuvUIListBox.h"

#include <algorithm>
#include <cmath>

#include "NuvLuaMethodPtr.h"
#include "NuvMem.h"
#include "NuvTimeSource.h"
#include "NuvTypeRegistry.h"
#include "NuvUIManager.h"
#include "NuvUITypeRegistration.h"

// The lengths of these three tables are repeated as plain numbers in RegisterClass, so adding a
// name means changing both places.
const char* const NuvUIListBox::kLayoutDirectionNames[2] = {"LAYOUT_HORIZONTAL", "LAYOUT_VERTICAL"};
const char* const NuvUIListBox::kCellSizeModeNames[4] = {
    "CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT", "CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE",
    "CELL_SIZE_AUTO_COUNT_AND_ANCHOR_FROM_SIZE", "CELL_SIZE_VARIABLE_FROM_CHILDREN"};
const char* const NuvUIListBox::kChildBehaviourNames[2] = {"CHILDREN_LAYOUT_ALL",
                                                           "CHILDREN_LAYOUT_ENABLED_ONLY"};

namespace {

// Anchors within [-kInView, 1 - kInView] count as in view.
constexpr float kInView = 1e-6f;

// Equal under a tolerance relative to the larger magnitude.
bool NearlyEqual(float a, float b) {
    // Below magnitude 1 the tolerance is a flat 1e-6; above it grows with the value, so around
    // 1000 a difference under 0.001 counts as equal. A fixed tolerance would be finer than float
    // can resolve there.
    const float m = std::fmax(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) < (m < 1.0f ? 1e-6f : 1e-6f * m);
}

float& AxisOf(NuvVector3& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float AxisOf(const NuvVector3& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

int Sign(float v) {
    return (v > 0.0f) - (v < 0.0f);
}

// Runs the pending position update of the subtree at once: a node whose
// update is pending is placed with its whole subtree, others are descended.
void ForcePendingPositions(NuvUINode* node) {
    if (!NuvUIPositionableUpdatePositionLauncherFunctor(node)) return;
    for (NuvUINode* child : node->GetChildren()) ForcePendingPositions(child);
}

NuvVector2 Corner(const NuvMatrix4& world, const NuvVector3& point) {
    // Depth is dropped because the overlap test in ClipChildren works on flat rectangles.
    NuvVector3 out;
    NuvMatrix4::TransformPoint(out, world, point);
    return NuvVector2{out.x, out.y};
}

}  // namespace

NuvUIListBox::NuvUIListBox() : m_window(NuvMemGetContainerHeap(-1, this)) {
    // Both bits start set so the first position update computes the cells and places the children
    // even if no setter ran, or each was given the value it already had.
    SetPendingBits(LAYOUT_PLACEMENTS | LAYOUT_CELLS);
}

NuvUIListBox::~NuvUIListBox() {
    // The children's signals hold a pointer to this list, so a child that outlives it would
    // otherwise call into a destroyed object.
    for (NuvUINode* child : GetChildren()) UnsubscribeFromChild(child);
    // Swapping with an empty temporary frees the window's storage here, while clear() could keep
    // it.
    NuvVector<NuvUINode*>().swap(m_window);
}

// ---------------------------------------------------------------------------
// Attributes

void NuvUIListBox::MarkLayout(uint32_t bits) {
    // The bits only record what is stale; the queued update is what makes UpdatePosition run and
    // act on them.
    SetPendingBits(bits);
    Queue(UPDATE_POSITION);
}

void NuvUIListBox::SetLayoutDirection(LayoutDirection direction) {
    if (direction == m_layoutDirection) return;
    m_layoutDirection = direction;
    MarkLayout(LAYOUT_CELLS | LAYOUT_REBUILD_WINDOW);
}

void NuvUIListBox::SetCellSizeMode(CellSizeMode mode) {
    if (mode == m_cellSizeMode) return;
    // Everyone is unsubscribed before the mode changes and subscribed again only for the variable
    // mode, so no child stays attached after leaving that mode or is attached twice by this call.
    for (NuvUINode* child : GetChildren()) UnsubscribeFromChild(child);
    m_cellSizeMode = mode;
    if (mode == CELL_SIZE_VARIABLE_FROM_CHILDREN)
        for (NuvUINode* child : GetChildren()) SubscribeToChild(child);
    MarkLayout(LAYOUT_CELLS);
}

void NuvUIListBox::SetChildBehaviour(ChildBehaviour behaviour) {
    if (behaviour == m_childBehaviour) return;
    m_childBehaviour = behaviour;
    MarkLayout(LAYOUT_CELLS | LAYOUT_REBUILD_WINDOW);
}

// The unit depends on the mode. With the count taken from the size it is a length in UI units, and
// with sizes from the children it is the gap between neighbours, also in UI units. In the other
// two modes it is a fraction of the list length, and when the size comes from the count
// RecomputeCells overwrites it.
void NuvUIListBox::SetCellSize(float size) {
    if (NearlyEqual(size, m_cellSize)) return;
    m_cellSize = size;
    MarkLayout(LAYOUT_CELLS);
}

void NuvUIListBox::SetAnchorStart(float anchor) {
    if (NearlyEqual(anchor, m_anchorStart)) return;
    m_anchorStart = anchor;
    MarkLayout(LAYOUT_PLACEMENTS);
}

void NuvUIListBox::SetDisplayItemCount(uint32_t count) {
    if (count == m_displayItemCount) return;
    m_displayItemCount = count;
    MarkLayout(LAYOUT_CELLS);
}

void NuvUIListBox::SetPreSelectedItemCount(uint32_t count) {
    if (count == m_preSelectedItemCount) return;
    m_preSelectedItemCount = count;
    MarkLayout(LAYOUT_CELLS);
}

void NuvUIListBox::SetPostSelectedItemCount(uint32_t count) {
    if (count == m_postSelectedItemCount) return;
    m_postSelectedItemCount = count;
    MarkLayout(LAYOUT_CELLS);
}

void NuvUIListBox::SetWrapLayout(bool wrap) {
    if (wrap == m_wrapLayout) return;
    m_wrapLayout = wrap;
    MarkLayout(LAYOUT_CELLS);
}

void NuvUIListBox::SetClipChildren(bool clip) {
    m_clipChildren = clip;
    SetPendingBits(LAYOUT_PLACEMENTS);
}

// ---------------------------------------------------------------------------
// Children

void NuvUIListBox::SubscribeToChild(NuvUINode* child) {
    child->OnDimensionsUpdated.AddMethod(this, &NuvUIListBox::OnChildDimensionsUpdated);
}

void NuvUIListBox::UnsubscribeFromChild(NuvUINode* child) {
    child->OnDimensionsUpdated.RemoveMethod(this, &NuvUIListBox::OnChildDimensionsUpdated);
}

void NuvUIListBox::OnChildDimensionsUpdated() {
    // Only in this mode does a child's length decide where the children after it go; the other
    // modes step by the cell size.
    if (m_cellSizeMode == CELL_SIZE_VARIABLE_FROM_CHILDREN)
        MarkLayout(LAYOUT_PLACEMENTS | LAYOUT_REBUILD_WINDOW);
}

void NuvUIListBox::PostLoad() {
    NuvUINode::PostLoad();
    if (m_cellSizeMode == CELL_SIZE_VARIABLE_FROM_CHILDREN)
        for (NuvUINode* child : GetChildren()) SubscribeToChild(child);
}

// The child must not be null, since its parent is read after the base call.
void NuvUIListBox::AddChild(NuvUINode* child) {
    NuvUINode::AddChild(child);
    if (child->GetParent() != this) return;  // refused
    MarkLayout(LAYOUT_PLACEMENTS | LAYOUT_REBUILD_WINDOW);
    if (m_cellSizeMode == CELL_SIZE_VARIABLE_FROM_CHILDREN) SubscribeToChild(child);
}

void NuvUIListBox::RemoveChild(NuvUINode* child) {
    NuvUINode::RemoveChild(child);
    MarkLayout(LAYOUT_PLACEMENTS | LAYOUT_REBUILD_WINDOW);
    // The window holds bare pointers, so the child is dropped at once; otherwise code that walks
    // the window before the next layout would still reach it.
    auto it = std::find(m_window.begin(), m_window.end(), child);
    if (it != m_window.end()) m_window.erase(it);
    if (child) UnsubscribeFromChild(child);
}

void NuvUIListBox::RemoveAllChildren() {
    // Emptied before the base class lets the children go, so nothing that runs during the removal
    // finds them in the window.
    m_window.clear();
    NuvUINode::RemoveAllChildren();
}

void NuvUIListBox::CopyFrom(const NuvUINode& other) {
    NuvUINode::CopyFrom(other);
    const NuvUIListBox* list = NuvCast<NuvUIListBox>(&other);
    if (!list) return;
    // Values that shape the layout go through their setters, which mark what is stale only when
    // something differs. Page size and input wrapping matter only to input and are copied
    // directly. The sliding offset, velocity and window are not copied.
    SetLayoutDirection(list->m_layoutDirection);
    SetCellSizeMode(list->m_cellSizeMode);
    SetChildBehaviour(list->m_childBehaviour);
    SetCellSize(list->m_cellSize);
    SetAnchorStart(list->m_anchorStart);
    SetDisplayItemCount(list->m_displayItemCount);
    SetPreSelectedItemCount(list->m_preSelectedItemCount);
    SetPostSelectedItemCount(list->m_postSelectedItemCount);
    m_pageSize = list->m_pageSize;
    m_wrapInput = list->m_wrapInput;
    SetWrapLayout(list->m_wrapLayout);
    m_clipChildren = list->m_clipChildren;
    MarkLayout(LAYOUT_PLACEMENTS);
    m_velocityScalar = list->m_velocityScalar;
}

// For layout this fills the array only in the enabled-only mode; when all children are laid out it
// stays empty, and UpdateWindow reads the child array directly. A selectable child counts for
// layout even if it is not enabled.
void NuvUIListBox::CollectChildren(NuvVector<NuvUINode*>& out, CollectPurpose purpose) const {
    if (purpose == COLLECT_SELECTION) {
        for (NuvUINode* child : GetChildren())
            if (child->IsSelectable()) out.push_back(child);
    } else if (m_childBehaviour == CHILDREN_LAYOUT_ENABLED_ONLY) {
        for (NuvUINode* child : GetChildren())
            if (child->IsEnabled() || child->IsSelectable()) out.push_back(child);
    }
}

// The index counts places in the window, not among all children, and is -1 for a node outside it.
int NuvUIListBox::GetSlidingWindowIndex(const NuvUINode* node) const {
    for (size_t i = 0; i < m_window.size(); ++i)
        if (m_window[i] == node) return (int)i;
    return -1;
}

int NuvUIListBox::GetNumValidChildren() const {
    int count = 0;
    for (NuvUINode* child : GetChildren()) count += child->IsSelectable() ? 1 : 0;
    return count;
}

// Compares distances along the list axis. On a tie the earlier child wins, and an empty window
// gives null.
NuvUINode* NuvUIListBox::GetChildNearestAnchorStart() const {
    NuvUINode* nearest = nullptr;
    float best = 0.0f;
    for (NuvUINode* child : m_window) {
        const float distance = std::fabs(AxisAnchor(child) - m_anchorStart);
        if (!nearest || distance < best) {
            nearest = child;
            best = distance;
        }
    }
    return nearest;
}

// ---------------------------------------------------------------------------
// Measures

float NuvUIListBox::GetListLength() const {
    return AxisOf(GetDimensions(), AxisIndex());
}

float NuvUIListBox::Fraction(const NuvUINode* node) const {
    const float length = GetListLength();
    // A child 50 long in a list of 200 is 0.25. A list with no length gives 0 instead of dividing
    // by 0.
    return length != 0.0f ? AxisOf(node->GetDimensions(), AxisIndex()) / length : 0.0f;
}

float NuvUIListBox::AxisAnchor(const NuvUINode* node) const {
    return AxisOf(node->GetAnchor(), AxisIndex());
}

void NuvUIListBox::SetAxisAnchor(NuvUINode* node, float value) {
    // The whole anchor is read first so that its value across the list survives.
    NuvVector3 anchor = node->GetAnchor();
    AxisOf(anchor, AxisIndex()) = value;
    node->SetAnchor(anchor);
}

float NuvUIListBox::GetCellStep() const {
    switch (m_cellSizeMode) {
        case CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT:
        case CELL_SIZE_AUTO_COUNT_AND_ANCHOR_FROM_SIZE:
            return m_cellSize;
        case CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE: {
            // No cell fits (or the cell size is nearly 0): no step, rather
            // than 0 / 0.
            const float length = GetListLength();
            if (m_displayItemCount == 0 || length == 0.0f) return 0.0f;
            const float count = (float)m_displayItemCount;
            // This comes to cell size over list length: cells of 60 in a list of 200 step by 0.3,
            // so three of them cover 0.9 and 0.1 stays free.
            return m_cellSize * count / length / count;
        }
        default:
            // Variable cells have no common step; PlaceVariableSteps adds up the children's own
            // lengths instead.
            return 0.0f;
    }
}

float NuvUIListBox::GetSlidingWindowMaxOffset() const {
    const size_t n = m_window.size();
    if (n == 0) return 0.0f;
    float l;
    if (m_cellSizeMode == CELL_SIZE_VARIABLE_FROM_CHILDREN) {
        // How far the content reaches past the visible stretch: children of 0.5, 0.4 and 0.6 from
        // anchor 0 add up to 1.5, so the maximum is 0.5.
        l = m_anchorStart - 1.0f;
        for (NuvUINode* child : m_window) l += Fraction(child);
    } else {
        const float c = GetCellStep();
        // Ten children at a step of 0.25 from anchor 0 give 2.5 - 1 = 1.5, and the extra step
        // added below makes it 1.75. Only a wrapping list in the count-and-anchor mode goes
        // without that extra step.
        l = m_anchorStart + (float)n * c - 1.0f;
        if (!(m_cellSizeMode == CELL_SIZE_AUTO_COUNT_AND_ANCHOR_FROM_SIZE && m_wrapLayout)) l += c;
        if (n < m_displayItemCount) l += Fraction(m_window.back()) - 1.0f;
    }
    // A list that does not fill its length has nothing to scroll. Two children that each fill a
    // 0.25 cell, in a list of four cells, give 0.5 - 1 + 0.25 + 0.25 - 1 = -1, which is held at 0.
    return l > 0.0f ? l : 0.0f;
}

// ---------------------------------------------------------------------------
// Offset

void NuvUIListBox::SetSlidingOffset(float x) {
    // Without wrapping the value is stored as given, even outside 0 to the maximum: dragging past
    // an end and snapping back both rely on that.
    m_slidingOffset = x;
    // A count-from-size list in which no cell fits has no step to wrap by.
    const bool noStep = m_cellSizeMode == CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE && GetCellStep() == 0.0f;
    if (m_wrapLayout && !noStep) {
        const float c =
            m_cellSizeMode == CELL_SIZE_VARIABLE_FROM_CHILDREN ? 1.0f - m_anchorStart : GetCellStep();
        const float l = GetSlidingWindowMaxOffset();
        // The length of one trip round the ring. Ten children at a step of 0.25 from anchor 0, in
        // the size-from-count mode, have l = 1.75 and a period of 2.75: an offset of -0.25 becomes
        // 2.5, and 3.25, being above 0.25 + 1.75 + 1 = 3, becomes 0.5.
        float period = l + 1.0f - m_anchorStart;
        if (m_cellSizeMode == CELL_SIZE_AUTO_COUNT_AND_ANCHOR_FROM_SIZE) period += c;
        // One correction, not a modulo.
        if (x < 0.0f)
            m_slidingOffset = x + period;
        else if (x > c + l + 1.0f)
            m_slidingOffset = x - period;
    }
    const float maximum = GetSlidingWindowMaxOffset();
    // Listeners get the offset as a share of the maximum, or 0 when there is nothing to scroll.
    // Past an end the share falls below 0 or rises above 1, and the signal fires even if the
    // offset did not change.
    OnSlidingOffsetChanged.Fire(maximum != 0.0f ? m_slidingOffset / maximum : 0.0f);
    MarkLayout(LAYOUT_PLACEMENTS);
}

// ---------------------------------------------------------------------------
// Layout

void NuvUIListBox::UpdatePosition(bool resetHitRect) {
    // The order matters, and the bits are read afresh for each step because each step can set bits
    // for the next: RecomputeCells asks for placement, and ScrollToSelection needs the new step
    // and changes the offset that LayOutChildren uses.
    if (GetPendingUpdates() & LAYOUT_CELLS) RecomputeCells();
    if (GetPendingUpdates() & LAYOUT_SCROLL_TO_SELECTION) ScrollToSelection();
    if (GetPendingUpdates() & LAYOUT_PLACEMENTS) LayOutChildren();
    NuvUINode::UpdatePosition(resetHitRect);
}

void NuvUIListBox::RecomputeCells() {
    if (m_cellSizeMode == CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT) {
        // Four cells give 0.25 each. A count of 0 keeps the previous size, as there is nothing to
        // divide by.
        if (m_displayItemCount != 0) m_cellSize = 1.0f / (float)m_displayItemCount;
        SetPendingBits(LAYOUT_PLACEMENTS | LAYOUT_REBUILD_WINDOW);
    } else if (m_cellSizeMode == CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE) {
        // Only whole cells count: a list of 200 with cells of 60 holds 3. A cell size near 0
        // counts as no cells.
        const float count = std::fabs(m_cellSize) < 1e-6f ? 0.0f : std::floor(GetListLength() / m_cellSize);
        // A negative cell size gives a negative count, which must not be cast to an unsigned type,
        // so it ends as 0.
        m_displayItemCount = count > 0.0f ? (uint32_t)count : 0;
        SetPendingBits(LAYOUT_PLACEMENTS | LAYOUT_REBUILD_WINDOW);
    }
    ClearPendingBits(LAYOUT_CELLS);
}

void NuvUIListBox::ScrollToSelection() {
    // Cleared first, so the request is used up even if one of the returns below is taken.
    ClearPendingBits(LAYOUT_SCROLL_TO_SELECTION);
    NuvUINode* selected = GetSelectedNode();
    if (!selected) return;
    // Before the first layout the window is empty and the anchors hold nothing useful, so the
    // children are placed once before the selected one's anchor is read.
    if (m_window.empty() && GetNumChildren() > 0) {
        UpdateWindow();
        LayOutChildren();
    }
    const float anchor = AxisAnchor(selected);
    // A selection already in view stays where it is unless the list is set to scroll regardless.
    // An anchor of 1 counts as out of view, since that cell would begin at the far edge.
    if (anchor >= -kInView && anchor <= 1.0f - kInView && !AlwaysScrollToSelection()) return;
    const int index = GetSlidingWindowIndex(selected);
    // The selected child is not among those laid out, for example because the layout leaves it
    // out, so there is no place to scroll to.
    if (index < 0) return;
    float target = 0.0f;
    if (m_cellSizeMode == CELL_SIZE_VARIABLE_FROM_CHILDREN) {
        // The selection comes to the start: the cells before it, gaps included.
        const float length = GetListLength();
        for (int i = 0; i < index; ++i)
            target += Fraction(m_window[(size_t)i]) + (length != 0.0f ? m_cellSize / length : 0.0f);
    } else {
        const float c = GetCellStep();
        // With a step of 0.25, four cells and anchor start 0, child 6 gets a target of 1.5, which
        // puts it first. If it lay beyond the far end, 0.75 comes off and it lands at 0.75, the
        // fourth and last cell, so the list moves no further than needed.
        target = c * (float)index;
        // Beyond the far end it becomes the last visible cell.
        if (anchor > 1.0f - kInView) target -= c * ((float)m_displayItemCount - 1.0f);
    }
    SetSlidingOffset(target);
}

void NuvUIListBox::UpdateWindow() {
    const NuvVector<NuvUINode*>& children = GetChildren();
    // Without cells nothing can be placed, except in the variable mode, which does not use the
    // count.
    if (children.empty() || (m_displayItemCount == 0 && m_cellSizeMode != CELL_SIZE_VARIABLE_FROM_CHILDREN)) {
        m_window.clear();
        return;
    }
    NuvVector<NuvUINode*> collected;
    if (m_childBehaviour == CHILDREN_LAYOUT_ENABLED_ONLY) {
        CollectChildren(collected, COLLECT_LAYOUT);
        if (collected.empty()) return;
    }
    const NuvVector<NuvUINode*>& set =
        m_childBehaviour == CHILDREN_LAYOUT_ENABLED_ONLY ? collected : children;
    // Without a selection the first child stands in for the check below.
    NuvUINode* selected = GetSelectedNode() ? GetSelectedNode() : set.front();
    const size_t n = m_window.size();
    // The window is kept as long as the selection is at least lo places from its front and before
    // hi. With 1 before, 2 after and ten entries, positions 1 to 7 qualify.
    size_t lo = m_preSelectedItemCount;
    size_t hi = n >= m_postSelectedItemCount ? n - m_postSelectedItemCount : m_preSelectedItemCount;
    if (!m_wrapLayout && n > 0) {
        // At a real end of the child list there is nothing further to bring in, so the margin on
        // that side is dropped. A wrapping layout has no such ends.
        if (m_window.back() == children.back()) hi = n;
        if (m_window.front() == children.front()) lo = 0;
    }
    // A pending rebuild skips this shortcut, because the set of children or their sizes may have
    // changed even if the selection has not.
    if (!(GetPendingUpdates() & LAYOUT_REBUILD_WINDOW)) {
        for (size_t i = lo; i < hi && i < n; ++i)
            if (m_window[i] == selected) return;
    }
    ClearPendingBits(LAYOUT_REBUILD_WINDOW);
    const float maximum = GetSlidingWindowMaxOffset();
    if (m_slidingOffset > maximum) SetSlidingOffset(maximum);
    // The window takes the whole set and not just the cells in view; hiding those out of view is
    // left to ClipChildren.
    m_window.assign(set.begin(), set.end());
    m_lastMoveDirection = MOVE_REBUILT;
}

void NuvUIListBox::HideChildrenOutsideWindow() {
    // The window is a subsequence of the children in child order, so one walk
    // over both finds the children outside it.
    const NuvVector<NuvUINode*>& children = GetChildren();
    size_t w = 0;
    for (NuvUINode* child : children) {
        // The linear search runs only for a child that does not match the walk, and it spares one
        // that is in the window after all. This method only hides; it does not make window
        // children visible.
        if (w < m_window.size() && m_window[w] == child)
            ++w;
        else if (GetSlidingWindowIndex(child) < 0)
            child->SetVisible(false);
    }
}

void NuvUIListBox::LayOutChildren() {
    // The window must be current before anything is hidden or placed, and clipping comes after
    // placement because it tests the new positions.
    UpdateWindow();
    HideChildrenOutsideWindow();
    switch (m_cellSizeMode) {
        case CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT:
        case CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE:
        case CELL_SIZE_AUTO_COUNT_AND_ANCHOR_FROM_SIZE:
            PlaceFixedSteps(GetCellStep());
            break;
        case CELL_SIZE_VARIABLE_FROM_CHILDREN:
            PlaceVariableSteps();
            break;
        default:
            break;
    }
    if (m_clipChildren) ClipChildren();
    // Cleared last because UpdateWindow can set the bit again through SetSlidingOffset, and the
    // placement above has already used that offset.
    ClearPendingBits(LAYOUT_PLACEMENTS);
}

void NuvUIListBox::PlaceFixedSteps(float c) {
    const float l = GetSlidingWindowMaxOffset();
    float period = l + 1.0f;
    if (m_cellSizeMode == CELL_SIZE_AUTO_COUNT_AND_ANCHOR_FROM_SIZE) period += c;
    // The distance a child jumps when it wraps, matching the period in SetSlidingOffset so that
    // children and offset go round together.
    const float ring = period - m_anchorStart;
    const float start = m_anchorStart - m_slidingOffset;
    for (size_t i = 0; i < m_window.size(); ++i) {
        // At a step of 0.25, anchor start 0 and offset 0.5, the first children go to -0.5, -0.25,
        // 0 and 0.25, so the third is the first in view.
        float v = start + (float)i * c;
        if (m_wrapLayout) {
            // The switch happens half a list length outside the visible stretch, where the jump is
            // not seen. With a ring of 2.75, child 9 at 2.25 moves to -0.5 and is ready to slide
            // in ahead of the first.
            if (v > 1.5f)
                v -= ring;
            else if (v < -0.5f)
                v += ring;
        }
        SetAxisAnchor(m_window[i], v);
    }
}

void NuvUIListBox::PlaceVariableSteps() {
    const float length = GetListLength();
    const float gap = length != 0.0f ? m_cellSize / length : 0.0f;
    float sum = 0.0f;
    for (NuvUINode* child : m_window) {
        // Each child starts where the previous one ended plus the gap: with a gap of 0.05 and
        // lengths 0.5 and 0.3, the first three anchors are 0, 0.55 and 0.9 at offset 0.
        SetAxisAnchor(child, m_anchorStart - m_slidingOffset + sum);
        sum += gap + Fraction(child);
    }
    const float l = GetSlidingWindowMaxOffset();
    // Children are carried round only when the plain row leaves room at an end: an offset below
    // the anchor start leaves space before the first child, and one above the maximum leaves space
    // after the last.
    if (m_wrapLayout && (m_slidingOffset < m_anchorStart || m_slidingOffset > l)) RotateVariableRing();
}

void NuvUIListBox::RotateVariableRing() {
    const size_t n = m_window.size();
    if (n == 0) return;
    // The child furthest along is where the ring is cut, so the one after it in ring order is the
    // first in view order.
    size_t last = 0;
    for (size_t i = 1; i < n; ++i)
        if (AxisAnchor(m_window[i]) > AxisAnchor(m_window[last])) last = i;
    // Each round of a pass moves one more child around the end; children of
    // no length would never get there, so the passes are bounded.
    const size_t limit = 4 * (n + 1) * (n + 1);
    // Forward: children from the far end go before the start, each placed
    // against the child after it.
    size_t f = last;
    for (size_t steps = 0; steps < limit; ++steps) {
        const size_t g = (f + 1) % n;
        const float next = AxisAnchor(m_window[g]);
        // Stops once the start is covered. Three children of 0.5 at 0.2, 0.7 and 1.2: the last
        // goes to 0.2 - 0.5 = -0.3, and as that is below 0 the pass ends with the row covering the
        // whole stretch.
        if (next < 0.0f) break;
        SetAxisAnchor(m_window[f], next - Fraction(m_window[f]));
        f = g;
    }
    // Backward: children from the start go after the far end, each placed
    // against the child before it.
    size_t e = (f + 1) % n;
    for (size_t steps = 0; steps < limit; ++steps) {
        const size_t p = (e + n - 1) % n;
        const float candidate = AxisAnchor(m_window[p]) + Fraction(m_window[p]);
        // Stops when the next place would begin past the far end. With children of 0.5 at -0.6,
        // -0.1 and 0.4, the first moves to 0.4 + 0.5 = 0.9 and closes the hole at the end.
        if (candidate > 1.0f) break;
        SetAxisAnchor(m_window[e], candidate);
        // The walk goes back through the ring, so carrying one more child over takes about a full
        // trip round; that is why the limit grows with the square of the count.
        e = p;
    }
}

void NuvUIListBox::ClipChildren() {
    const NuvMatrix4 world = GetWorldTransform();
    const NuvVector2 a = Corner(world, NuvVector3{});
    const NuvVector2 b = Corner(world, GetDimensions());
    for (NuvUINode* child : m_window) {
        // Placement has just changed the anchors and the world transforms do not show it yet.
        // Without this the test would use the child's old place.
        ForcePendingPositions(child);
        const NuvMatrix4& childWorld = child->GetWorldTransform();
        const NuvVector2 c = Corner(childWorld, NuvVector3{});
        const NuvVector2 d = Corner(childWorld, child->GetDimensions());
        // Works both ways: a window child that overlaps the list is shown even if something else
        // had hidden it.
        child->SetVisible(NuvUIRectsOverlap(a, b, c, d));
    }
}

// ---------------------------------------------------------------------------
// Selection

void NuvUIListBox::SelectNode(NuvUINode* node, bool silent, bool fromFocus) {
    if (node != GetSelectedNode()) {
        // This only asks for the scroll. When UpdatePosition acts on it, the base call below has
        // already stored the new selection. Clearing the selection lays the children out again
        // without scrolling.
        if (node) SetPendingBits(LAYOUT_SCROLL_TO_SELECTION);
        MarkLayout(LAYOUT_PLACEMENTS);
    }
    NuvUINode::SelectNode(node, silent, fromFocus);
}

void NuvUIListBox::SelectFirstSelectableFrom(NuvUINode* node, bool includeNode) {
    const NuvVector<NuvUINode*>& children = GetChildren();
    const int from = node ? GetChildIndex(node) : -1;
    // Searches to the end first and then back from the node. From child 2 of five it tries 3, 4,
    // 1, 0, with 2 itself first if includeNode is set. A null node starts at 0 and leaves nothing
    // for the backward loop. If no child is selectable the selection stays as it is.
    const size_t first = from < 0 ? 0 : (size_t)from + (includeNode ? 0 : 1);
    for (size_t i = first; i < children.size(); ++i) {
        if (children[i]->IsSelectable()) {
            SelectNode(children[i], false, false);
            return;
        }
    }
    for (int i = from - 1; i >= 0; --i) {
        if (children[(size_t)i]->IsSelectable()) {
            SelectNode(children[(size_t)i], false, false);
            return;
        }
    }
}

void NuvUIListBox::SelectNext() {
    NuvUINode* selected = GetSelectedNode();
    // Without a usable selection the first selectable child is the result; no further step is
    // taken.
    if (!selected || !selected->IsSelectable()) {
        SelectFirstSelectableFrom(nullptr);
        return;
    }
    NuvVector<NuvUINode*> selectable;
    CollectChildren(selectable, COLLECT_SELECTION);
    auto it = std::find(selectable.begin(), selectable.end(), selected);
    NuvUINode* next = selected;
    if (it != selectable.end() && it + 1 != selectable.end())
        next = *(it + 1);
    else if (m_wrapInput)
        next = selectable.front();
    SelectNode(next, false, false);
}

void NuvUIListBox::SelectPrevious() {
    NuvUINode* selected = GetSelectedNode();
    if (!selected || !selected->IsSelectable()) {
        // Unlike SelectNext this goes on from the first selectable child, so with input wrapping
        // the last one ends up selected, and without it the first.
        SelectFirstSelectableFrom(nullptr);
        selected = GetSelectedNode();
        if (!selected || !selected->IsSelectable()) return;
    }
    NuvVector<NuvUINode*> selectable;
    CollectChildren(selectable, COLLECT_SELECTION);
    auto it = std::find(selectable.begin(), selectable.end(), selected);
    // At the first child without input wrapping the selection is simply set to itself again.
    NuvUINode* previous = selected;
    if (it != selectable.end() && it != selectable.begin())
        previous = *(it - 1);
    else if (m_wrapInput)
        previous = selectable.back();
    SelectNode(previous, false, false);
}

bool NuvUIListBox::ProcessActions(const NuvUIActionList& actions) {
    NuvUINode* selected = GetSelectedNode();
    if (!selected) return NuvUINode::ProcessActions(actions);
    const bool vertical = m_layoutDirection == LAYOUT_VERTICAL;
    // The keys follow the list's axis, so presses across it are not handled here and can go to the
    // base class.
    const int32_t next = vertical ? ACTION_TYPE_DOWN : ACTION_TYPE_RIGHT;
    const int32_t previous = vertical ? ACTION_TYPE_UP : ACTION_TYPE_LEFT;
    const int32_t pageForward = vertical ? ACTION_TYPE_PAGEDOWN : ACTION_TYPE_TABRIGHT;
    const int32_t pageBack = vertical ? ACTION_TYPE_PAGEUP : ACTION_TYPE_TABLEFT;
    auto present = [&actions](int32_t type) {
        for (const NuvUIAction& action : actions.m_actions)
            if (action.m_type == type && action.m_state == 0) return true;
        return false;
    };
    int steps = 0;
    bool forward = true;
    // Later matches win.
    const struct {
        int32_t type;
        bool forward;
        int steps;
    } moves[4] = {{next, true, 1},
                  {previous, false, 1},
                  {pageForward, true, (int)m_pageSize},
                  {pageBack, false, (int)m_pageSize}};
    for (const auto& move : moves) {
        // A page size of 0 turns the page keys off. If several moves are present, the last in the
        // table counts, so paging beats a single step and backward beats forward.
        if (move.steps != 0 && present(move.type)) {
            forward = move.forward;
            steps = move.steps;
        }
    }
    if (steps == 0) return NuvUINode::ProcessActions(actions);
    m_lastMoveDirection = forward ? MOVE_FORWARD : MOVE_BACKWARD;

    NuvVector<NuvUINode*> selectable;
    CollectChildren(selectable, COLLECT_SELECTION);
    // The current selection may have stopped being selectable. It is added at the end so the
    // search below always finds a valid index.
    if (std::find(selectable.begin(), selectable.end(), selected) == selectable.end())
        selectable.push_back(selected);
    const int count = (int)selectable.size();
    int index = (int)(std::find(selectable.begin(), selectable.end(), selected) - selectable.begin());
    // Steps are taken one at a time so a page can cross the end: with six children, index 4 and a
    // page of 3 forward, the index goes 5, 0, 1 with input wrapping and stays at 5 without it.
    for (int s = 0; s < steps; ++s) {
        const int to = index + (forward ? 1 : -1);
        if (to >= 0 && to < count)
            index = to;
        else if (m_wrapInput)
            index = forward ? 0 : count - 1;
        else
            break;
    }
    SelectNode(selectable[(size_t)index], false, false);
    MarkLayout(LAYOUT_PLACEMENTS);
    // Without wrapping, a move that changed nothing is reported as unused, which tells the caller
    // the list was already at its end.
    return m_wrapInput || GetSelectedNode() != selected;
}

// ---------------------------------------------------------------------------
// Motion

void NuvUIListBox::CancelVelocity() {
    // Ends the glide only; a snap already running goes on to its target.
    m_velocity = 0.0f;
}

void NuvUIListBox::SetMomentumEnabled(bool enabled) {
    m_momentumEnabled = enabled;
    if (!enabled) m_velocity = 0.0f;
}

void NuvUIListBox::StartSnap(float from, float to) {
    // Only records the motion. Update carries it out over m_snapDuration seconds.
    m_snapping = true;
    m_snapStart = from;
    m_snapTarget = to;
    m_snapTime = 0.0f;
}

void NuvUIListBox::Update(const NuvTimeStep& step) {
    NuvUINode::Update(step);
    const float dt = step.delta.ToSeconds();
    // The glide waits while a finger holds the list, since the drag sets the offset itself.
    if (!m_dragging && IsGlideActive() && m_velocity != 0.0f) {
        const float v = m_velocity;
        SetSlidingOffset(m_slidingOffset + dt * v);
        // Velocity is in list lengths per second and fades in proportion to itself: at 10 with a
        // frame of 0.1 s the list moves 1 length and the velocity drops to 9.1.
        float w = v - 0.9f * dt * v;
        // Read back from the member because a wrapping list may have corrected the offset.
        const float o = m_slidingOffset;
        bool inRange = true;
        float target = 0.0f;
        if (!m_wrapLayout) {
            const float l = GetSlidingWindowMaxOffset();
            if (o < 0.0f) {
                inRange = false;
                target = 0.0f;
            } else if (o > l) {
                inRange = false;
                target = l;
            }
        }
        if (!inRange) {
            // Pulled back harder the larger the list and the further out.
            const float k = std::min(1.0f, std::max(0.0f, std::fabs(o - target)));
            // Half a length outside a list 500 long, with a 0.016 s frame, this takes off 0.2 *
            // 0.016 * 500 * 0.25 = 0.4 of the velocity. The distance is capped at one list length.
            w -= 0.2f * dt * GetListLength() * w * k * k;
        }
        m_velocity = w;
        // Braking in a long frame can take off more than the whole velocity and turn its sign;
        // that counts as stopped, or the list would start moving the other way.
        if (std::fabs(w) < 1.0f || Sign(w) != Sign(v)) {
            m_velocity = 0.0f;
            if (inRange)
                OnScrollSettled();
            else
                StartSnap(o, target);
        }
    }
    if (m_snapping) {
        // Held at the duration so that k ends at exactly 1 and the list stops on the target.
        // m_snapDuration must be above 0, since it is the divisor.
        m_snapTime = std::min(m_snapTime + dt, m_snapDuration);
        const float k = m_snapTime / m_snapDuration;
        // Starts fast and slows down: halfway through the time, three quarters of the distance is
        // done, so a snap from -0.2 to 0 is at -0.05.
        SetSlidingOffset(m_snapStart + (m_snapTarget - m_snapStart) * (1.0f - (1.0f - k) * (1.0f - k)));
        if (m_snapTime >= m_snapDuration) m_snapping = false;
    }
    // Kept for ProcessTouch, which turns the distance of a drag into a velocity with it.
    m_lastFrameTime = dt;
}

bool NuvUIListBox::ProcessTouch(const NuvUITouchEvent& touch) {
    const int axis = AxisIndex();
    if (!m_dragging) {
        // The first touch catches a gliding list: it stops the motion and is consumed without
        // scrolling, so movement is measured from the next touch on.
        if (touch.m_type == NuvUITouchEvent::BEGAN || touch.m_type == NuvUITouchEvent::MOVED) {
            m_dragging = true;
            m_velocity = 0.0f;
            return true;
        }
        return NuvUINode::ProcessTouch(touch);
    }
    switch (touch.m_type) {
        case NuvUITouchEvent::MOVED: {
            // The finger's pixels in the list's units, so the rows stay under
            // the finger at any interface scale.
            const NuvVector3 moved = PixelsToLocal(float(touch.m_current[0] - touch.m_previous[0]),
                                                   float(touch.m_current[1] - touch.m_previous[1]));
            const float length = GetListLength();
            float d = length != 0.0f ? (axis == 0 ? moved.x : moved.y) / length : 0.0f;
            // The offset runs against the finger: a move of -50 units in a list of 200 gives d =
            // -0.25 and raises the offset by 0.25.
            float x = m_slidingOffset - d;
            if (!m_wrapLayout && (x < 0.0f || x > GetSlidingWindowMaxOffset())) {
                // Beyond an end the list follows the finger half as far.
                d *= 0.5f;
                x = m_slidingOffset - d;
            }
            SetSlidingOffset(x);
            // Before the first frame there is no frame time to divide by.
            m_velocity = m_lastFrameTime > 0.0f ? m_velocityScalar * (-d / m_lastFrameTime) : 0.0f;
            return true;
        }
        case NuvUITouchEvent::ENDED:
        case NuvUITouchEvent::CANCELLED: {
            // A cancelled touch ends the drag as a lifted finger does.
            m_dragging = false;
            // A wrapping list has no ends to return to. Otherwise a list let go past an end snaps
            // to that end, and its velocity is dropped so the glide does not work against the
            // snap.
            if (!m_wrapLayout && m_momentumEnabled) {
                const float o = m_slidingOffset;
                const float l = GetSlidingWindowMaxOffset();
                if (o < 0.0f || o > l) {
                    StartSnap(o, o < 0.0f ? 0.0f : l);
                    m_velocity = 0.0f;
                } else if (m_snapping) {
                    m_snapTime = 0.0f;
                    m_velocity = 0.0f;
                }
            }
            return NuvUINode::ProcessTouch(touch);
        }
        default:
            return NuvUINode::ProcessTouch(touch);
    }
}

// ---------------------------------------------------------------------------
// Registration

int NuvUIListBox::ScriptGetSlidingWindowIndex(NuvObject* node) const {
    // An object that is not a node casts to null, which matches no window entry, so the script
    // gets -1.
    return GetSlidingWindowIndex(NuvCast<NuvUINode>(node));
}

void NuvUIListBox::RegisterClass(NuvTypeRegistry* registry) {
    if (!registry || registry->FindType(GetStaticClassName())) return;
    NuvUIRegisterEnumSerialisers(registry, kTypeIdLayoutDirection, kLayoutDirectionNames, 2, true);
    NuvUIRegisterEnumSerialisers(registry, kTypeIdCellSizeMode, kCellSizeModeNames, 4, true);
    NuvUIRegisterEnumSerialisers(registry, kTypeIdChildBehaviour, kChildBehaviourNames, 2, true);
    using L = NuvUIListBox;
    // Static because the binder is handed their addresses, and scripts call through them long
    // after this function has returned.
    static NuvLuaObjectInvoker<L, void> s_selectNext(&L::SelectNext);
    static NuvLuaObjectInvoker<L, void> s_selectPrevious(&L::SelectPrevious);
    static NuvLuaConstObjectInvoker<L, int, NuvObject*> s_getSlidingWindowIndex(
        &L::ScriptGetSlidingWindowIndex);
    static NuvLuaConstObjectInvoker<L, int> s_getNumValidChildren(&L::GetNumValidChildren);
    static NuvLuaConstObjectInvoker<L, float> s_getMaxOffset(&L::GetSlidingWindowMaxOffset);
    static NuvLuaObjectInvoker<L, void> s_cancelVelocity(&L::CancelVelocity);
    // Attributes are written through the setters, so a value from a script marks the layout just
    // as a call from code does, and setting "sliding_offset" also wraps and fires the change
    // signal.
    NuvLuaClassBinder::Begin<L>(registry, "NuvUINode")
        .AddMethodValue("layout_direction", &L::GetLayoutDirection, &L::SetLayoutDirection,
                        kTypeIdLayoutDirection, "NuvUIListBox::LayoutDirection")
        .AddMethodValue("cell_size_mode", &L::GetCellSizeMode, &L::SetCellSizeMode, kTypeIdCellSizeMode,
                        "NuvUIListBox::CellSizeMode")
        .AddMethodValue("child_behaviour", &L::GetChildBehaviour, &L::SetChildBehaviour,
                        kTypeIdChildBehaviour, "NuvUIListBox::ChildBehaviour")
        .AddMethodValue("cell_size", &L::GetCellSize, &L::SetCellSize, NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("anchor_start", &L::GetAnchorStart, &L::SetAnchorStart, NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("display_item_count", &L::GetDisplayItemCount, &L::SetDisplayItemCount,
                        NUV_TYPEID_UINT, "uint")
        .AddMethodValue("pre_selected_item_count", &L::GetPreSelectedItemCount, &L::SetPreSelectedItemCount,
                        NUV_TYPEID_UINT, "uint")
        .AddMethodValue("post_selected_item_count", &L::GetPostSelectedItemCount,
                        &L::SetPostSelectedItemCount, NUV_TYPEID_UINT, "uint")
        .AddMethodValue("page_size", &L::GetPageSize, &L::SetPageSize, NUV_TYPEID_UINT, "uint")
        .AddMethodValue("wrap_input", &L::GetWrapInput, &L::SetWrapInput, NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("wrap_layout", &L::GetWrapLayout, &L::SetWrapLayout, NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("clip_children", &L::GetClipChildren, &L::SetClipChildren, NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("velocity_scalar", &L::GetVelocityScalar, &L::SetVelocityScalar, NUV_TYPEID_FLOAT,
                        "float")
        .AddMethodValue("sliding_offset", &L::GetSlidingOffset, &L::SetSlidingOffset, NUV_TYPEID_FLOAT,
                        "float")
        .AddMethod("SelectNext", "void", "void", &s_selectNext, "")
        .AddMethod("SelectPrevious", "void", "void", &s_selectPrevious, "")
        .AddMethod("GetSlidingWindowIndex", "int", "NuvObject", &s_getSlidingWindowIndex, "")
        .AddMethod("GetNumValidChildren", "int", "void", &s_getNumValidChildren, "")
        .AddMethod("GetSlidingWindowMaxOffset", "float", "void", &s_getMaxOffset, "")
        .AddMethod("CancelVelocity", "void", "void", &s_cancelVelocity, "");
}
