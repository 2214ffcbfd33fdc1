/*
 * Buffers platform touch reports and delivers them once per Update. The platform handlers pass
 * their lists to Collect, which keeps a running record for each finger in m_activeTouches and
 * appends a copy of it to the pending list of that phase. Update fires those lists and empties
 * them, then updates the controller base. Because the lists hold copies, a claim a delegate makes
 * on a delivered touch does not reach the finger's running record.
 */
#include "NuviOSTouchController.h"

#include <cstring>

#include "NuvLog.h"

NuviOSTouchController::NuviOSTouchController(int heap, int controllerIndex)
    : NuvController(heap, controllerIndex),
      m_pendingBegan(heap),
      m_pendingMoved(heap),
      m_pendingEnded(heap),
      m_pendingCancelled(heap),
      m_activeTouches(heap) {
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get()) {
        events->OnTouchesBegan.AddMethod(this, &NuviOSTouchController::OnPlatformTouchesBegan);
        events->OnTouchesMoved.AddMethod(this, &NuviOSTouchController::OnPlatformTouchesMoved);
        events->OnTouchesEnded.AddMethod(this, &NuviOSTouchController::OnPlatformTouchesEnded);
        events->OnTouchesCancelled.AddMethod(this, &NuviOSTouchController::OnPlatformTouchesCancelled);
        m_subscribedTo = events;
    }
}

NuviOSTouchController::~NuviOSTouchController() {
    // The platform-event object may have gone first; then there is nothing to remove.
    NuvPlatformEvents* events = NuvPlatformEvents::Get();
    // A different object may stand in the global place by now, and the delegates were added only
    // to the one remembered at construction.
    if (events && events == m_subscribedTo) {
        events->OnTouchesBegan.RemoveMethod(this, &NuviOSTouchController::OnPlatformTouchesBegan);
        events->OnTouchesMoved.RemoveMethod(this, &NuviOSTouchController::OnPlatformTouchesMoved);
        events->OnTouchesEnded.RemoveMethod(this, &NuviOSTouchController::OnPlatformTouchesEnded);
        events->OnTouchesCancelled.RemoveMethod(this, &NuviOSTouchController::OnPlatformTouchesCancelled);
    }
}

NuvTypeToken NuviOSTouchController::GetStaticTypeToken() {
    // The address of this static serves as the token, so it is unique to the class and comparing
    // pointers is enough.
    static const void* const s_token = &s_token;
    return &s_token;
}

NuvTypeToken NuviOSTouchController::GetTypeToken() const {
    return GetStaticTypeToken();
}

bool NuviOSTouchController::IsA(NuvTypeToken token) const {
    return token == GetStaticTypeToken() || NuvTouchController::IsA(token) || NuvController::IsA(token);
}

bool NuviOSTouchController::IsDirectlyDerivedFrom(NuvTypeToken token) const {
    return token == NuvTouchController::GetStaticTypeToken();
}

void* NuviOSTouchController::CastByName(const char* className) {
    if (className && std::strcmp(className, GetStaticClassName()) == 0) return this;
    if (void* p = NuvTouchController::CastByName(className)) return p;
    return NuvController::CastByName(className);
}

void* NuviOSTouchController::Cast(NuvTypeToken token) {
    if (token == GetStaticTypeToken()) return this;
    // Each base's Cast runs on its own subobject, whose address can differ from this object's;
    // returning this for a base token would miss that adjustment.
    if (void* p = NuvTouchController::Cast(token)) return p;
    return NuvController::Cast(token);
}

const char* NuviOSTouchController::GetClassName() const {
    return GetStaticClassName();
}

void NuviOSTouchController::Collect(const NuvPlatformEvents::TouchList& touches, NuvTouchEventList& pending,
                                    bool finishes) {
    for (const NuvPlatform::Touch& touch : touches) {
        NuvTouchSample sample;
        sample.timestamp = touch.timestamp;
        sample.x = touch.x;
        sample.y = touch.y;
        auto found = m_activeTouches.find(touch.touch);
        // A finger not seen before gets a record whatever the phase, so a move without a began is
        // still delivered, with one sample.
        if (found == m_activeTouches.end())
            found = m_activeTouches.emplace(touch.touch, NuvTouchEvent(touch.touch, sample)).first;
        else
            found->second.AddSample(sample);
        // A finger that goes down and moves twice between updates leaves one began entry with one
        // sample and two moved entries with two and three.
        pending.push_back(found->second);
    }
    // Erasing waits until the whole list is recorded, and the pending copies survive it. An
    // identifier used again later starts a fresh history.
    if (finishes) {
        for (const NuvPlatform::Touch& touch : touches) m_activeTouches.erase(touch.touch);
    }
}

void NuviOSTouchController::OnPlatformTouchesBegan(const NuvPlatformEvents::TouchList& touches) {
    Collect(touches, m_pendingBegan, false);
}

void NuviOSTouchController::OnPlatformTouchesMoved(const NuvPlatformEvents::TouchList& touches) {
    Collect(touches, m_pendingMoved, false);
}

void NuviOSTouchController::OnPlatformTouchesEnded(const NuvPlatformEvents::TouchList& touches) {
    Collect(touches, m_pendingEnded, true);
}

void NuviOSTouchController::OnPlatformTouchesCancelled(const NuvPlatformEvents::TouchList& touches) {
    Collect(touches, m_pendingCancelled, true);
}

void NuviOSTouchController::Update(float dt) {
    struct Phase {
        NuvTouchEventList* pending;
        NuvEvent<const NuvTouchEventList&>* event;
        const char* name;
    };
    const Phase phases[] = {
        {&m_pendingBegan, &OnTouchesBegan, "began"},
        {&m_pendingMoved, &OnTouchesMoved, "moved"},
        {&m_pendingEnded, &OnTouchesEnded, "ended"},
        {&m_pendingCancelled, &OnTouchesCancelled, "cancelled"},
    };
    for (const Phase& phase : phases) {
        if (phase.pending->empty()) continue;
        // Delegates of one phase share the claim words in this copy. The next phase has its own
        // copies, so a claim on a began entry does not show in the moved list.
        const NuvTouchEventList shared(*phase.pending);
        NuvLog(LOGCHANNEL_CONTROLLER, LOGTYPE_DEBUG, "NuviOSTouchController: %s %d touch(es)", phase.name,
               (int)shared.size());
        phase.event->Fire(shared);
    }
    m_pendingBegan.clear();
    m_pendingMoved.clear();
    m_pendingEnded.clear();
    m_pendingCancelled.clear();
    NuvController::Update(dt);  // the inputs hung under it
}
