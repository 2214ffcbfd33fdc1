#include "QirUITouchAdapter.h"

#include <algorithm>
#include <cstdlib>

#include "NuvControllerManager.h"
#include "NuvTimeSource.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"

namespace {

constexpr uint32_t kTouchHitFlags =
    NuvUINode::HIT_VISIBLE | NuvUINode::HIT_ENABLED | NuvUINode::HIT_TOUCHABLE;
constexpr uint32_t kTouchDescendFlags = NuvUINode::HIT_VISIBLE | NuvUINode::HIT_ENABLED;
// More than 5 pixels from the start before a drag can change hands.
constexpr int32_t kHandOverSquaredDistance = 25;

NuvTouchController* ProcessTouchController() {
    NuvControllerManager* controllers = NuvControllerManager::Get();
    return controllers ? controllers->GetTouchController() : nullptr;
}

bool IsAncestorOf(const NuvUINode* ancestor, const NuvUINode* node) {
    for (const NuvUINode* n = node ? node->GetParent() : nullptr; n; n = n->GetParent())
        if (n == ancestor) return true;
    return false;
}

}  // namespace

QirUITouchAdapter::CaptureQuery QirUITouchAdapter::s_captureQuery = nullptr;

QirUITouchAdapter::QirUITouchAdapter(NuvUIManager* uiManager, NuvTouchController* controller)
    : m_uiManager(uiManager), m_controller(controller), m_ownController(controller == nullptr) {
    if (m_ownController) m_controller = ProcessTouchController();
    if (m_controller) {
        m_controller->OnTouchesBegan.AddMethod(this, &QirUITouchAdapter::OnTouchesBegan);
        m_controller->OnTouchesMoved.AddMethod(this, &QirUITouchAdapter::OnTouchesMoved);
        m_controller->OnTouchesEnded.AddMethod(this, &QirUITouchAdapter::OnTouchesEnded);
        m_controller->OnTouchesCancelled.AddMethod(this, &QirUITouchAdapter::OnTouchesCancelled);
    }
    if (m_uiManager)
        m_uiManager->OnFocusChainChanged.AddMethod(this, &QirUITouchAdapter::OnFocusChainChanged);
}

QirUITouchAdapter::~QirUITouchAdapter() {
    if (m_uiManager)
        m_uiManager->OnFocusChainChanged.RemoveMethod(this, &QirUITouchAdapter::OnFocusChainChanged);
    // The process's controller may have gone with its manager already.
    if (m_ownController && m_controller != ProcessTouchController()) return;
    if (m_controller) {
        m_controller->OnTouchesBegan.RemoveMethod(this, &QirUITouchAdapter::OnTouchesBegan);
        m_controller->OnTouchesMoved.RemoveMethod(this, &QirUITouchAdapter::OnTouchesMoved);
        m_controller->OnTouchesEnded.RemoveMethod(this, &QirUITouchAdapter::OnTouchesEnded);
        m_controller->OnTouchesCancelled.RemoveMethod(this, &QirUITouchAdapter::OnTouchesCancelled);
    }
}

void QirUITouchAdapter::Update(const NuvTimeStep& step) {
    m_swipe.Update(step.delta.ToSeconds());
}

// ---------------------------------------------------------------------------
// Candidates

NuvUINode* QirUITouchAdapter::Candidate(size_t index) const {
    return index < m_candidates.size() ? Resolve(m_candidates[index]) : nullptr;
}

NuvUINode* QirUITouchAdapter::Resolve(const NuvHandle& handle) const {
    return m_uiManager ? NuvCast<NuvUINode>(m_uiManager->GetHandleTable()->Resolve(handle)) : nullptr;
}

bool QirUITouchAdapter::StillPressable(NuvUINode* owner, const NuvUIPoint* release) const {
    NuvUINode* root = Resolve(m_focusRoot);
    NuvUINode* start = Resolve(m_focusStart);
    if (!owner || !root || !start || m_uiManager->GetFocusNode() != root || root->GetSelectedNode() != start)
        return false;
    if (!owner->PassesFlags(kTouchHitFlags)) return false;
    // Up to the window the touch began in, each node shown and enabled, but
    // for those the touch's own beginning turned off (a carousel holds its
    // pages while a finger is on it).
    bool underStart = owner == start;
    for (NuvUINode* node = owner->GetParent(); node && !underStart; node = node->GetParent()) {
        if (!node->PassesFlags(kTouchDescendFlags) && !IsOffSinceBegan(node)) return false;
        underStart = node == start;
    }
    if (!underStart) return false;
    // A node that does not scroll acts only where it is let go; a scroller
    // dragged out of its rectangle still settles.
    return !release || owner->GetTouchAxis() != NuvUITypes::TOUCH_AXIS_NONE ||
           owner->HitTest(*release, kTouchHitFlags);
}

bool QirUITouchAdapter::IsOffSinceBegan(const NuvUINode* node) const {
    const uint32_t handle = node->GetHandle().m_Handle;
    return std::any_of(m_offSinceBegan.begin(), m_offSinceBegan.end(),
                       [handle](const NuvHandle& h) { return h.m_Handle == handle; });
}

NuvVector<NuvUINode*> QirUITouchAdapter::GetCandidates() const {
    NuvVector<NuvUINode*> nodes;
    for (size_t i = 0; i < m_candidates.size(); ++i)
        if (NuvUINode* node = Candidate(i)) nodes.push_back(node);
    return nodes;
}

void QirUITouchAdapter::CollectCandidates(const NuvUIPoint& point, NuvVector<NuvHandle>& candidates) const {
    candidates.clear();
    if (!m_uiManager) return;
    auto add = [&candidates](NuvUINode* node) { candidates.push_back(node->GetHandle()); };
    NuvUINode* focus = m_uiManager->GetFocusNode();
    NuvUINode* start = focus ? focus->GetSelectedNode() : nullptr;
    if (!start) return;
    NuvVector<NuvUINode*> hits;
    start->CollectNodesAtPoint(point, hits, kTouchHitFlags, kTouchDescendFlags);
    if (hits.empty()) return;

    // The last hit, then those hits that are its ancestors, going up.
    NuvUINode* last = hits.back();
    int32_t axis = NuvUITypes::TOUCH_AXIS_NONE;
    for (size_t i = hits.size(); i-- > 0;) {
        NuvUINode* node = hits[i];
        if (node != last && !IsAncestorOf(node, last)) continue;
        if (candidates.empty()) {
            add(node);
            axis = node->GetTouchAxis();
        } else if (node->GetTouchAxis() != NuvUITypes::TOUCH_AXIS_NONE && node->GetTouchAxis() != axis) {
            add(node);
            if (axis != NuvUITypes::TOUCH_AXIS_NONE) {
                axis = NuvUITypes::TOUCH_AXIS_BOTH;
                break;
            }
            axis = node->GetTouchAxis();
        }
        if (axis == NuvUITypes::TOUCH_AXIS_BOTH) break;
    }
    if (axis == NuvUITypes::TOUCH_AXIS_BOTH) return;

    // Then the scrolling ancestors of the last hit: at most one per axis.
    for (NuvUINode* node = last->GetParent(); node; node = node->GetParent()) {
        const int32_t nodeAxis = node->GetTouchAxis();
        if (!node->IsTouchable() || nodeAxis == NuvUITypes::TOUCH_AXIS_NONE || nodeAxis == axis) continue;
        if (std::find_if(candidates.begin(), candidates.end(), [node](const NuvHandle& h) {
                return h.m_Handle == node->GetHandle().m_Handle;
            }) != candidates.end())
            continue;
        add(node);
        if (axis != NuvUITypes::TOUCH_AXIS_NONE) break;
        axis = nodeAxis;
    }
}

// ---------------------------------------------------------------------------
// Touches

NuvUIPoint QirUITouchAdapter::PositionOf(const NuvTouchEvent& touch) {
    const NuvTouchSample& sample = touch.Front();
    return NuvUIPoint{int32_t(sample.x), int32_t(sample.y)};
}

void QirUITouchAdapter::Claim(const NuvTouchEvent& touch) {
    // Only the claim matters; the copy is dropped.
    (void)NuvTouchEvent::CopyLocked(touch);
}

const NuvTouchEvent* QirUITouchAdapter::FindTracked(const NuvTouchEventList& touches) const {
    if (m_event.m_touchId == 0) return nullptr;
    for (const NuvTouchEvent& touch : touches)
        if (int32_t(touch.GetId()) == m_event.m_touchId) return &touch;
    return nullptr;
}

void QirUITouchAdapter::OnTouchesBegan(const NuvTouchEventList& touches) {
    // Every touch of the frame that begins on a node is the UI's from now on,
    // whatever the node answers (a button clicks on release) and wherever the
    // finger goes, so the game never acts on it. The UI follows one of them at
    // a time, the first; the others are only claimed (a second finger on a
    // button, a double click's second press in the frame of the first release).
    NuvVector<NuvHandle> candidates;
    for (const NuvTouchEvent& touch : touches) {
        const NuvUIPoint position = PositionOf(touch);
        CollectCandidates(position, candidates);
        if (candidates.empty()) continue;
        if (m_event.m_touchId == 0) Follow(touch, position, candidates);
        Claim(touch);
    }
}

void QirUITouchAdapter::Follow(const NuvTouchEvent& touch, const NuvUIPoint& position,
                               const NuvVector<NuvHandle>& candidates) {
    m_candidates = candidates;
    // The window the candidates were found in, as CollectCandidates found it.
    NuvUINode* root = m_uiManager->GetFocusNode();
    m_focusRoot = root->GetHandle();
    m_focusStart = root->GetSelectedNode()->GetHandle();
    m_event = NuvUITouchEvent{};
    m_event.m_type = NuvUITouchEvent::BEGAN;
    SetPoint(m_event.m_start, position);
    SetPoint(m_event.m_current, position);
    m_event.m_previous[0] = m_event.m_previous[1] = -1;
    m_event.m_controller = 0;
    m_event.m_touchId = int32_t(touch.GetId());
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        NuvUINode* node = Candidate(i);
        if (node && node->ProcessTouch(m_event)) break;
    }
    // What the beginning itself turned off between the node and its window.
    m_offSinceBegan.clear();
    NuvUINode* start = Resolve(m_focusStart);
    for (NuvUINode* node = Candidate(0); node && node != start; node = node->GetParent())
        if (node->GetParent() && !node->GetParent()->PassesFlags(kTouchDescendFlags))
            m_offSinceBegan.push_back(node->GetParent()->GetHandle());
    m_swipe.Begin(NuvVector2{float(position.x), float(position.y)});
}

void QirUITouchAdapter::OnTouchesMoved(const NuvTouchEventList& touches) {
    const NuvTouchEvent* touch = FindTracked(touches);
    if (!touch) return;
    m_event.m_previous[0] = m_event.m_current[0];
    m_event.m_previous[1] = m_event.m_current[1];
    SetPoint(m_event.m_current, PositionOf(*touch));
    m_event.m_type = NuvUITouchEvent::MOVED;

    const int32_t dx = m_event.m_current[0] - m_event.m_start[0];
    const int32_t dy = m_event.m_current[1] - m_event.m_start[1];
    if (m_candidates.size() >= 2 && dx * dx + dy * dy > kHandOverSquaredDistance) {
        const int32_t direction =
            std::abs(dx) > std::abs(dy) ? NuvUITypes::TOUCH_AXIS_HORIZONTAL : NuvUITypes::TOUCH_AXIS_VERTICAL;
        size_t found = m_candidates.size();
        for (size_t i = 0; i < m_candidates.size(); ++i) {
            NuvUINode* node = Candidate(i);
            if (node &&
                (node->GetTouchAxis() == direction || node->GetTouchAxis() == NuvUITypes::TOUCH_AXIS_BOTH)) {
                found = i;
                break;
            }
        }
        if (found != m_candidates.size() && found != 0) {
            // The drag changes hands: the owner is cancelled, the scroller begins.
            NuvUITouchEvent cancelled = m_event;
            cancelled.m_type = NuvUITouchEvent::CANCELLED;
            NuvUINode* owner = Candidate(0);
            NuvVector<NuvHandle> scrollers;
            scrollers.assign(m_candidates.begin() + ptrdiff_t(found), m_candidates.end());
            m_candidates.clear();  // the owner has let go: a focus change its cancel makes finds no press
            if (owner) owner->ProcessTouch(cancelled);
            Claim(*touch);
            // The owner's cancel may have moved the focus: then the scroller
            // does not begin either, and the touch goes to nobody to its end.
            if (!StillPressable(Resolve(scrollers.front()), nullptr)) return;
            m_candidates = scrollers;
            m_event.m_type = NuvUITouchEvent::BEGAN;
        }
        m_candidates.resize(1);
    }

    if (m_candidates.empty()) return;
    NuvUINode* owner = Candidate(0);
    if (!owner) return;
    const NuvUIPoint current{m_event.m_current[0], m_event.m_current[1]};
    if (owner->GetTouchAxis() == NuvUITypes::TOUCH_AXIS_NONE && !owner->HitTest(current, kTouchHitFlags)) {
        // The finger left a node that does not scroll: it lets go of the touch.
        NuvUITouchEvent cancelled = m_event;
        cancelled.m_type = NuvUITouchEvent::CANCELLED;
        owner->ProcessTouch(cancelled);
        Claim(*touch);
        m_candidates.clear();
        return;
    }
    owner->ProcessTouch(m_event);
    Claim(*touch);
}

void QirUITouchAdapter::OnTouchesEnded(const NuvTouchEventList& touches) {
    const NuvTouchEvent* touch = FindTracked(touches);
    if (!touch) return;
    if (!m_candidates.empty()) {
        const NuvUIPoint position = PositionOf(*touch);
        m_swipe.End(NuvVector2{float(position.x), float(position.y)});
        NuvUINode* owner = Candidate(0);
        if (m_swipe.IsSwipe() && StillPressable(owner, &position)) {
            m_event.m_type = NuvUITouchEvent::FLICK;
            SetPoint(m_event.m_current, position);
            // Dropped while the flick goes out, as before an end: a window the
            // flick itself opens cancels nothing inside its handler.
            NuvVector<NuvHandle> candidates;
            candidates.swap(m_candidates);
            owner->ProcessTouch(m_event);
            Claim(*touch);
            m_candidates.swap(candidates);
        }
        // The flick may have changed the focused window: the end, checked
        // again, then cancels the owner instead of clicking.
        SendFinal(NuvUITouchEvent::ENDED, *touch);
    }
    m_event.m_touchId = 0;
}

void QirUITouchAdapter::OnTouchesCancelled(const NuvTouchEventList& touches) {
    const NuvTouchEvent* touch = FindTracked(touches);
    if (!touch) return;
    if (!m_candidates.empty()) SendFinal(NuvUITouchEvent::CANCELLED, *touch);
    m_event.m_touchId = 0;
}

void QirUITouchAdapter::SendFinal(int32_t type, const NuvTouchEvent& touch) {
    m_event.m_previous[0] = m_event.m_current[0];
    m_event.m_previous[1] = m_event.m_current[1];
    const NuvUIPoint release = PositionOf(touch);
    SetPoint(m_event.m_current, release);
    NuvUINode* owner = Candidate(0);
    // An end that would act on a node no longer pressable cancels it instead.
    if (type == NuvUITouchEvent::ENDED && !StillPressable(owner, &release)) type = NuvUITouchEvent::CANCELLED;
    m_event.m_type = type;
    // Dropped before the end goes out: a window the click itself opens is no
    // change under a held press.
    m_candidates.clear();
    const bool capturing = s_captureQuery && s_captureQuery();
    if (owner && !capturing) owner->ProcessTouch(m_event);
    Claim(touch);
    m_event.m_touchId = 0;
}

void QirUITouchAdapter::OnFocusChainChanged(NuvUIManager*) {
    if (m_event.m_touchId == 0 || m_candidates.empty()) return;
    NuvUINode* owner = Candidate(0);
    if (!owner || StillPressable(owner, nullptr)) return;
    // The press's window closed, was replaced or covered, or its node can no
    // longer be pressed: the owner lets go at once (a button's look is reset)
    // and the touch, still claimed, goes to nobody until it ends.
    NuvUITouchEvent cancelled = m_event;
    cancelled.m_type = NuvUITouchEvent::CANCELLED;
    m_candidates.clear();
    owner->ProcessTouch(cancelled);
}
