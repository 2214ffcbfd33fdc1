#pragma once
// Base of every element of the retained user interface.
//
//     NuvUINode* panel = new NuvUINode();
//     panel->SetDimensions({200, 100, 0});
//     NuvUINode* label = new NuvUINode();
//     panel->AddChild(label);          // the panel owns the label from now on
//     manager.AddRoot(panel);          // attaches the tree; updates are queued
//     manager.SyncUpdate();            // sizes, places and colours it
//
// Setters never recompute: while the node is attached to a NuvUIManager they
// store the value and queue one of three deferred updates (dimensions,
// position, colour), which the manager's sync pass performs parents first.
// Positions are UI pixels, y down; rotation angles of the script-facing
// attribute are degrees. A node owns its children and its inheritance
// parameters; parent, selected child and manager are borrowed.

#include <cstdint>

#include "INuvUIEventHandler.h"
#include "NuvColour.h"
#include "NuvEvent.h"
#include "NuvMath.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "NuvUITypes.h"
#include "NuvVector.h"

class NuvUIManager;
class NuvUIInheritDimensionsParameters;
class NuvUIInheritRegistry;
class NuvTypeRegistry;
struct NuvTimeStep;

// A screen point in pixels.
struct NuvUIPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Handed to every drawn node: the draw argument and the sub-order of the next
// render item, which starts at -1 and counts down.
struct NuvUIDrawArguments {
    int32_t m_drawArgument = 0;
    int32_t m_order = -1;
};

class NuvUINode : public NuvObject {
    NUV_RUNTIME_TYPE(NuvUINode, NuvObject)
public:
    // Stored flag bits.
    enum Flag : uint8_t { FLAG_ENABLED = 1, FLAG_VISIBLE = 2, FLAG_SELECTABLE = 4, FLAG_TOUCHABLE = 8 };
    // Requested flags of hit tests and descents (not the stored bit positions).
    enum HitFlag : uint32_t { HIT_VISIBLE = 1, HIT_SELECTABLE = 2, HIT_ENABLED = 4, HIT_TOUCHABLE = 8 };
    // Kinds of deferred update; pending bit = 1 << kind.
    enum UpdateKind : int { UPDATE_DIMENSIONS = 0, UPDATE_POSITION = 1, UPDATE_COLOUR = 2 };

    NuvUINode();
    // A node still attached first leaves its parent and its manager.
    ~NuvUINode() override;
    NuvUINode(const NuvUINode&) = delete;
    NuvUINode& operator=(const NuvUINode&) = delete;

    NuvEvent<NuvUINode*> OnChildAdded;
    NuvEvent<NuvUINode*> OnSelectionChanged;
    NuvEvent<> OnTransformUpdated;
    NuvEvent<> OnDimensionsUpdated;

    // Registers the class, its attributes and script methods (after
    // NuvUIInheritDimensionsParameters).
    static void RegisterClass(NuvTypeRegistry* registry);

    // ---- virtual operations ------------------------------------------------
    // Sets the children's parent, selects the first selectable child and binds
    // the inheritance parameters.
    void PostLoad() override;
    virtual void Draw(NuvUIDrawArguments& arguments);
    virtual void Update(const NuvTimeStep& step);
    virtual void PrepareForRender();
    // True when, as last prepared for render, the node draws opaquely over
    // the whole screen.
    virtual bool CoversScreen() const { return false; }
    virtual void SetRenderLayer(int layer);
    // child must not be null; a child of another parent moves here (to the end).
    // The node itself or one of its ancestors is refused (logged).
    virtual void AddChild(NuvUINode* child);
    // Detaches the child's subtree from the manager; the child is not deleted.
    virtual void RemoveChild(NuvUINode* child);
    // Detaches and deletes every child.
    virtual void RemoveAllChildren();
    virtual void ResetHitRect();
    virtual void UpdatePosition(bool resetHitRect);
    virtual void UpdateColour();
    virtual void UpdateDimensions(NuvUIInheritRegistry* registry);
    virtual bool HitTest(const NuvUIPoint& point, uint32_t flags);
    // Appends the deepest nodes under the point; returns the new list size.
    virtual int CollectNodesAtPoint(const NuvUIPoint& point, NuvVector<NuvUINode*>& out, uint32_t hitFlags,
                                    uint32_t descendFlags);
    virtual void SelectNode(NuvUINode* node, bool silent, bool fromFocus);
    virtual void OnFocusChanged(bool gained, bool suppress);
    virtual bool ProcessActions(const NuvUIActionList& actions);
    virtual bool ProcessMouse(const NuvUIMouseEvent& event);
    virtual bool ProcessTouch(const NuvUITouchEvent& touch);
    // The world matrix (computed on demand while attached), else the identity.
    virtual const NuvMatrix4& GetWorldTransform();
    // A finger's motion in screen pixels as the same motion in this node's
    // local units (through the scales of its world matrix); an axis that the
    // matrix collapses keeps its pixels.
    NuvVector3 PixelsToLocal(float dx, float dy);
    // The anchor that brings this node's anchor point to a point of the
    // screen (pixels, y down): the point in the parent's own space (through
    // the inverse of its world matrix), as fractions of the parent's
    // dimensions. z and an axis the parent has no size on keep the current
    // anchor's value; a node without a parent (or placed absolutely) keeps
    // its anchor.
    //
    //     marker->SetAnchor(marker->AnchorAtScreenPoint({projected.x, projected.y}));
    NuvVector3 AnchorAtScreenPoint(const NuvVector2& pixels);
    // Copies the attributes of other; no parent, children, manager or pending updates.
    virtual void CopyFrom(const NuvUINode& other);
    virtual void UpdateWorldTransform();
    virtual NuvVector3 GetDrawPointOffset() const;
    virtual NuvVector3 GetRotationCentre() const;

    // ---- tree ----------------------------------------------------------------
    // A deep copy made through the registry's instancer of this node's class;
    // heap -1: the heap that holds this node. Null for an unknown class.
    NuvUINode* Clone(NuvTypeRegistry* registry, int heap, bool withChildren) const;
    void SetManager(NuvUIManager* manager, bool quiet);
    void SetParent(NuvUINode* parent);
    bool HasChild(const NuvUINode* node) const;
    void GetChildrenWithTag(const NuvString& tag, NuvVector<NuvUINode*>& out) const;
    void SetDimensionsInheritanceParams(NuvUIInheritDimensionsParameters* parameters);
    NuvUIInheritDimensionsParameters* GetDimensionsInheritanceParams() const { return m_inheritParameters; }
    void AgeWorldMatrix();

    NuvUINode* GetParent() const { return m_parent; }
    NuvUIManager* GetManager() const { return m_manager; }
    const NuvVector<NuvUINode*>& GetChildren() const { return m_children; }
    int GetNumChildren() const { return (int)m_children.size(); }
    NuvUINode* GetChildByIndex(int index) const;
    int GetChildIndex(const NuvUINode* node) const;
    NuvUINode* GetSelectedNode() const { return m_selectedChild; }

    // Path below this node: "a/b", ".." for the parent; null when nothing matches.
    NuvUINode* GetChildByContext(const NuvString& path);
    // Names from the root down to this node joined by "/".
    NuvString GetContext() const;
    NuvUINode* GetFirstChildWithTag(const NuvString& tag) const;
    int GetNumChildrenWithTag(const NuvString& tag) const;
    // Null when the index is not below the number of matches.
    NuvUINode* GetChildWithTagByIndex(const NuvString& tag, int index) const;
    NuvUINode* GetFirstParentWithTag(const NuvString& tag) const;

    // ---- selection and focus -------------------------------------------------
    void SelectNodeByIndex(int index, bool silent);
    bool IsInFocusPath() const;
    void SelectByPath(const NuvString& path, bool silent);
    void RepairSelectionChain();
    void SelectFirstSelectableChild();
    // Whether the node has every flag the request bits (HitFlag) name.
    bool PassesFlags(uint32_t flags) const;

    // ---- attributes ------------------------------------------------------------
    const NuvString& GetNodeName() const { return m_name; }
    void SetNodeName(const NuvString& name) { m_name = name; }
    const NuvString& GetTag() const { return m_tag; }
    void SetTag(const NuvString& tag) { m_tag = tag; }
    NuvUITypes::TransformMode GetTransformMode() const { return m_transformMode; }
    void SetTransformMode(NuvUITypes::TransformMode mode);
    const NuvVector3& GetPosition() const { return m_position; }
    void SetPosition(const NuvVector3& position);
    const NuvVector3& GetDimensions() const { return m_dimensions; }
    void SetDimensions(const NuvVector3& dimensions);
    const NuvVector3& GetBaseDimensions() const { return m_baseDimensions; }
    void SetBaseDimensions(const NuvVector3& dimensions);
    const NuvVector3& GetDrawPoint() const { return m_drawPoint; }
    void SetDrawPoint(const NuvVector3& drawPoint);
    const NuvVector3& GetAnchor() const { return m_anchor; }
    void SetAnchor(const NuvVector3& anchor);
    const NuvVector3& GetScale() const { return m_scale; }
    void SetScale(const NuvVector3& scale);
    NuvUITypes::RotationCenter GetRotationCenter() const { return m_rotationCenter; }
    void SetRotationCenter(NuvUITypes::RotationCenter centre);
    const NuvQuaternion& GetRotation() const { return m_rotation; }
    void SetRotation(const NuvQuaternion& rotation);
    // Degrees about (0, 0, 1).
    float GetRotationDegreesZ() const;
    void SetRotationDegreesZ(float degrees);
    float GetAlpha() const { return m_alpha; }
    void SetAlpha(float alpha);
    NuvUITypes::ColourMode GetAlphaMode() const { return m_alphaMode; }
    void SetAlphaMode(NuvUITypes::ColourMode mode);
    const NuvColour& GetColour() const { return m_colour; }
    void SetColour(const NuvColour& colour);
    NuvUITypes::ColourMode GetColourMode() const { return m_colourMode; }
    void SetColourMode(NuvUITypes::ColourMode mode);
    NuvUITypes::BlendMode GetSourceBlendMode() const { return m_sourceBlend; }
    void SetSourceBlendMode(NuvUITypes::BlendMode mode);
    NuvUITypes::BlendMode GetDestBlendMode() const { return m_destBlend; }
    void SetDestBlendMode(NuvUITypes::BlendMode mode);
    NuvUITypes::TouchAxis GetTouchAxis() const { return m_touchAxis; }
    void SetTouchAxis(NuvUITypes::TouchAxis axis) { m_touchAxis = axis; }
    int GetRenderLayer() const { return m_renderLayer; }
    bool IsEnabled() const { return (m_flags & FLAG_ENABLED) != 0; }
    void SetEnabled(bool on) { SetFlag(FLAG_ENABLED, on); }
    bool IsVisible() const { return (m_flags & FLAG_VISIBLE) != 0; }
    void SetVisible(bool on) { SetFlag(FLAG_VISIBLE, on); }
    bool IsSelectable() const { return (m_flags & FLAG_SELECTABLE) != 0; }
    void SetSelectable(bool on) { SetFlag(FLAG_SELECTABLE, on); }
    bool IsTouchable() const { return (m_flags & FLAG_TOUCHABLE) != 0; }
    void SetTouchable(bool on) { SetFlag(FLAG_TOUCHABLE, on); }
    // The factors of the inheritance parameters; (0, 0, 0) and ignored without them.
    NuvVector3 GetDimensionsInheritanceAmount() const;
    void SetDimensionsInheritanceAmount(NuvVector3 factors);

    // ---- computed state ----------------------------------------------------------
    const NuvVector3& GetAbsolutePosition() const { return m_absolutePosition; }
    const NuvRect<int32_t>& GetHitRect() const { return m_hitRect; }
    // r, g, b after parent combination; a is the final alpha.
    const NuvColour& GetFinalColour() const { return m_finalColour; }
    NuvUITypes::BlendMode GetResolvedSourceBlend() const { return m_resolvedSourceBlend; }
    NuvUITypes::BlendMode GetResolvedDestBlend() const { return m_resolvedDestBlend; }
    uint32_t GetPendingUpdates() const { return m_pendingUpdates; }
    // Bits 0-2 are the node's; subclasses use the higher ones.
    void SetPendingBits(uint32_t bits) { m_pendingUpdates |= bits; }
    void ClearPendingBits(uint32_t bits) { m_pendingUpdates &= ~bits; }
    bool HasWorldMatrix() const { return m_worldMatrix != nullptr; }
    int GetMatrixAge() const { return m_matrixAge; }

protected:
    // Queues the update with the manager, when attached.
    void Queue(UpdateKind kind);
    bool IsRelative() const;
    // r, g and b of the final colour times its alpha (premultiplied textures).
    void PremultiplyFinalColour();
    NuvRect<int32_t> m_hitRect;

private:
    // Script-facing forms of GetChildIndex and SelectNode, taking any object.
    int ScriptGetChildIndex(NuvObject* node) const;
    void ScriptSelectNode(NuvObject* node, bool silent, bool fromFocus);
    void SetFlag(uint8_t flag, bool on);
    // SetManager(null) on the node and every descendant, pre-order.
    void DetachSubtree();

    NuvString m_name;
    NuvString m_tag;
    NuvUITypes::TransformMode m_transformMode = NuvUITypes::TRANSFORM_RELATIVE;
    NuvVector3 m_position;
    NuvVector3 m_dimensions;
    NuvVector3 m_baseDimensions;
    NuvVector3 m_drawPoint;
    NuvVector3 m_anchor;
    NuvVector3 m_scale{1.0f, 1.0f, 1.0f};
    NuvUITypes::RotationCenter m_rotationCenter = NuvUITypes::ROTATION_DIMS_CENTER;
    NuvQuaternion m_rotation;
    NuvUIInheritDimensionsParameters* m_inheritParameters = nullptr;
    NuvMatrix4* m_worldMatrix = nullptr;  // lent by the manager
    NuvVector3 m_absolutePosition;
    float m_alpha = 1.0f;
    NuvUITypes::ColourMode m_alphaMode = NuvUITypes::COLOUR_PARENT_MULTIPLY;
    NuvColour m_colour{1.0f, 1.0f, 1.0f, 1.0f};
    NuvUITypes::ColourMode m_colourMode = NuvUITypes::COLOUR_PARENT_MULTIPLY;
    NuvColour m_finalColour;
    NuvUITypes::BlendMode m_sourceBlend = NuvUITypes::BLEND_PARENT_OR_DEFAULT;
    NuvUITypes::BlendMode m_destBlend = NuvUITypes::BLEND_PARENT_OR_DEFAULT;
    NuvUITypes::BlendMode m_resolvedSourceBlend = NuvUITypes::BLEND_SRC_ALPHA;
    NuvUITypes::BlendMode m_resolvedDestBlend = NuvUITypes::BLEND_ONE_MINUS_SRC_ALPHA;
    int m_renderLayer = 0;
    uint8_t m_flags = FLAG_ENABLED | FLAG_VISIBLE | FLAG_SELECTABLE;
    uint32_t m_pendingUpdates = 0;
    NuvUITypes::TouchAxis m_touchAxis = NuvUITypes::TOUCH_AXIS_NONE;
    int8_t m_matrixAge = 0;
    NuvUINode* m_parent = nullptr;
    NuvVector<NuvUINode*> m_children;
    NuvUINode* m_selectedChild = nullptr;
    NuvUIManager* m_manager = nullptr;
};
