/*
 * Runs a list box through layout, touch scrolling, selection and XML loading, and checks the
 * numbers it reports. Offsets, anchors and cell steps are fractions of the list's length, so 0.25
 * is a quarter of a 300-unit list. Setters and touches change the offset at once, but the rows'
 * anchors and visibility follow only when the manager's sync pass runs, so the tests sync before
 * reading them. The list's own update moves glides and snaps along, and a drag takes its velocity
 * from the last update's time step. Each scene attaches a newly built list to its own manager, so
 * no state passes between cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NuvTimeSource.h"
#include "NuvUIListBox.h"
#include "UITestSupport.h"

using uitest::MakeNode;
using uitest::RecordingHandler;

namespace {

using L = NuvUIListBox;

// Only the delta is filled in; the rest of the step stays zeroed by the braces.
NuvTimeStep Step(float seconds) {
    NuvTimeStep step{};
    step.delta = NuvTime::Seconds(seconds);
    return step;
}

// Y comes before X because the scenes here are all vertical; X defaults to no movement. The start
// point is set equal to the previous point, so each event on its own looks like a touch that began
// where this move began.
NuvUITouchEvent Touch(int32_t type, int previousY, int currentY, int previousX = 0, int currentX = 0) {
    NuvUITouchEvent touch;
    touch.m_type = type;
    touch.m_start[0] = previousX;
    touch.m_start[1] = previousY;
    touch.m_previous[0] = previousX;
    touch.m_previous[1] = previousY;
    touch.m_current[0] = currentX;
    touch.m_current[1] = currentY;
    return touch;
}

// Counts the glides that came to rest.
class SettleCountingList : public NuvUIListBox {
public:
    // Replaces the list's own handler, so the count tells a glide that stopped by itself (1) from
    // one that ended in a snap (0).
    void OnScrollSettled() override { ++settled; }
    int settled = 0;
};

// A list attached to a manager, with rows of the given lengths along its axis.
struct ListScene {
    NuvUIManager manager{0, 8};
    RecordingHandler handler;
    L* list;
    // Kept in the order of adding, so an index here names the same row even when a wrapped layout
    // places it somewhere else. The pointers are borrowed: the scene has no code that frees the
    // rows or the list.
    std::vector<NuvUINode*> rows;

    // Builds the list fully before attaching it: direction, dimensions and rows come first, then
    // the handler, then AddRoot. The closing sync runs the first layout, so a test can read
    // anchors as soon as the scene exists. The box must arrive with its cell mode and counts
    // already set, or that first layout would use the defaults.
    explicit ListScene(L* box, float length, const std::vector<float>& rowLengths,
                       L::LayoutDirection direction = L::LAYOUT_VERTICAL)
        : list(box) {
        const bool vertical = direction == L::LAYOUT_VERTICAL;
        list->SetNodeName("list");
        list->SetLayoutDirection(direction);
        list->SetDimensions(vertical ? NuvVector3{100, length, 0} : NuvVector3{length, 100, 0});
        for (size_t i = 0; i < rowLengths.size(); ++i) {
            const std::string name = "row" + std::to_string(i);
            // The row's length goes on the scrolling axis and the fixed 100 on the other, which
            // matches the list's own cross size.
            NuvUINode* row = vertical ? MakeNode(name.c_str(), 100, rowLengths[i])
                                      : MakeNode(name.c_str(), rowLengths[i], 100);
            list->AddChild(row);
            rows.push_back(row);
        }
        manager.SetEventHandler(&handler);
        manager.AddRoot(list);
        manager.SyncUpdate();
    }
    // Reads the anchor component along the scrolling axis, so expected values are written once for
    // either direction.
    float Anchor(size_t i) const {
        return list->GetLayoutDirection() == L::LAYOUT_VERTICAL ? rows[i]->GetAnchor().y
                                                                : rows[i]->GetAnchor().x;
    }
    std::vector<float> Anchors() const {
        std::vector<float> out;
        for (size_t i = 0; i < rows.size(); ++i) out.push_back(Anchor(i));
        return out;
    }
    // The order matters: Update first moves the offset by the glide or snap, then the sync pass
    // places the rows for that offset. Swapped, the anchors would lag one frame behind. Update
    // also gives the list the time step that a later drag divides by.
    void Frame(float seconds) {
        list->Update(Step(seconds));
        manager.SyncUpdate();
    }
};

// Compares element by element with a tolerance of 1e-4, since the anchors come from float sums and
// divisions.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected,
                const std::string& what) {
    // A size mismatch returns from this helper before the loop can index past the shorter vector.
    // It does not stop the calling test, which goes on to its next case.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4f) << what << " [" << i << "]";
}

// What cellSize means depends on the mode: the cell length when the count is derived from it, the
// gap between cells when lengths come from the children. The tests pass 0 for whichever of
// cellSize and displayCount the mode does not need. The list is returned unattached, so these
// settings are in place before the first layout.
L* NewList(L::CellSizeMode mode, float cellSize, uint32_t displayCount, bool wrap) {
    L* list = new L();
    list->SetCellSizeMode(mode);
    list->SetCellSize(cellSize);
    list->SetDisplayItemCount(displayCount);
    list->SetWrapLayout(wrap);
    return list;
}

}  // namespace

TEST(ListBoxLayoutTest, CellModesPlaceChildrenAndBoundTheOffset) {
    struct Case {
        const char* name;
        L::CellSizeMode mode;
        float cellSize;
        uint32_t displayCount;
        bool wrap;
        float length;
        std::vector<float> rows;
        // Zero means the setter is not called at all, so such a case checks the state left by the
        // first layout.
        float setOffset;
        float offset;
        // With equal cells the expected maximum is rows times step, plus one step, minus the
        // visible length of 1. Six rows at 0.25 give 1.5 + 0.25 - 1 = 0.75, so at the very end one
        // cell stays empty after the last row.
        float maxOffset;
        // One anchor per row in the order of adding, not in the order on screen. In a wrapped list
        // a later row can therefore have a smaller anchor than an earlier one.
        std::vector<float> anchors;
    };
    const float t = 1.0f / 3.0f;
    // Wrapped lists with equal cells repeat after maxOffset + 1. For the ring of five the step is
    // 1/3 and the period 2, so at offset 1.4 row 0 moves from -1.4 to 0.6 while row 3 stays at 1 -
    // 1.4 = -0.4. For the variable case the gap is 10 / 200 = 0.05, which puts row 1 at 0.5 + 0.05
    // = 0.55 and row 2 at 0.55 + 0.25 + 0.05 = 0.85.
    const Case cases[] = {
        {"count fills the list",
         L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT,
         0,
         4,
         false,
         300,
         std::vector<float>(6, 75),
         0,
         0,
         0.75f,
         {0, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f}},
        {"scrolled to the end",
         L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT,
         0,
         4,
         false,
         300,
         std::vector<float>(6, 75),
         0.75f,
         0.75f,
         0.75f,
         {-0.75f, -0.5f, -0.25f, 0, 0.25f, 0.5f}},
        {"count from cell size",
         L::CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE,
         60,
         0,
         false,
         300,
         std::vector<float>(8, 60),
         0,
         0,
         0.8f,
         {0, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f}},
        {"variable cells with gaps",
         L::CELL_SIZE_VARIABLE_FROM_CHILDREN,
         10,
         0,
         false,
         200,
         {100, 50, 150},
         0,
         0,
         0.5f,
         {0, 0.55f, 0.85f}},
        {"wrapped ring",
         L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT,
         0,
         3,
         true,
         300,
         std::vector<float>(5, 100),
         1.4f,
         1.4f,
         1.0f,
         {0.6f, 0.6f + t, 0.6f + 2 * t, -0.4f, -0.4f + t}},
        {"wrap below the start",
         L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT,
         0,
         4,
         true,
         300,
         std::vector<float>(6, 75),
         -0.1f,
         1.65f,
         0.75f,
         {0.1f, 0.35f, 0.6f, 0.85f, 1.1f, -0.4f}},
        // No cell fits: nothing is placed and the offset is not wrapped.
        {"count from a zero size",
         L::CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE,
         0,
         0,
         true,
         300,
         std::vector<float>(3, 60),
         -0.1f,
         -0.1f,
         0,
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        ListScene scene(NewList(c.mode, c.cellSize, c.displayCount, c.wrap), c.length, c.rows);
        // The setter changes the offset at once but the anchors only in the pass, so without this
        // sync the anchors checked below would still be those of offset 0.
        if (c.setOffset != 0.0f) {
            scene.list->SetSlidingOffset(c.setOffset);
            scene.manager.SyncUpdate();
        }
        EXPECT_NEAR(scene.list->GetSlidingOffset(), c.offset, 1e-5f) << c.name;
        EXPECT_NEAR(scene.list->GetSlidingWindowMaxOffset(), c.maxOffset, 1e-5f) << c.name;
        // Matters for the case with a cell size of zero, where a step or count found by plain
        // division would come out infinite or not a number.
        EXPECT_TRUE(std::isfinite(scene.list->GetCellStep())) << c.name;
        ExpectNear(scene.Anchors(), c.anchors, c.name);
    }
}

// An offset outside the bounds is shifted by one period, once, even if the result is still
// outside. Code that sets an offset several periods away must not expect it to land in range.
TEST(ListBoxLayoutTest, WrapOffsetIsCorrectedOnceNotReduced) {
    ListScene scene(NewList(L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT, 0, 4, true), 300,
                    std::vector<float>(6, 75));
    // Period 1.75; the upper bound is c + L + 1 = 2.
    scene.list->SetSlidingOffset(2.5f);
    // 2.5 is above the bound of 2, so one period comes off: 2.5 - 1.75 = 0.75.
    EXPECT_NEAR(scene.list->GetSlidingOffset(), 0.75f, 1e-5f);
    // One period is added and no more: -3 + 1.75 = -1.25, which is still below zero.
    scene.list->SetSlidingOffset(-3.0f);
    EXPECT_NEAR(scene.list->GetSlidingOffset(), -1.25f, 1e-5f);
    // 1.9 is longer than a period but below the bound of 2, so it is kept as it is.
    scene.list->SetSlidingOffset(1.9f);
    EXPECT_NEAR(scene.list->GetSlidingOffset(), 1.9f, 1e-5f);
}

TEST(ListBoxLayoutTest, OffsetEventCarriesTheNormalisedOffset) {
    ListScene scene(NewList(L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT, 0, 4, false), 300,
                    std::vector<float>(6, 75));
    struct Listener {
        void On(float v) { values.push_back(v); }
        std::vector<float> values;
    } listener;
    // Subscribed after the scene has done its first layout, so the one recorded value can only
    // come from the call below.
    scene.list->OnSlidingOffsetChanged.AddMethod(&listener, &Listener::On);
    scene.list->SetSlidingOffset(0.375f);
    // The listener is a local declared after the scene and so is destroyed first; the list must
    // not be left holding a pointer to it.
    scene.list->OnSlidingOffsetChanged.RemoveMethod(&listener, &Listener::On);
    ASSERT_EQ(listener.values.size(), 1u);
    // The event carries the offset as a share of the maximum: 0.375 / 0.75 = 0.5.
    // GetSlidingOffset, by contrast, reports it in list lengths.
    EXPECT_NEAR(listener.values[0], 0.5f, 1e-6f);
}

TEST(ListBoxLayoutTest, ClippingHidesChildrenOutsideTheListOnTheNextLayout) {
    ListScene scene(NewList(L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT, 0, 4, false), 300,
                    std::vector<float>(6, 75));
    // Row 4 starts exactly at the bottom edge: touching counts as overlapping.
    const std::vector<bool> atStart = {true, true, true, true, true, false};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(scene.rows[i]->IsVisible(), atStart[i]) << i;

    scene.list->SetSlidingOffset(0.75f);
    scene.manager.SyncUpdate();
    // At offset 0.75 row 2 runs from -0.25 to exactly 0, so it touches the top edge and still
    // counts as visible. Row 1 ends at -0.25 and is hidden.
    const std::vector<bool> atEnd = {false, false, true, true, true, true};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(scene.rows[i]->IsVisible(), atEnd[i]) << i;

    // Switching clipping off changes nothing until the next layout, and then
    // leaves the flags as they are.
    scene.list->SetClipChildren(false);
    EXPECT_EQ(scene.manager.GetQueuedCount(NuvUINode::UPDATE_POSITION), 0);
    scene.list->SetSlidingOffset(0.0f);
    scene.manager.SyncUpdate();
    // Row 0 is back at the top yet keeps the hidden flag from the last clipped layout. Turning
    // clipping off does not show the rows that clipping had hidden.
    EXPECT_FALSE(scene.rows[0]->IsVisible());
    EXPECT_NEAR(scene.Anchor(0), 0.0f, 1e-6f);
}

TEST(ListBoxLayoutTest, EnabledOnlyListsDropChildrenThatCannotTakePartAtTheNextRebuild) {
    L* list = NewList(L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT, 0, 4, false);
    list->SetChildBehaviour(L::CHILDREN_LAYOUT_ENABLED_ONLY);
    ListScene scene(list, 300, std::vector<float>(4, 75));
    EXPECT_EQ(list->GetSlidingWindow().size(), 4u);

    // Both flags are cleared before the child counts as unable to take part. This alone does not
    // mark the window for rebuilding, so the list still counts four.
    scene.rows[1]->SetEnabled(false);
    scene.rows[1]->SetSelectable(false);
    scene.manager.SyncUpdate();
    EXPECT_EQ(list->GetSlidingWindow().size(), 4u);  // the window is kept until rebuilt

    list->AddChild(MakeNode("extra", 100, 75));  // forces a rebuild
    scene.manager.SyncUpdate();
    EXPECT_EQ(list->GetSlidingWindowIndex(scene.rows[1]), -1);
    EXPECT_FALSE(scene.rows[1]->IsVisible());
    // Row 2 takes the second cell, 1 × 0.25, where row 1 used to be. The extra row only serves to
    // trigger the rebuild.
    EXPECT_NEAR(scene.Anchor(2), 0.25f, 1e-6f);  // the others close up
}

TEST(ListBoxLayoutTest, VariableCellsFollowAChildsSizeInTheSameSyncPass) {
    ListScene scene(NewList(L::CELL_SIZE_VARIABLE_FROM_CHILDREN, 0, 0, false), 200, {100, 50, 150});
    // The list listens to its children's size changes, so resizing a row is enough to lay the list
    // out again. Row 0 now takes 40 / 200 = 0.2, row 1 starts there, and row 2 starts at 0.2 +
    // 0.25 = 0.45.
    scene.rows[0]->SetDimensions({100, 40, 0});
    scene.manager.SyncUpdate();
    ExpectNear(scene.Anchors(), {0, 0.2f, 0.45f}, "after resize");

    // Removing a child stops the list from following its size.
    NuvUINode* removed = scene.rows[2];
    // Removal hands the row back to the test, which deletes it below. The list's subscription on
    // the row has to be gone by then, which the count of 0 shows.
    scene.list->RemoveChild(removed);
    EXPECT_EQ(scene.list->GetSlidingWindowIndex(removed), -1);
    EXPECT_EQ(removed->OnDimensionsUpdated.GetCount(), 0u);
    delete removed;
}

TEST(ListBoxLayoutTest, VariableRingRotatesChildrenAroundBothEnds) {
    // Unequal lengths (0.5, 0.25 and 0.75 list lengths, a ring of 1.5): every
    // child that goes around must end up against its neighbour.
    struct Case {
        const char* name;
        float anchorStart;
        float setOffset;
        float offset;
        std::vector<float> anchors;
    };
    // Here the period is the summed length, 1.5. At offset 0.8 row 0 goes from -0.8 to 0.7, where
    // row 2 ends (-0.05 + 0.75). With the start anchor at 0.5 and offset 0.1, row 2 goes from 1.15
    // to -0.35 and ends at 0.4, where row 0 begins.
    const Case cases[] = {
        {"past the end: row 0 follows row 2", 0, 0.8f, 0.8f, {0.7f, -0.3f, -0.05f}},
        {"below 0 wraps once, then rows go around", 0, -0.2f, 1.3f, {0.2f, 0.7f, 0.95f}},
        {"before the start: row 2 goes before row 0", 0.5f, 0.1f, 0.1f, {0.4f, 0.9f, -0.35f}},
    };
    for (const Case& c : cases) {
        L* list = NewList(L::CELL_SIZE_VARIABLE_FROM_CHILDREN, 0, 0, true);
        // Set before the scene attaches the list, so the first layout already starts from it.
        list->SetAnchorStart(c.anchorStart);
        ListScene scene(list, 200, {100, 50, 150});
        list->SetSlidingOffset(c.setOffset);
        scene.manager.SyncUpdate();
        EXPECT_NEAR(list->GetSlidingOffset(), c.offset, 1e-5f) << c.name;
        ExpectNear(scene.Anchors(), c.anchors, c.name);
    }
}

TEST(ListBoxScrollTest, SelectingAChildOutOfViewScrollsItIn) {
    ListScene scene(NewList(L::CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE, 60, 0, false), 300,
                    std::vector<float>(8, 60));
    // The mode derives the count from the sizes: 300 / 60 = 5, although 0 was passed in.
    EXPECT_EQ(scene.list->GetDisplayItemCount(), 5u);

    // Beyond the far end: it becomes the last visible cell.
    scene.list->SelectNode(scene.rows[7], false, false);
    scene.manager.SyncUpdate();
    // Row 7 lies at 7 × 0.2 = 1.4 and the last visible cell at 0.8, so the offset becomes 1.4 -
    // 0.8 = 0.6, the shortest scroll that shows the whole row.
    EXPECT_NEAR(scene.list->GetSlidingOffset(), 0.6f, 1e-5f);
    EXPECT_NEAR(scene.Anchor(7), 0.8f, 1e-5f);

    // In view: nothing moves.
    scene.list->SelectNode(scene.rows[5], false, false);
    scene.manager.SyncUpdate();
    EXPECT_NEAR(scene.list->GetSlidingOffset(), 0.6f, 1e-5f);

    // Before the start: it comes to the start.
    scene.list->SelectNode(scene.rows[1], false, false);
    scene.manager.SyncUpdate();
    EXPECT_NEAR(scene.list->GetSlidingOffset(), 0.2f, 1e-5f);
    EXPECT_NEAR(scene.Anchor(1), 0.0f, 1e-5f);
}

TEST(ListBoxScrollTest, DragMovesTheOffsetAndMeasuresVelocity) {
    // A 300-unit list drawn at the window's scale: a 30-pixel drag moves it by
    // the finger's share of its length on screen.
    struct Case {
        float scale, offset, velocity;
    };
    // At scale 0.5 the list covers 150 pixels, so 30 pixels are 0.2 of it: the offset goes from
    // 0.5 to 0.7, and 0.2 over 1/60 s gives a velocity of 12. At scale 1 the share is 0.1 and the
    // velocity 6.
    for (const Case& c :
         {Case{1.0f, 0.6f, 6.0f}, Case{0.5f, 0.7f, 12.0f}, Case{1.5f, 0.5f + 0.1f / 1.5f, 4.0f}}) {
        ListScene scene(NewList(L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT, 0, 4, false), 300,
                        std::vector<float>(8, 75));
        L* list = scene.list;
        list->SetScale({c.scale, c.scale, 1.0f});
        list->SetSlidingOffset(0.5f);
        // Needed before the touches: it gives the list a time step to divide the drag by, and its
        // sync pass takes in the new scale.
        scene.Frame(1.0f / 60.0f);

        EXPECT_TRUE(list->ProcessTouch(Touch(NuvUITouchEvent::BEGAN, 200, 200)));
        EXPECT_TRUE(list->IsDragging());
        EXPECT_TRUE(list->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 200, 170)));
        EXPECT_NEAR(list->GetSlidingOffset(), c.offset, 1e-5f) << c.scale;
        EXPECT_NEAR(list->GetVelocity(), c.velocity, 1e-3f) << c.scale;
        // The list under a finger does not pass the press on.
        EXPECT_TRUE(scene.handler.With("touch").empty());
        // The end event does not move the finger, so it leaves the measured velocity alone. Only
        // now does the press reach the handler, once.
        list->ProcessTouch(Touch(NuvUITouchEvent::ENDED, 170, 170));
        EXPECT_FALSE(list->IsDragging());
        EXPECT_EQ(scene.handler.With("touch").size(), 1u);
        EXPECT_NEAR(list->GetVelocity(), c.velocity, 1e-3f) << c.scale;  // released in range: it glides
    }
}

// With no Update there is no time step yet. The drag still moves the offset, but the velocity
// stays exactly 0 instead of coming from a division by zero.
TEST(ListBoxScrollTest, DragBeforeAnyFrameHasNoVelocity) {
    ListScene scene(NewList(L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT, 0, 4, false), 300,
                    std::vector<float>(8, 75));
    scene.list->SetSlidingOffset(0.5f);
    scene.list->ProcessTouch(Touch(NuvUITouchEvent::BEGAN, 200, 200));
    scene.list->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 200, 170));
    EXPECT_NEAR(scene.list->GetSlidingOffset(), 0.6f, 1e-5f);
    EXPECT_EQ(scene.list->GetVelocity(), 0.0f);
}

TEST(ListBoxScrollTest, DragBeyondTheStartIsHalvedAndSnapsBackOnRelease) {
    // Both ways of ending a touch must behave alike here, so the same steps run for each.
    for (int32_t release : {(int32_t)NuvUITouchEvent::ENDED, (int32_t)NuvUITouchEvent::CANCELLED}) {
        ListScene scene(NewList(L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT, 0, 4, false), 300,
                        std::vector<float>(8, 75));
        L* list = scene.list;
        scene.Frame(1.0f / 60.0f);
        list->ProcessTouch(Touch(NuvUITouchEvent::BEGAN, 100, 100));
        list->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 100, 130));
        // The finger moves down 30 of 300 units, which would give -0.1; past the start only half
        // of it counts.
        EXPECT_NEAR(list->GetSlidingOffset(), -0.05f, 1e-5f) << release;

        // A cancelled touch ends the drag as well: the list does not stay out.
        list->ProcessTouch(Touch(release, 130, 130));
        EXPECT_FALSE(list->IsDragging()) << release;
        EXPECT_TRUE(list->IsSnapping()) << release;
        EXPECT_EQ(list->GetVelocity(), 0.0f) << release;
        scene.Frame(0.15f);
        // The snap slows down as it nears its goal: after 0.15 s a quarter of the distance is
        // left, 0.05 × 0.25 = 0.0125. After 0.3 s in all it has arrived and the snapping flag
        // clears.
        EXPECT_NEAR(list->GetSlidingOffset(), -0.0125f, 1e-5f) << release;
        scene.Frame(0.15f);
        EXPECT_NEAR(list->GetSlidingOffset(), 0.0f, 1e-6f) << release;
        EXPECT_FALSE(list->IsSnapping()) << release;
    }
}

TEST(ListBoxScrollTest, GlideDecaysAndSettlesInRange) {
    auto* list = new SettleCountingList();
    list->SetDisplayItemCount(4);
    // Forty rows make the range 40 × 0.25 + 0.25 - 1 = 9.25 long, so a glide of about 5.6 comes to
    // rest well inside it and no snap takes over.
    ListScene scene(list, 300, std::vector<float>(40, 75));
    list->SetVelocity(6.0f);
    const float dt = 1.0f / 60.0f;
    float expected = 6.0f;
    float offset = 0.0f;
    int frames = 0;
    // The frame limit only keeps the test from hanging if the velocity should never reach zero.
    while (list->GetVelocity() != 0.0f && frames < 1000) {
        // This model mirrors the list's order: move with the current velocity first, then reduce
        // it. The other order would make the offsets drift apart frame by frame.
        offset += dt * expected;
        expected -= 0.9f * dt * expected;
        scene.Frame(dt);
        ++frames;
        // Below a velocity of 1 the list stops dead and reports 0, while the model goes on
        // decaying, so the two are compared only down to that point.
        if (expected >= 1.0f) {
            EXPECT_NEAR(list->GetVelocity(), expected, 1e-3f) << frames;
        }
    }
    // Each frame keeps 1 - 0.9 / 60 = 0.985 of the velocity, and 6 × 0.985^119 is about 0.99, the
    // first value below 1.
    EXPECT_EQ(frames, 119);
    EXPECT_EQ(list->settled, 1);
    EXPECT_NEAR(list->GetSlidingOffset(), offset, 1e-3f);
    EXPECT_FALSE(list->IsSnapping());
}

TEST(ListBoxScrollTest, GlidePastTheEndIsPulledBackAndSnapsToIt) {
    auto* list = new SettleCountingList();
    list->SetDisplayItemCount(4);
    ListScene scene(list, 300, std::vector<float>(8, 75));
    const float maxOffset = list->GetSlidingWindowMaxOffset();  // 1.25
    // The first frame moves 6 / 60 = 0.1, twice the 0.05 left, so the glide passes the end at
    // once.
    list->SetSlidingOffset(maxOffset - 0.05f);
    list->SetVelocity(6.0f);
    bool snapped = false;
    for (int i = 0; i < 600; ++i) {
        scene.Frame(1.0f / 60.0f);
        // The snap is over long before the 600 frames are, so the flag has to be collected on the
        // way.
        snapped = snapped || list->IsSnapping();
    }
    EXPECT_TRUE(snapped);
    // A glide that ends in a snap does not report that it settled; code waiting for
    // OnScrollSettled gets no call in this case.
    EXPECT_EQ(list->settled, 0);
    EXPECT_EQ(list->GetVelocity(), 0.0f);
    EXPECT_NEAR(list->GetSlidingOffset(), maxOffset, 1e-5f);
}

TEST(ListBoxSelectionTest, ActionsStepAndPageTheSelection) {
    struct Case {
        const char* name;
        bool wrapInput;
        uint32_t pageSize;
        int from;
        std::vector<NuvUIAction> actions;
        int to;
        // In this table the result is true exactly when the selection moved, so a single step that
        // stops at the end gives false.
        bool result;
    };
    // State 0 stands for a press; the case with released actions passes 1 and expects no effect.
    const auto act = [](int32_t type, int32_t state = 0) { return NuvUIAction{type, state, 0}; };
    // Pages move by the page size and are then clamped or wrapped over the five rows. From row 3 a
    // page of 3 aims at 6, which becomes 4 without wrapping and 6 - 5 = 1 with it. When a page up
    // and a step down arrive together, only the page counts: 2 - 3 is clamped to 0.
    const Case cases[] = {
        {"down wraps to the first", true, 0, 4, {act(ACTION_TYPE_DOWN)}, 0, true},
        {"down stops at the last", false, 0, 4, {act(ACTION_TYPE_DOWN)}, 4, false},
        {"up wraps to the last", true, 0, 0, {act(ACTION_TYPE_UP)}, 4, true},
        {"page forward", false, 3, 1, {act(ACTION_TYPE_PAGEDOWN)}, 4, true},
        {"page stops at the end", false, 3, 3, {act(ACTION_TYPE_PAGEDOWN)}, 4, true},
        {"page wraps on", true, 3, 3, {act(ACTION_TYPE_PAGEDOWN)}, 1, true},
        {"page back", false, 3, 4, {act(ACTION_TYPE_PAGEUP)}, 1, true},
        {"a page step outranks a single step",
         false,
         3,
         2,
         {act(ACTION_TYPE_PAGEUP), act(ACTION_TYPE_DOWN)},
         0,
         true},
        {"released actions do not count", false, 0, 2, {act(ACTION_TYPE_DOWN, 1)}, 2, false},
        {"no pages without a page size", false, 0, 2, {act(ACTION_TYPE_PAGEDOWN)}, 2, false},
        {"other axis goes to the node", false, 0, 2, {act(ACTION_TYPE_RIGHT)}, 2, false},
    };
    for (const Case& c : cases) {
        L* list = NewList(L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT, 0, 4, false);
        list->SetWrapInput(c.wrapInput);
        list->SetPageSize(c.pageSize);
        ListScene scene(list, 300, std::vector<float>(5, 75));
        list->SelectNode(scene.rows[(size_t)c.from], true, false);
        NuvUIActionList actions;
        for (const NuvUIAction& a : c.actions) actions.m_actions.push_back(a);
        EXPECT_EQ(list->ProcessActions(actions), c.result) << c.name;
        EXPECT_EQ(list->GetSelectedNode(), scene.rows[(size_t)c.to]) << c.name;
    }
}

TEST(ListBoxSelectionTest, NextAndPreviousSkipUnselectableChildren) {
    for (bool wrap : {false, true}) {
        L* list = NewList(L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT, 0, 4, false);
        list->SetWrapInput(wrap);
        ListScene scene(list, 300, std::vector<float>(4, 75));
        scene.rows[2]->SetSelectable(false);
        EXPECT_EQ(list->GetNumValidChildren(), 3);

        // Attaching may have left a row selected, so the selection is cleared to start from none.
        list->SelectNode(nullptr, true, false);
        list->SelectPrevious();  // nothing selected: the first, then one back
        EXPECT_EQ(list->GetSelectedNode(), scene.rows[wrap ? 3 : 0]) << wrap;

        list->SelectNode(scene.rows[1], true, false);
        list->SelectNext();
        EXPECT_EQ(list->GetSelectedNode(), scene.rows[3]) << wrap;
        list->SelectNext();
        EXPECT_EQ(list->GetSelectedNode(), scene.rows[wrap ? 0 : 3]) << wrap;

        list->SelectNode(nullptr, true, false);
        // With nothing selected, going forward stops at the first row, whereas SelectPrevious
        // above picks the first and then still takes its step back.
        list->SelectNext();
        EXPECT_EQ(list->GetSelectedNode(), scene.rows[0]) << wrap;
    }
}

TEST(ListBoxSelectionTest, FirstSelectableSearchGoesForwardThenBack) {
    ListScene scene(NewList(L::CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT, 0, 4, false), 300,
                    std::vector<float>(4, 75));
    scene.rows[2]->SetSelectable(false);
    scene.rows[3]->SetSelectable(false);
    // Row 0 is selected first so that landing on row 1 below is a visible change.
    scene.list->SelectNode(scene.rows[0], true, false);
    // The search tries rows 2 and 3, finds neither selectable, then turns back from the starting
    // row and takes row 1, the nearest before it.
    scene.list->SelectFirstSelectableFrom(scene.rows[2]);
    EXPECT_EQ(scene.list->GetSelectedNode(), scene.rows[1]);
    scene.rows[0]->SetSelectable(false);
    scene.rows[1]->SetSelectable(false);
    scene.list->SelectFirstSelectableFrom(nullptr);
    // Row 1 stays selected although it is no longer selectable: a failed search does not clear the
    // selection.
    EXPECT_EQ(scene.list->GetSelectedNode(), scene.rows[1]);  // none found: unchanged
}

TEST(ListBoxXmlTest, StoreListLoadsScrollsAndSelects) {
    uitest::UIRegistry ui;
    std::string items;
    for (int i = 0; i < 10; ++i)
        items += "<NuvUINode><name>item" + std::to_string(i) +
                 "</name><dimensions>200,60,0</dimensions></NuvUINode>";
    NuvUINode* node = ui.ReadNode(
        "<NuvUIListBox><name>store</name><dimensions>200,300,0</dimensions>"
        "<layout_direction>LAYOUT_VERTICAL</layout_direction>"
        "<cell_size_mode>CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE</cell_size_mode>"
        "<cell_size>60</cell_size><wrap_input>true</wrap_input><velocity_scalar>2</velocity_scalar>"
        "<children>" +
        items + "</children></NuvUIListBox>");
    auto* list = NuvCast<NuvUIListBox>(node);
    ASSERT_NE(list, nullptr);
    // Called by hand after reading and before attaching, so the loaded settings are in force for
    // the first layout.
    list->PostLoad();
    EXPECT_EQ(list->GetCellSizeMode(), L::CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE);
    EXPECT_TRUE(list->GetWrapInput());

    NuvUIManager manager(0, 8);
    manager.AddRoot(list);
    manager.SyncUpdate();
    EXPECT_EQ(list->GetDisplayItemCount(), 5u);
    // Ten items of 60 in 300 units give a step of 0.2, so the maximum is 2 + 0.2 - 1 = 1.2.
    EXPECT_NEAR(list->GetSlidingWindowMaxOffset(), 1.2f, 1e-5f);
    EXPECT_EQ(list->GetSelectedNode(), list->GetChildByIndex(0));

    // A flick up: drag over two frames, release, glide to rest.
    list->Update(Step(1.0f / 60.0f));
    list->ProcessTouch(Touch(NuvUITouchEvent::BEGAN, 250, 250));
    list->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 250, 220));
    list->Update(Step(1.0f / 60.0f));
    list->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 220, 190));
    list->ProcessTouch(Touch(NuvUITouchEvent::ENDED, 190, 190));
    // Each move covers 30 / 300 = 0.1 in 1/60 s, a velocity of 6, times the velocity scalar of 2.
    EXPECT_NEAR(list->GetVelocity(), 12.0f, 1e-2f);  // the scalar doubles it
    for (int i = 0; i < 300; ++i) {
        list->Update(Step(1.0f / 60.0f));
        manager.SyncUpdate();
    }
    EXPECT_EQ(list->GetVelocity(), 0.0f);
    // Starting at 12, the glide would run about 12 list lengths, far more than the 1.2 available,
    // so the list ends by snapping to its maximum.
    EXPECT_NEAR(list->GetSlidingOffset(), list->GetSlidingWindowMaxOffset(), 1e-5f);
    EXPECT_FALSE(list->GetChildByIndex(0)->IsVisible());
    // Item 9 lies at 9 × 0.2 - 1.2 = 0.6, inside the view, so selecting it below needs no scroll.
    EXPECT_TRUE(list->GetChildByIndex(9)->IsVisible());

    // Up from the first wraps to the last, which is in view: no scroll.
    NuvUIActionList up;
    up.m_actions.push_back(NuvUIAction{ACTION_TYPE_UP, 0, 0});
    EXPECT_TRUE(list->ProcessActions(up));
    EXPECT_EQ(list->GetSelectedNode(), list->GetChildByIndex(9));
    // The first again, out of view: it comes to the start.
    EXPECT_TRUE(list->ProcessActions([] {
        NuvUIActionList down;
        down.m_actions.push_back(NuvUIAction{ACTION_TYPE_DOWN, 0, 0});
        return down;
    }()));
    manager.SyncUpdate();
    EXPECT_NEAR(list->GetSlidingOffset(), 0.0f, 1e-5f);
    EXPECT_TRUE(list->GetChildByIndex(0)->IsVisible());
}
