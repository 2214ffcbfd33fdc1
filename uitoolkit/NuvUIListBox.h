#pragma once
// A node that lays its children out in one line of cells, horizontally or
// vertically, and scrolls them: by finger drags with momentum and snapping
// back at the ends, by input actions and by scripts.
//
//     NuvUIListBox* list = new NuvUIListBox();
//     list->SetDimensions({300, 400, 0});
//     list->SetDisplayItemCount(4);          // four cells fill the list
//     for (NuvUINode* row : rows) list->AddChild(row);
//     manager.SyncUpdate();                  // cells, scroll to the selection, placements
//     list->Update(step);                    // once per frame: momentum and snapping
//
// Units: offsets, "anchor_start" and cell steps are list lengths along the
// layout axis (1.0 = the list's width for a horizontal list, its height for a
// vertical one). Each child is placed by its "anchor" on that axis, so its own
// "position" and "draw_point" still shape it inside its cell. Velocities are
// list lengths per second, times seconds.
//
// Setters never lay out: they mark layout bits in the node's pending word and
// queue a position update, and UpdatePosition does the work once per sync
// pass. The sliding window holds borrowed pointers to children. Main thread
// only.

#include <cstdint>

#include "NuvEvent.h"
#include "NuvUINode.h"
#include "NuvVector.h"

class NuvTypeRegistry;

class NuvUIListBox : public NuvUINode {
    NUV_RUNTIME_TYPE(NuvUIListBox, NuvUINode)
public:
    enum LayoutDirection : int32_t { LAYOUT_HORIZONTAL = 0, LAYOUT_VERTICAL = 1 };
    enum CellSizeMode : int32_t {
        // "cell_size" := 1 / "display_item_count"
        CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT = 0,
        // "cell_size" in local units; the count follows from the list's length
        CELL_SIZE_AUTO_COUNT_FROM_DIMS_AND_SIZE = 1,
        // "cell_size" in list lengths, count as set
        CELL_SIZE_AUTO_COUNT_AND_ANCHOR_FROM_SIZE = 2,
        // each cell as long as its child; "cell_size" is the gap in local units
        CELL_SIZE_VARIABLE_FROM_CHILDREN = 3,
    };
    enum ChildBehaviour : int32_t { CHILDREN_LAYOUT_ALL = 0, CHILDREN_LAYOUT_ENABLED_ONLY = 1 };

    // Layout bits kept in the pending-update word, above the node's queue bits.
    enum LayoutBit : uint32_t {
        LAYOUT_PLACEMENTS = 0x08,
        LAYOUT_CELLS = 0x10,
        LAYOUT_REBUILD_WINDOW = 0x20,
        LAYOUT_SCROLL_TO_SELECTION = 0x40,
    };
    // Last move direction.
    enum MoveDirection : int32_t { MOVE_FORWARD = 0, MOVE_BACKWARD = 1, MOVE_REBUILT = 2 };
    // Purposes of CollectChildren.
    enum CollectPurpose : int32_t { COLLECT_SELECTION = 0, COLLECT_LAYOUT = 1 };

    // Type ids of the three enumerations' serialisers.
    static constexpr uint32_t kTypeIdLayoutDirection = 326;
    static constexpr uint32_t kTypeIdCellSizeMode = 327;
    static constexpr uint32_t kTypeIdChildBehaviour = 328;
    static const char* const kLayoutDirectionNames[2];
    static const char* const kCellSizeModeNames[4];
    static const char* const kChildBehaviourNames[2];

    static constexpr float kSnapDuration = 0.3f;  // seconds

    NuvUIListBox();
    ~NuvUIListBox() override;

    // Fired after every change of the sliding offset with the offset divided
    // by the maximum offset (0 when the maximum is 0).
    NuvEvent<float> OnSlidingOffsetChanged;

    // Registers the enumerations' serialisers, the class, its attributes and
    // script methods (after NuvUINode).
    static void RegisterClass(NuvTypeRegistry* registry);

    // ---- node operations -----------------------------------------------------
    void PostLoad() override;
    // Momentum and snapping; once per frame with the UI's frame time.
    void Update(const NuvTimeStep& step) override;
    void AddChild(NuvUINode* child) override;
    void RemoveChild(NuvUINode* child) override;
    void RemoveAllChildren() override;
    // Recomputes the cells, scrolls to the selection and lays out, as marked,
    // before the node's own position update.
    void UpdatePosition(bool resetHitRect) override;
    void SelectNode(NuvUINode* node, bool silent, bool fromFocus) override;
    bool ProcessActions(const NuvUIActionList& actions) override;
    bool ProcessTouch(const NuvUITouchEvent& touch) override;
    void CopyFrom(const NuvUINode& other) override;

    // ---- scrolling and selection ---------------------------------------------
    virtual void CancelVelocity();
    virtual void SelectNext();
    virtual void SelectPrevious();
    // True when the selection is scrolled to even while it is in view.
    virtual bool AlwaysScrollToSelection() const { return false; }
    // Called when a glide comes to rest in range (or on a wrapping list).
    virtual void OnScrollSettled() {}

    // Selects the first selectable child from node's position towards the end
    // (from the first child when node is null or not a child), else from node
    // backwards; nothing changes when there is none. With includeNode false
    // node itself is passed over (a selection that is leaving the list).
    void SelectFirstSelectableFrom(NuvUINode* node, bool includeNode = true);
    // Off also stops a glide.
    void SetMomentumEnabled(bool enabled);
    bool IsMomentumEnabled() const { return m_momentumEnabled; }

    // ---- layout ----------------------------------------------------------------
    // Applies wrapping (one correction, not a modulo), fires
    // OnSlidingOffsetChanged and marks the placements.
    void SetSlidingOffset(float offset);
    // Lays the children out and clips them again at the next position
    // update: for a filler that changed their flags (a clipped list hides
    // the cells outside it, which a fill that shows every cell undoes).
    void Relayout() { MarkLayout(LAYOUT_PLACEMENTS | LAYOUT_REBUILD_WINDOW); }
    float GetSlidingOffset() const { return m_slidingOffset; }
    float GetSlidingWindowMaxOffset() const;
    // Distance between neighbouring cells in list lengths (0 in the
    // variable mode, and in the count-from-size mode while no cell fits).
    float GetCellStep() const;
    // purpose COLLECT_SELECTION: the selectable children; COLLECT_LAYOUT: the
    // enabled or selectable ones when only those are laid out, else nothing.
    void CollectChildren(NuvVector<NuvUINode*>& out, CollectPurpose purpose) const;
    // The window's child whose anchor is nearest "anchor_start" (first on a
    // tie); null for an empty window.
    NuvUINode* GetChildNearestAnchorStart() const;
    // Index in the sliding window, or -1.
    int GetSlidingWindowIndex(const NuvUINode* node) const;
    const NuvVector<NuvUINode*>& GetSlidingWindow() const { return m_window; }
    int GetNumValidChildren() const;

    // ---- attributes --------------------------------------------------------------
    LayoutDirection GetLayoutDirection() const { return m_layoutDirection; }
    void SetLayoutDirection(LayoutDirection direction);
    CellSizeMode GetCellSizeMode() const { return m_cellSizeMode; }
    void SetCellSizeMode(CellSizeMode mode);
    ChildBehaviour GetChildBehaviour() const { return m_childBehaviour; }
    void SetChildBehaviour(ChildBehaviour behaviour);
    float GetCellSize() const { return m_cellSize; }
    void SetCellSize(float size);
    float GetAnchorStart() const { return m_anchorStart; }
    void SetAnchorStart(float anchor);
    uint32_t GetDisplayItemCount() const { return m_displayItemCount; }
    void SetDisplayItemCount(uint32_t count);
    uint32_t GetPreSelectedItemCount() const { return m_preSelectedItemCount; }
    void SetPreSelectedItemCount(uint32_t count);
    uint32_t GetPostSelectedItemCount() const { return m_postSelectedItemCount; }
    void SetPostSelectedItemCount(uint32_t count);
    uint32_t GetPageSize() const { return m_pageSize; }
    void SetPageSize(uint32_t size) { m_pageSize = size; }
    bool GetWrapInput() const { return m_wrapInput; }
    void SetWrapInput(bool wrap) { m_wrapInput = wrap; }
    bool GetWrapLayout() const { return m_wrapLayout; }
    void SetWrapLayout(bool wrap);
    bool GetClipChildren() const { return m_clipChildren; }
    // Takes effect at the next layout; queues nothing.
    void SetClipChildren(bool clip);
    float GetVelocityScalar() const { return m_velocityScalar; }
    void SetVelocityScalar(float scalar) { m_velocityScalar = scalar; }

    // ---- motion state --------------------------------------------------------------
    float GetVelocity() const { return m_velocity; }
    void SetVelocity(float velocity) { m_velocity = velocity; }
    bool IsDragging() const { return m_dragging; }
    bool IsSnapping() const { return m_snapping; }
    float GetLastFrameTime() const { return m_lastFrameTime; }
    int32_t GetLastMoveDirection() const { return m_lastMoveDirection; }

protected:
    // Whether Update glides on the velocity; a subclass that drives the
    // offset itself can hold the glide back.
    virtual bool IsGlideActive() const { return m_momentumEnabled; }
    // Sets the layout bits and queues a position update when attached.
    void MarkLayout(uint32_t bits);
    // Length of the list along the layout axis, in local units.
    float GetListLength() const;
    // A node's length along the layout axis divided by the list's length.
    float Fraction(const NuvUINode* node) const;
    int AxisIndex() const { return m_layoutDirection == LAYOUT_HORIZONTAL ? 0 : 1; }
    float AxisAnchor(const NuvUINode* node) const;

private:
    void RecomputeCells();
    void ScrollToSelection();
    void UpdateWindow();
    void LayOutChildren();
    void PlaceFixedSteps(float step);
    void PlaceVariableSteps();
    void RotateVariableRing();
    void ClipChildren();
    void HideChildrenOutsideWindow();
    void SetAxisAnchor(NuvUINode* node, float value);
    void StartSnap(float from, float to);
    void OnChildDimensionsUpdated();
    void SubscribeToChild(NuvUINode* child);
    void UnsubscribeFromChild(NuvUINode* child);
    int ScriptGetSlidingWindowIndex(NuvObject* node) const;

    LayoutDirection m_layoutDirection = LAYOUT_VERTICAL;
    CellSizeMode m_cellSizeMode = CELL_SIZE_AUTO_SIZE_FROM_DIMS_AND_COUNT;
    ChildBehaviour m_childBehaviour = CHILDREN_LAYOUT_ALL;
    float m_cellSize = 0.0f;
    float m_anchorStart = 0.0f;
    uint32_t m_displayItemCount = 0;
    uint32_t m_preSelectedItemCount = 0;
    uint32_t m_postSelectedItemCount = 0;
    uint32_t m_pageSize = 0;
    bool m_wrapInput = false;
    bool m_wrapLayout = false;
    bool m_clipChildren = true;
    int32_t m_lastMoveDirection = MOVE_REBUILT;
    NuvVector<NuvUINode*> m_window;  // borrowed children, in layout order
    float m_lastFrameTime = 0.0f;
    float m_velocity = 0.0f;
    float m_velocityScalar = 1.0f;
    bool m_snapping = false;
    float m_snapStart = 0.0f;
    float m_snapTarget = 0.0f;
    float m_snapDuration = kSnapDuration;
    float m_snapTime = 0.0f;
    bool m_dragging = false;
    bool m_momentumEnabled = true;
    float m_slidingOffset = 0.0f;
};
