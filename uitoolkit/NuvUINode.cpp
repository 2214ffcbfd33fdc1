/*
 * Keeps a tree of interface elements that own their children, and turns stored layout and colour
 * attributes into absolute positions, matrices and final colours. Setters store a value and queue
 * work with the manager; UpdateDimensions, UpdatePosition and UpdateColour do that work later, and
 * the last two read the parent's results, so a parent has to be updated before its children. World
 * matrices are borrowed from the manager on demand and go back when unused or on detachment. Hit
 * tests map a screen point through the inverse of that matrix. A selection change can move the
 * manager's focus and is reported to listeners.
 */
#include "NuvUINode.h"

#include <algorithm>
#include <cmath>

#include "NuvApplicationParameters.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvTypeRegistry.h"
#include "NuvUIInheritDimensionsParameters.h"
#include "NuvUIInheritRegistry.h"
#include "NuvUIManager.h"
#include "NuvUITypeRegistration.h"

namespace {
// Memory tag of node cloning.
constexpr int32_t kCloneTag = 2;

// A function-local static, so GetWorldTransform can return a reference to it when the node holds
// no matrix.
const NuvMatrix4& IdentityMatrix() {
    static const NuvMatrix4 s_identity;
    return s_identity;
}

NuvRect<int> ScreenRect() {
    const NuvApplicationParameters* p = NuvApplicationParameters::GetGlobal();
    return p ? p->m_virtualScreen : NuvRect<int>{0, 480, 0, 640};
}

// Equal, or negations, under a tolerance relative to the larger magnitude.
float Tolerance(float a, float b) {
    const float m = std::fmax(std::fabs(a), std::fabs(b));
    // The floor of 1e-6 below magnitude 1 matters when one side is zero: 1e-7 against 0 would fail
    // a purely relative test, yet counts as equal here. At magnitude 100 the tolerance grows to
    // 1e-4.
    return m < 1.0f ? 1e-6f : 1e-6f * m;
}
bool NearlyEqual(float a, float b) {
    return std::fabs(a - b) < Tolerance(a, b);
}
bool NearlyNegated(float a, float b) {
    return std::fabs(a + b) < Tolerance(a, b);
}
// A quaternion and its negation describe the same rotation, so (0, 0, 0, -1) is accepted as well
// as (0, 0, 0, 1). The two cases are tracked separately because all four components must agree
// with the same one.
bool IsIdentityRotation(const NuvQuaternion& q) {
    const float id[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float v[4] = {q.x, q.y, q.z, q.w};
    bool same = true;
    bool negated = true;
    for (int i = 0; i < 4; ++i) {
        same = same && NearlyEqual(v[i], id[i]);
        negated = negated && NearlyNegated(v[i], id[i]);
    }
    return same || negated;
}

// Appends matches in pre-order, a child before its own descendants. The starting node itself is
// not tested, and what the list already held stays.
void CollectWithTag(const NuvUINode* node, const NuvString& tag, NuvVector<NuvUINode*>& out) {
    for (NuvUINode* child : node->GetChildren()) {
        if (child->GetTag() == tag) out.push_back(child);
        CollectWithTag(child, tag, out);
    }
}
}  // namespace

NuvUINode::NuvUINode() : m_children(NuvMemGetContainerHeap(-1, this)) {}

NuvUINode::~NuvUINode() {
    // A node deleted while still linked leaves its parent and its manager
    // first, so no list of theirs keeps a pointer to it.
    if (m_parent) m_parent->RemoveChild(this);
    // RemoveChild has already detached a node that had a parent, so this branch serves a node
    // attached without one. SetManager does nothing if RemoveNode has cleared the manager by then.
    if (m_manager) {
        m_manager->RemoveNode(this);
        SetManager(nullptr, true);
    }
    delete m_inheritParameters;
    m_inheritParameters = nullptr;
    // Inside the destructor this call reaches this class's version even when a subclass overrides
    // it.
    RemoveAllChildren();
}

// ---------------------------------------------------------------------------
// Attributes

void NuvUINode::Queue(UpdateKind kind) {
    // A change made while detached is only stored; it shows up when an update runs after
    // attachment.
    if (m_manager) m_manager->QueueUpdate(kind, this);
}

// Flag changes queue no update: hit tests and selection read the bits directly when they run.
void NuvUINode::SetFlag(uint8_t flag, bool on) {
    m_flags = on ? (uint8_t)(m_flags | flag) : (uint8_t)(m_flags & ~flag);
}

void NuvUINode::SetTransformMode(NuvUITypes::TransformMode mode) {
    m_transformMode = mode;
    Queue(UPDATE_POSITION);
}

void NuvUINode::SetPosition(const NuvVector3& position) {
    m_position = position;
    Queue(UPDATE_POSITION);
}

// Both updates are needed: the draw point offset, the rotation centre and the hit rectangle derive
// from the size, while the dimensions update applies inheritance and tells listeners.
void NuvUINode::SetDimensions(const NuvVector3& dimensions) {
    m_dimensions = dimensions;
    Queue(UPDATE_POSITION);
    Queue(UPDATE_DIMENSIONS);
}

void NuvUINode::SetBaseDimensions(const NuvVector3& dimensions) {
    m_baseDimensions = dimensions;
    Queue(UPDATE_POSITION);
    Queue(UPDATE_DIMENSIONS);
}

void NuvUINode::SetDrawPoint(const NuvVector3& drawPoint) {
    m_drawPoint = drawPoint;
    Queue(UPDATE_POSITION);
}

void NuvUINode::SetAnchor(const NuvVector3& anchor) {
    m_anchor = anchor;
    Queue(UPDATE_POSITION);
}

void NuvUINode::SetScale(const NuvVector3& scale) {
    m_scale = scale;
    Queue(UPDATE_POSITION);
}

void NuvUINode::SetRotationCenter(NuvUITypes::RotationCenter centre) {
    m_rotationCenter = centre;
    Queue(UPDATE_POSITION);
}

void NuvUINode::SetRotation(const NuvQuaternion& rotation) {
    m_rotation = rotation;
    Queue(UPDATE_POSITION);
}

float NuvUINode::GetRotationDegreesZ() const {
    float angle = 0.0f;
    NuvVector3 axis;
    NuvQuaternion::ToAxisAngle(m_rotation, angle, axis);
    // The same turn can be given as a positive angle about the opposite axis. An angle of 90 about
    // (0, 0, -1) is therefore reported as -90; about any other axis the angle is returned as
    // extracted.
    if (NuvVector3::IsEqual(axis, NuvVector3{0.0f, 0.0f, -1.0f})) angle = -angle;
    return angle * 57.29578f;
}

void NuvUINode::SetRotationDegreesZ(float degrees) {
    NuvQuaternion::FromAxisAngle(m_rotation, degrees * 0.017453292f, NuvVector3{0.0f, 0.0f, 1.0f});
    Queue(UPDATE_POSITION);
}

void NuvUINode::SetAlpha(float alpha) {
    m_alpha = alpha;
    Queue(UPDATE_COLOUR);
}

void NuvUINode::SetAlphaMode(NuvUITypes::ColourMode mode) {
    // An unchanged mode queues nothing, unlike SetAlpha and SetColour, which queue on every call.
    if (mode == m_alphaMode) return;
    m_alphaMode = mode;
    Queue(UPDATE_COLOUR);
}

void NuvUINode::SetColour(const NuvColour& colour) {
    m_colour = colour;
    Queue(UPDATE_COLOUR);
}

void NuvUINode::SetColourMode(NuvUITypes::ColourMode mode) {
    if (mode == m_colourMode) return;
    m_colourMode = mode;
    Queue(UPDATE_COLOUR);
}

void NuvUINode::SetSourceBlendMode(NuvUITypes::BlendMode mode) {
    if (mode == m_sourceBlend) return;
    m_sourceBlend = mode;
    Queue(UPDATE_COLOUR);
}

void NuvUINode::SetDestBlendMode(NuvUITypes::BlendMode mode) {
    if (mode == m_destBlend) return;
    m_destBlend = mode;
    Queue(UPDATE_COLOUR);
}

void NuvUINode::SetRenderLayer(int layer) {
    m_renderLayer = layer;
}

NuvVector3 NuvUINode::GetDimensionsInheritanceAmount() const {
    return m_inheritParameters ? m_inheritParameters->GetFactors() : NuvVector3{};
}

void NuvUINode::SetDimensionsInheritanceAmount(NuvVector3 factors) {
    if (!m_inheritParameters) return;
    m_inheritParameters->SetFactors(factors);
    Queue(UPDATE_POSITION);
}

// Takes ownership of the new parameters and deletes the old ones; null just removes them. The
// equality test comes first because passing the current object again would otherwise delete it and
// keep the dangling pointer.
void NuvUINode::SetDimensionsInheritanceParams(NuvUIInheritDimensionsParameters* parameters) {
    if (parameters == m_inheritParameters) return;
    delete m_inheritParameters;
    m_inheritParameters = parameters;
    if (parameters) {
        parameters->SetOwner(this);
        parameters->Apply();
    }
}

// ---------------------------------------------------------------------------
// Tree

void NuvUINode::PostLoad() {
    bool selected = false;
    for (NuvUINode* child : m_children) {
        child->SetParent(this);
        // Only the first selectable child is chosen; the flag keeps later ones from replacing it.
        // In Clone this runs before any child is added, so nothing is selected at that point.
        if (!selected && child->IsSelectable()) {
            SelectNode(child, false, false);
            selected = true;
        }
    }
    if (m_inheritParameters) {
        m_inheritParameters->SetOwner(this);
        m_inheritParameters->Apply();
    }
}

void NuvUINode::Draw(NuvUIDrawArguments&) {}

void NuvUINode::Update(const NuvTimeStep&) {}

void NuvUINode::PrepareForRender() {}

void NuvUINode::AddChild(NuvUINode* child) {
    // A node under itself would make the tree a loop that every walk follows for ever.
    for (const NuvUINode* node = this; node; node = node->m_parent) {
        if (node != child) continue;
        NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR, "UI node %s cannot be a child of %s: it is %s",
               child->m_name.c_str(), m_name.c_str(),
               child == this ? "the node itself" : "one of its ancestors");
        return;
    }
    // With children a, b, c, adding a again gives a, b, c, a here, and the removal below leaves b,
    // c, a.
    m_children.push_back(child);
    // Erases the first occurrence: a child of this node moves to the end.
    if (child->m_parent) child->m_parent->RemoveChild(child);
    // Has to follow the removal from the former parent, which clears the child's parent pointer
    // and manager.
    child->SetParent(this);
    if (m_manager) m_manager->AttachNode(child);
    // If the child was already the selected one here and is only moving to the end, RemoveChild
    // has just cleared the selection, and this line can select it again.
    if (!m_selectedChild && child->IsSelectable()) SelectNode(child, false, false);
    OnChildAdded.Fire(child);
}

void NuvUINode::RemoveChild(NuvUINode* child) {
    if (!child) return;
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    // The parent link is cut before the subtree is detached, so anything run by the detachment
    // sees the child as parentless although it is still in the list.
    child->m_parent = nullptr;
    child->DetachSubtree();
    m_children.erase(it);
    // Done after the erase, so code reacting to the change no longer finds the child in the list.
    // If this node is in the focus path, SelectNode moves the focus from the lost child to this
    // node.
    if (m_selectedChild == child) SelectNode(nullptr, true, false);
}

void NuvUINode::RemoveAllChildren() {
    for (NuvUINode* child : m_children) child->DetachSubtree();
    NuvVector<NuvUINode*> former;
    // Emptying the list first means that the selection change below, and whatever it triggers,
    // sees a node without children, and the deletion loop walks a list nobody else can alter.
    former.swap(m_children);
    SelectNode(nullptr, false, false);
    for (NuvUINode* child : former) {
        // With its parent still set, the child's destructor would call RemoveChild on this node.
        child->m_parent = nullptr;
        delete child;
    }
}

void NuvUINode::DetachSubtree() {
    SetManager(nullptr, false);
    for (NuvUINode* child : m_children) child->DetachSubtree();
}

// Changes this node only; DetachSubtree is what walks the descendants. The quiet argument matters
// on attachment alone, where it suppresses OnCreate.
void NuvUINode::SetManager(NuvUIManager* manager, bool quiet) {
    if (manager == m_manager) return;
    if (m_manager) {
        // The matrix belongs to the old manager, so it must be given back before m_manager is
        // overwritten.
        if (m_worldMatrix) m_manager->FreeWorldMatrix(m_worldMatrix);
        m_worldMatrix = nullptr;
        m_manager->OnNodeDetached(this);
    }
    m_manager = manager;
    if (!manager) return;
    // The manager may refuse the node. It is then left unattached and OnCreate is not sent.
    if (!manager->OnNodeAttached(this)) {
        m_manager = nullptr;
        return;
    }
    if (!quiet && manager->GetEventHandler()) manager->GetEventHandler()->OnCreate(this);
}

// Sets the link alone and touches no child list. The parent feeds the position, dimensions and
// colour results, so all three are queued; since they run later, it does not matter that m_parent
// is assigned last. Clearing the parent queues nothing.
void NuvUINode::SetParent(NuvUINode* parent) {
    if (parent && m_manager) {
        Queue(UPDATE_POSITION);
        Queue(UPDATE_DIMENSIONS);
        Queue(UPDATE_COLOUR);
    }
    m_parent = parent;
}

bool NuvUINode::HasChild(const NuvUINode* node) const {
    return std::find(m_children.begin(), m_children.end(), node) != m_children.end();
}

NuvUINode* NuvUINode::GetChildByIndex(int index) const {
    return index >= 0 && index < (int)m_children.size() ? m_children[(size_t)index] : nullptr;
}

// Looks at direct children only. The -1 for a stranger can be passed to GetChildByIndex, which
// turns it into null.
int NuvUINode::GetChildIndex(const NuvUINode* node) const {
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i] == node) return (int)i;
    return -1;
}

void NuvUINode::GetChildrenWithTag(const NuvString& tag, NuvVector<NuvUINode*>& out) const {
    CollectWithTag(this, tag, out);
}

// Searches depth first, so a match deep under the first child wins over a second child that
// matches directly. This is the node GetChildWithTagByIndex returns for index 0, found without
// walking the rest.
NuvUINode* NuvUINode::GetFirstChildWithTag(const NuvString& tag) const {
    for (NuvUINode* child : m_children) {
        if (child->GetTag() == tag) return child;
        if (NuvUINode* found = child->GetFirstChildWithTag(tag)) return found;
    }
    return nullptr;
}

int NuvUINode::GetNumChildrenWithTag(const NuvString& tag) const {
    NuvVector<NuvUINode*> found;
    CollectWithTag(this, tag, found);
    return (int)found.size();
}

// The index counts matches in pre-order over the whole subtree. Every call collects them afresh,
// so a loop over the indices walks the subtree once per step.
NuvUINode* NuvUINode::GetChildWithTagByIndex(const NuvString& tag, int index) const {
    NuvVector<NuvUINode*> found;
    CollectWithTag(this, tag, found);
    return index >= 0 && index < (int)found.size() ? found[(size_t)index] : nullptr;
}

NuvUINode* NuvUINode::GetFirstParentWithTag(const NuvString& tag) const {
    for (NuvUINode* p = m_parent; p; p = p->m_parent)
        if (p->GetTag() == tag) return p;
    return nullptr;
}

// Resolves one path element and recurses for the rest, so "../b" finds a sibling named b. Among
// children of equal name the first is taken without going back: if it has no match for the rest,
// the result is null even when a later namesake has one.
NuvUINode* NuvUINode::GetChildByContext(const NuvString& path) {
    const NuvUIPathParts parts = NuvUISplitPath(path);
    NuvUINode* found = nullptr;
    if (parts.m_head == "..") {
        found = m_parent;
    } else {
        for (NuvUINode* child : m_children) {
            if (child->m_name == parts.m_head) {
                found = child;
                break;
            }
        }
    }
    if (!found) return nullptr;
    return parts.m_index >= 0 ? found->GetChildByContext(parts.m_rest) : found;
}

// The result starts with the root's own name, whereas GetChildByContext looks for the first name
// among the children of the node it is called on.
NuvString NuvUINode::GetContext() const {
    if (!m_parent) return m_name;
    NuvString context = m_parent->GetContext();
    context += "/";
    context += m_name;
    return context;
}

NuvUINode* NuvUINode::Clone(NuvTypeRegistry* registry, int heap, bool withChildren) const {
    if (!registry) return nullptr;
    NuvMemScopedTag tag(kCloneTag);
    // Resolved once at the top and handed down, so the copies of the descendants are created with
    // the same heap as the copy of this node.
    if (heap == -1) heap = NuvMemGetHeapOfPointerOrCurrent(this);
    NuvObject* object = registry->CreateObject(heap, GetClassName(), "");
    NuvUINode* clone = NuvCast<NuvUINode>(object);
    if (!clone) {
        // The registry may have made an object that is not a node; it is released here. Deleting
        // null is harmless.
        delete object;
        return nullptr;
    }
    // CopyFrom has to come first: PostLoad then applies the inheritance parameters it copied.
    clone->CopyFrom(*this);
    clone->PostLoad();
    if (withChildren) {
        for (const NuvUINode* child : m_children) {
            if (NuvUINode* copy = child->Clone(registry, heap, true)) clone->AddChild(copy);
        }
    }
    // AddChild has already selected the first selectable copy, so the original's choice is carried
    // over by child index. Without children the lookup gives null, which changes nothing as the
    // clone has no selection.
    if (m_selectedChild)
        clone->SelectNode(clone->GetChildByIndex(GetChildIndex(m_selectedChild)), false, false);
    return clone;
}

void NuvUINode::CopyFrom(const NuvUINode& other) {
    if (m_manager) SetManager(nullptr, true);
    // The children this node had before are deleted, not merely unlinked.
    if (!m_children.empty()) RemoveAllChildren();
    NuvObject::operator=(other);
    m_name = other.m_name;
    m_tag = other.m_tag;
    m_transformMode = other.m_transformMode;
    m_position = other.m_position;
    m_dimensions = other.m_dimensions;
    m_baseDimensions = other.m_baseDimensions;
    m_drawPoint = other.m_drawPoint;
    m_anchor = other.m_anchor;
    m_scale = other.m_scale;
    m_rotationCenter = other.m_rotationCenter;
    m_rotation = other.m_rotation;
    m_absolutePosition = other.m_absolutePosition;
    m_alpha = other.m_alpha;
    m_alphaMode = other.m_alphaMode;
    m_colour = other.m_colour;
    m_colourMode = other.m_colourMode;
    m_sourceBlend = other.m_sourceBlend;
    m_destBlend = other.m_destBlend;
    // Takes the four Flag bits from the other node and keeps this node's upper four: 0x17 here and
    // 0x0A there give 0x1A.
    m_flags = (uint8_t)((m_flags & ~0x0F) | (other.m_flags & 0x0F));
    m_touchAxis = other.m_touchAxis;
    m_renderLayer = other.m_renderLayer;
    m_parent = nullptr;
    m_selectedChild = nullptr;
    m_pendingUpdates = 0;
    delete m_inheritParameters;
    m_inheritParameters = nullptr;
    // The parameters are duplicated because each node deletes its own. They are bound to this node
    // but not applied; in Clone the following PostLoad does that.
    if (other.m_inheritParameters) {
        m_inheritParameters = new NuvUIInheritDimensionsParameters();
        m_inheritParameters->CopyValuesFrom(*other.m_inheritParameters);
        m_inheritParameters->SetOwner(this);
    }
}

// ---------------------------------------------------------------------------
// Placement

bool NuvUINode::IsRelative() const {
    // A relative node without a parent is therefore placed like an absolute one.
    return m_transformMode == NuvUITypes::TRANSFORM_RELATIVE && m_parent;
}

// Moves the node back so that its draw point lands on its position. With size 200 by 100, draw
// point (0.5, 0.5), scale 1 and a screen whose left and top are the smaller values, the offset is
// (-100, -50). The scale is included because the world matrix enlarges the node from its local
// origin.
NuvVector3 NuvUINode::GetDrawPointOffset() const {
    const NuvRect<int> screen = ScreenRect();
    const float sx = screen.left < screen.right ? -1.0f : 1.0f;
    const float sy = screen.top < screen.bottom ? -1.0f : 1.0f;
    return NuvVector3{sx * m_dimensions.x * m_drawPoint.x * m_scale.x,
                      sy * m_dimensions.y * m_drawPoint.y * m_scale.y,
                      m_dimensions.z * m_drawPoint.z * m_scale.z};
}

// Given in unscaled local units, since UpdateWorldTransform rotates before it scales.
NuvVector3 NuvUINode::GetRotationCentre() const {
    if (m_rotationCenter == NuvUITypes::ROTATION_DRAW_POINT)
        return NuvVector3{m_dimensions.x * m_drawPoint.x, m_dimensions.y * m_drawPoint.y,
                          m_dimensions.z * m_drawPoint.z};
    return NuvVector3{m_dimensions.x * 0.5f, m_dimensions.y * 0.5f, m_dimensions.z * 0.5f};
}

// Local, unscaled units, matching the point that HitTest maps back through the inverse matrix.
// Fractions are cut off: a width of 99.7 gives a right edge of 99.
void NuvUINode::ResetHitRect() {
    m_hitRect.top = 0;
    m_hitRect.bottom = (int32_t)m_dimensions.y;
    m_hitRect.left = 0;
    m_hitRect.right = (int32_t)m_dimensions.x;
}

void NuvUINode::UpdatePosition(bool resetHitRect) {
    const NuvVector3 offset = GetDrawPointOffset();
    if (IsRelative()) {
        const NuvVector3& pa = m_parent->m_absolutePosition;
        const NuvVector3& pd = m_parent->m_dimensions;
        // Example in x: parent at 50 with width 200, anchor 0.5, position 10 and no offset give 50
        // + 100 + 10 = 160. The parent's scale and rotation do not enter here; they act through
        // the world matrix.
        m_absolutePosition = NuvVector3{pa.x + pd.x * m_anchor.x + m_position.x + offset.x,
                                        pa.y + pd.y * m_anchor.y + m_position.y + offset.y,
                                        pa.z + pd.z * m_anchor.z + m_position.z + offset.z};
    } else {
        m_absolutePosition =
            NuvVector3{m_position.x + offset.x, m_position.y + offset.y, m_position.z + offset.z};
    }
    if (resetHitRect) ResetHitRect();
    UpdateWorldTransform();
}

void NuvUINode::UpdateWorldTransform() {
    // Without a borrowed matrix there is nothing to refresh, and OnTransformUpdated does not fire.
    // GetWorldTransform computes the matrix when somebody asks for it.
    if (!m_worldMatrix) return;
    m_matrixAge = 0;
    const bool relative = IsRelative();
    NuvMatrix4 parent = relative ? m_parent->GetWorldTransform() : NuvMatrix4{};
    // The parent's matrix already carries the parent's placement, so only the difference goes into
    // the translation. With the parent at 50 and this node at 160 it is 110; using 160 would count
    // the parent twice.
    const NuvVector3 base = relative ? m_parent->m_absolutePosition : NuvVector3{};
    const NuvMatrix4 s = NuvMatrix4::Scale(m_scale.x, m_scale.y, m_scale.z);
    const NuvMatrix4 t = NuvMatrix4::Translation(m_absolutePosition.x - base.x, m_absolutePosition.y - base.y,
                                                 m_absolutePosition.z - base.z);
    NuvMatrix4 w;
    // Without a rotation the moves to and from the centre cancel out, so scale and translation
    // suffice.
    if (IsIdentityRotation(m_rotation)) {
        NuvMatrix4::Multiply(w, s, t);
    } else {
        const NuvVector3 c = GetRotationCentre();
        // Factors are multiplied in the order they act on a point: the rotation centre goes to the
        // origin, the node turns, the centre moves back, then come scale, translation and finally
        // the parent.
        NuvMatrix4::Multiply(w, NuvMatrix4::Translation(-c.x, -c.y, -c.z),
                             NuvMatrix4::FromQuaternion(m_rotation));
        NuvMatrix4::MultiplyInPlace(w, NuvMatrix4::Translation(c));
        NuvMatrix4::MultiplyInPlace(w, s);
        NuvMatrix4::MultiplyInPlace(w, t);
    }
    NuvMatrix4::MultiplyInPlace(w, parent);
    // The parent's transform may have taken the matrix back (never while it
    // is in use, but the pointer is checked again all the same).
    if (!m_worldMatrix) return;
    *m_worldMatrix = w;
    OnTransformUpdated.Fire();
}

// Borrowing a matrix computes it at once, which asks a relative node's parent for its own and so
// works up the tree. If the manager has none to lend, the identity is returned. Each request
// resets the age. The matrix can be taken back later, so the reference should not be kept.
const NuvMatrix4& NuvUINode::GetWorldTransform() {
    if (!m_worldMatrix && m_manager) {
        m_worldMatrix = m_manager->AllocWorldMatrix();
        if (m_worldMatrix) UpdateWorldTransform();
    }
    if (!m_worldMatrix) return IdentityMatrix();
    m_matrixAge = 0;
    return *m_worldMatrix;
}

NuvVector3 NuvUINode::PixelsToLocal(float dx, float dy) {
    const NuvMatrix4& world = GetWorldTransform();
    NuvVector3 origin, alongX, alongY;
    NuvMatrix4::TransformPoint(origin, world, NuvVector3{0.0f, 0.0f, 0.0f});
    NuvMatrix4::TransformPoint(alongX, world, NuvVector3{1.0f, 0.0f, 0.0f});
    NuvMatrix4::TransformPoint(alongY, world, NuvVector3{0.0f, 1.0f, 0.0f});
    auto perUnit = [&](const NuvVector3& to) {
        const float x = to.x - origin.x;
        const float y = to.y - origin.y;
        const float length = std::sqrt(x * x + y * y);
        // An axis of zero or non-finite length would spoil the division, so it counts as one pixel
        // per unit. With a length of 2, a motion of 10 pixels becomes 5 local units.
        return length > 0.0f && std::isfinite(length) ? length : 1.0f;
    };
    return NuvVector3{dx / perUnit(alongX), dy / perUnit(alongY), 0.0f};
}

NuvVector3 NuvUINode::AnchorAtScreenPoint(const NuvVector2& pixels) {
    if (!IsRelative()) return m_anchor;
    const NuvMatrix4 world = m_parent->GetWorldTransform();
    // A nearly singular matrix, such as one with a zero scale, has no usable inverse.
    if (std::fabs(NuvMatrix4::Determinant(world)) < 1e-6f) return m_anchor;
    NuvMatrix4 inverse;
    NuvMatrix4::Inverse(inverse, world);
    NuvVector3 local;
    NuvMatrix4::TransformPoint(local, inverse, NuvVector3{pixels.x, pixels.y, 0.0f});
    const NuvVector3& size = m_parent->m_dimensions;
    // A point at local x 50 in a parent 200 wide gives an anchor of 0.25. This node's own position
    // and draw point offset are not subtracted.
    return NuvVector3{size.x != 0.0f ? local.x / size.x : m_anchor.x,
                      size.y != 0.0f ? local.y / size.y : m_anchor.y, m_anchor.z};
}

void NuvUINode::AgeWorldMatrix() {
    if (!m_worldMatrix) return;
    // The third call in a row without a request or refresh in between gives the matrix back;
    // GetWorldTransform borrows another when needed.
    if (++m_matrixAge >= 3) {
        if (m_manager) m_manager->FreeWorldMatrix(m_worldMatrix);
        m_worldMatrix = nullptr;
    }
}

void NuvUINode::UpdateColour() {
    const bool hasParent = m_parent != nullptr;
    if (m_colourMode == NuvUITypes::COLOUR_PARENT_MULTIPLY && hasParent) {
        const NuvColour& p = m_parent->m_finalColour;
        m_finalColour = NuvColour{m_colour.r * p.r, m_colour.g * p.g, m_colour.b * p.b, m_colour.a * p.a};
    } else {
        m_finalColour = m_colour;
    }
    // Replaces the alpha written with the colour above, so the final alpha comes from m_alpha and
    // not from m_colour.a. An alpha of 0.5 under a parent whose final alpha is 0.5 gives 0.25.
    // Colour and alpha modes act independently.
    m_finalColour.a = (m_alphaMode == NuvUITypes::COLOUR_PARENT_MULTIPLY && hasParent)
                          ? m_alpha * m_parent->m_finalColour.a
                          : m_alpha;
    // Ordinary alpha blending is the default at a root. A child starts from its parent's resolved
    // pair, and source and destination are then overridden separately.
    NuvUITypes::BlendMode source = NuvUITypes::BLEND_SRC_ALPHA;
    NuvUITypes::BlendMode dest = NuvUITypes::BLEND_ONE_MINUS_SRC_ALPHA;
    if (hasParent) {
        source = m_parent->m_resolvedSourceBlend;
        dest = m_parent->m_resolvedDestBlend;
    }
    if (m_sourceBlend != NuvUITypes::BLEND_PARENT_OR_DEFAULT) source = m_sourceBlend;
    if (m_destBlend != NuvUITypes::BLEND_PARENT_OR_DEFAULT) dest = m_destBlend;
    m_resolvedSourceBlend = source;
    m_resolvedDestBlend = dest;
}

// Works in place, so it may run only once after each UpdateColour: red 0.8 with alpha 0.5 becomes
// 0.4, and a second call would make it 0.2.
void NuvUINode::PremultiplyFinalColour() {
    m_finalColour.r *= m_finalColour.a;
    m_finalColour.g *= m_finalColour.a;
    m_finalColour.b *= m_finalColour.a;
}

void NuvUINode::UpdateDimensions(NuvUIInheritRegistry* registry) {
    if (m_inheritParameters) {
        NuvUIInheritSourceInterface* source =
            registry ? registry->FindSource(m_inheritParameters->GetSource().c_str()) : nullptr;
        NuvUIInheritDirectionInterface* direction =
            registry ? registry->FindDirection(m_inheritParameters->GetDirection().c_str()) : nullptr;
        // If either name cannot be resolved the dimensions stay as they are and
        // OnDimensionsUpdated does not fire. A node without parameters still fires it.
        if (!source || !direction) return;
        direction->Apply(this, *source, *m_inheritParameters);
    }
    OnDimensionsUpdated.Fire();
}

// ---------------------------------------------------------------------------
// Hits, selection and input

bool NuvUINode::PassesFlags(uint32_t flags) const {
    // The bits are tested one by one because the two enums differ: 2 asks for selectable here but
    // means visible in m_flags. A request of 0 passes every node.
    if ((flags & HIT_VISIBLE) && !IsVisible()) return false;
    if ((flags & HIT_SELECTABLE) && !IsSelectable()) return false;
    if ((flags & HIT_ENABLED) && !IsEnabled()) return false;
    if ((flags & HIT_TOUCHABLE) && !IsTouchable()) return false;
    return true;
}

bool NuvUINode::HitTest(const NuvUIPoint& point, uint32_t flags) {
    if (!PassesFlags(flags)) return false;
    const NuvMatrix4 world = GetWorldTransform();
    // A zero scale on any axis, z included, makes the determinant zero, so such a node cannot be
    // hit.
    if (std::fabs(NuvMatrix4::Determinant(world)) < 1e-6f) return false;
    NuvMatrix4 inverse;
    NuvMatrix4::Inverse(inverse, world);
    NuvVector3 local;
    NuvMatrix4::TransformPoint(local, inverse, NuvVector3{(float)point.x, (float)point.y, 0.0f});
    // The cast truncates towards zero and both edges are inclusive: with a right edge of 100, a
    // local x of 100.9 still counts as a hit.
    const int32_t qx = (int32_t)local.x;
    const int32_t qy = (int32_t)local.y;
    return m_hitRect.left <= qx && qx <= m_hitRect.right && m_hitRect.top <= qy && qy <= m_hitRect.bottom;
}

int NuvUINode::CollectNodesAtPoint(const NuvUIPoint& point, NuvVector<NuvUINode*>& out, uint32_t hitFlags,
                                   uint32_t descendFlags) {
    const size_t before = out.size();
    // Failing descendFlags shuts out the children only; this node is still tested below. The
    // children are visited without testing this node's rectangle, so one lying outside it can be
    // found.
    if (PassesFlags(descendFlags)) {
        for (size_t i = 0; i < m_children.size(); ++i)
            m_children[i]->CollectNodesAtPoint(point, out, hitFlags, descendFlags);
    }
    // Growth of the list means that a descendant was hit, and then this node is left out. Several
    // overlapping siblings can all be appended, in child order.
    if (out.size() != before) return (int)out.size();
    if (HitTest(point, hitFlags)) out.push_back(this);
    return (int)out.size();
}

// Null clears the selection; a node that is not selectable is refused and the old selection stays.
// silent keeps the manager's handler uninformed, but OnSelectionChanged fires regardless.
// fromFocus marks a call that comes from a focus change, so that the focus is not set a second
// time.
void NuvUINode::SelectNode(NuvUINode* node, bool silent, bool fromFocus) {
    if (node == m_selectedChild) return;
    if (node && !node->IsSelectable()) return;
    NuvUINode* previous = m_selectedChild;
    m_selectedChild = node;
    if (m_manager) {
        if (node) {
            if (IsInFocusPath() && !fromFocus) m_manager->SetFocusNode(node, silent);
            // The manager is checked again because setting the focus may have run code that
            // detached this node.
            if (!silent && m_manager && m_manager->GetEventHandler())
                m_manager->GetEventHandler()->OnSelectionChanged(this, previous, node);
        } else if (IsInFocusPath() && !fromFocus) {
            m_manager->SetFocusNode(this, silent);
        }
    }
    OnSelectionChanged.Fire(node);
}

void NuvUINode::SelectNodeByIndex(int index, bool silent) {
    if (NuvUINode* child = GetChildByIndex(index)) SelectNode(child, silent, false);
}

bool NuvUINode::IsInFocusPath() const {
    return m_manager && m_manager->IsInFocusPath(this);
}

void NuvUINode::SelectByPath(const NuvString& path, bool silent) {
    const NuvUIPathParts parts = NuvUISplitPath(path);
    NuvUINode* child = nullptr;
    for (NuvUINode* c : m_children) {
        if (c->m_name == parts.m_head) {
            child = c;
            break;
        }
    }
    if (!child) return;
    SelectNode(child, silent, false);
    // At the last name the selections further down are repaired; otherwise the walk continues in
    // the child. Selections already made on the way stay even if a later name is not found.
    if (parts.m_index < 0)
        RepairSelectionChain();
    else
        child->SelectByPath(parts.m_rest, false);
}

void NuvUINode::RepairSelectionChain() {
    NuvUINode* current = this;
    while (current && current->m_selectedChild) {
        // A selected child that has become unselectable is replaced by the first selectable
        // sibling. If there is none the selection becomes null, which ends the loop.
        if (!current->m_selectedChild->IsSelectable()) current->SelectFirstSelectableChild();
        current = current->m_selectedChild;
    }
}

void NuvUINode::SelectFirstSelectableChild() {
    NuvUINode* first = nullptr;
    for (NuvUINode* child : m_children) {
        if (child && child->IsSelectable()) {
            first = child;
            break;
        }
    }
    // With no selectable child this passes null and so clears the selection.
    SelectNode(first, false, false);
}

void NuvUINode::OnFocusChanged(bool gained, bool suppress) {
    if (suppress || !m_manager || !m_manager->GetEventHandler()) return;
    m_manager->GetEventHandler()->OnFocusChanged(this, gained);
}

bool NuvUINode::ProcessActions(const NuvUIActionList& actions) {
    INuvUIEventHandler* handler = m_manager ? m_manager->GetEventHandler() : nullptr;
    if (!handler) return false;
    // The first action the handler accepts ends the loop, and the later ones in the list are not
    // offered to this node.
    for (const NuvUIAction& action : actions.m_actions) {
        if (handler->OnAction(this, action.m_type, action.m_state, actions.m_controller, action.m_value))
            return true;
    }
    return false;
}

bool NuvUINode::ProcessMouse(const NuvUIMouseEvent& event) {
    // Mouse events require the node to be in the focus path, whereas ProcessTouch passes touches
    // on without that condition.
    if (!m_manager || !IsInFocusPath() || !m_manager->GetEventHandler()) return false;
    return m_manager->GetEventHandler()->OnMouseClick(this, event);
}

bool NuvUINode::ProcessTouch(const NuvUITouchEvent& touch) {
    INuvUIEventHandler* handler = m_manager ? m_manager->GetEventHandler() : nullptr;
    return handler ? handler->OnTouch(this, touch) : false;
}
