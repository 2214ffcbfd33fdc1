/*
 * Queues the debug menu whenever the main menu becomes the current window, listening to the hub
 * for as long as this object lives.
 */
#include "DebugMenuOpener.h"

#include "NuvLog.h"
#include "NuvUINode.h"
#include "QirEventsManager.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

DebugMenuOpener::DebugMenuOpener(QirEventsManager* hub) : m_hub(hub) {
    if (m_hub) m_hub->CurrentWindowChanged.AddMethod(this, &DebugMenuOpener::OnCurrentWindowChanged);
}

DebugMenuOpener::~DebugMenuOpener() {
    if (m_hub) m_hub->CurrentWindowChanged.RemoveMethod(this, &DebugMenuOpener::OnCurrentWindowChanged);
}

void DebugMenuOpener::OnCurrentWindowChanged(const NuvUINode* root) {
    if (!root || root->GetNodeName() != "MainMenu") return;
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (!windows) return;
    const QirWindow* shown = windows->GetForegroundWindow();
    // Already in front, so it is not queued a second time.
    if (shown && shown->GetRootNode() && shown->GetRootNode()->GetNodeName() == kWindow) return;
    NuvLog(LOGCHANNEL_UI, LOGTYPE_INFO, "DebugMenuOpener: the debug menu opens over the main menu");
    windows->GetForegroundWindowQueue()->Push(kWindow);
    // Done only when the foreground is empty; a window already in front is left in place, with the
    // debug menu in the queue.
    if (!shown) windows->SetForegroundWindow(nullptr, 1);
}
