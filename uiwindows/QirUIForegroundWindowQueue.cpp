#include "QirUIForegroundWindowQueue.h"

#include "NuvLog.h"
#include "QirWindowSystem.h"

void QirUIForegroundWindowQueue::Push(const char* name) {
    m_names.push_back(NuvString(name ? name : ""));
}

void QirUIForegroundWindowQueue::ShowNext() {
    while (!m_names.empty()) {
        NuvString resourceName;
        NuvString::Format(resourceName, "%s/%s", "RootForegroundMenuWindow", m_names[0].c_str());
        QirWindow* window = QirWindowSystem::FindWindow(resourceName.c_str());
        if (!window) {
            // Clearing the slot for it would ask for the same name again.
            NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN,
                   "QirUIForegroundWindowQueue::ShowNext() no window resource %s, skipped",
                   resourceName.c_str());
            m_names.erase(m_names.begin());
            continue;
        }
        m_windowSystem->SetForegroundWindow(window, 1);
        // The name leaves only now; a handler may have emptied the queue.
        if (!m_names.empty()) m_names.erase(m_names.begin());
        return;
    }
}
