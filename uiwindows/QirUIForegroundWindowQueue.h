#pragma once
// Names of foreground windows waiting to be shown, first in first out. When
// the shown foreground window is cleared, the window system opens the next.
//
//     queue->Push("RankUp");     // the window's own name
//     queue->ShowNext();         // "RootForegroundMenuWindow/RankUp", then dropped

#include "NuvString.h"
#include "NuvVector.h"

class QirWindowSystem;

class QirUIForegroundWindowQueue {
public:
    explicit QirUIForegroundWindowQueue(QirWindowSystem* windowSystem) : m_windowSystem(windowSystem) {}
    virtual ~QirUIForegroundWindowQueue() = default;

    void Push(const char* name);
    // Shows the first queued window with its transitions, then removes its
    // name. Nothing when the queue is empty.
    void ShowNext();
    void Clear() { m_names.clear(); }
    bool IsEmpty() const { return m_names.empty(); }
    int GetCount() const { return int(m_names.size()); }

private:
    NuvVector<NuvString> m_names;
    QirWindowSystem* m_windowSystem;  // borrowed
};
