#include "QirGameFlowNode.h"

#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvTimeSource.h"
#include "QirApplication.h"

namespace {
enum {
    TAG_ENTER = 47,
    TAG_UPDATE = 48,
    TAG_EXIT = 49,
};

}  // namespace

QirGameFlowNode::QirGameFlowNode(const char* name, QirAppTime* appTime, NuvPauseableTimeSource* timeSource)
    : NuvFlowNode(name), m_appTime(appTime), m_timeSource(timeSource) {}

QirGameFlowNode::~QirGameFlowNode() {}

void QirGameFlowNode::OnEnter() {
    NuvMemScopedTag tag(TAG_ENTER);
    // The game world (created here with the EVDS manager) and the UI's action
    // input join with the game and UI subsystems.
    SetFlags(0, kFrameworkFlags);
    NuvFlowNode::OnEnter();
}

void QirGameFlowNode::OnExit() {
    NuvMemScopedTag tag(TAG_EXIT);
    // The window system's background window, the UI's action input and the
    // world's deletion join with the game and UI subsystems.
    m_world = nullptr;
}

int QirGameFlowNode::Update(const NuvTimeStep& step) {
    NuvMemScopedTag tag(TAG_UPDATE);
    // While no flag is applied the world advances by the time source's step
    // (the world joins with the game subsystem); a change requested during
    // this frame reaches the world from the next one.
    ApplyRequestedFlags();
    return NuvFlowNode::Update(step);
}

void QirGameFlowNode::LateUpdate() {
    NuvFlowNode::LateUpdate();
}

void QirGameFlowNode::Render() {}

void QirGameFlowNode::Reset() {
    SetFlags(0, kFrameworkFlags);
}

void QirGameFlowNode::SetFlags(int mode, int bits) {
    if (mode == 1)
        m_requestedFlags |= bits;
    else
        m_requestedFlags &= ~bits;
}

void QirGameFlowNode::SetPaused(int paused) {
    NuvFlowControlManager* manager = m_flowControl;
    if (!manager) {
        QirApplication* application = QirApplication::Get();
        manager = application ? application->m_flowControlManager : nullptr;
    }
    if (!manager || manager->GetActiveNode() != this) return;
    if (paused == 1)
        Pause();
    else
        Resume();
}

void QirGameFlowNode::ApplyRequestedFlags() {
    if (m_appliedFlags == m_requestedFlags) return;
    m_appliedFlags = m_requestedFlags;
    if (m_timeSource) m_timeSource->SetPaused(!m_timeSource->IsPaused());
}
