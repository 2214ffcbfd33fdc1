#pragma once
// Named countdown timers of the menu scripts. A timer belongs to a node (by
// its path); when it runs out the node's "ontimeout" handlers run with
// "timer_event" = the timer's name. Names are global to the UI, and every
// change of the current window removes all timers.
//
//     timers.SetTimer("intro", node, 2.0f);
//     timers.Update(manager, menuLua, delta);   // once a frame; fires in name order
//
// Pause requests nest: two pauses need two resumes.

#include <map>

#include "NuvString.h"

class NuvUIManager;
class NuvUINode;
class QirMenuLua;

class QirUITimers {
public:
    // Creates the timer, or gives an existing one new seconds and a new node
    // (its expired, paused and depth state stay).
    void SetTimer(const char* name, NuvUINode* node, float seconds);
    // Remaining seconds; 0 without such a timer.
    float GetTimer(const char* name) const;
    void PauseTimer(const char* name, bool paused);
    void PauseAllTimers(bool paused);
    // Removes the timer without firing it.
    void ClearTimer(const char* name);
    // The timer fires at the next update.
    void ExpireTimer(const char* name);
    void ClearAll() { m_timers.clear(); }
    int GetCount() const { return int(m_timers.size()); }
    bool IsPaused(const char* name) const;

    // Counts down the running timers by delta seconds, then removes and fires
    // every timer at or below 0 or expired.
    void Update(NuvUIManager* manager, QirMenuLua* menuLua, float delta);

private:
    struct Timer {
        NuvString m_path;
        float m_seconds = 0.0f;
        bool m_expired = false;
        bool m_paused = false;
        int m_depth = 1;
    };
    struct ByteOrder {
        bool operator()(const NuvString& a, const NuvString& b) const { return a < b; }
    };
    static void ApplyPause(Timer& timer, bool paused);

    std::map<NuvString, Timer, ByteOrder> m_timers;
};
