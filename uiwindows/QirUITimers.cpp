/*
 * Keeps named countdowns in one map and runs script handlers when they run out. The other methods
 * only read or edit entries; Update counts down, takes due timers out of the map, then calls their
 * handlers. A timer that a handler sets therefore waits for the next update.
 */
#include "QirUITimers.h"

#include <utility>
#include <vector>

#include "NuvNamedValueList.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "QirMenuLua.h"

void QirUITimers::SetTimer(const char* name, NuvUINode* node, float seconds) {
    if (!name || !node) return;
    Timer& timer = m_timers[NuvString(name)];
    // The path is kept rather than the node, which may be destroyed before the timer fires.
    timer.m_path = node->GetContext();
    timer.m_seconds = seconds;
}

float QirUITimers::GetTimer(const char* name) const {
    auto it = m_timers.find(NuvString(name ? name : ""));
    return it == m_timers.end() ? 0.0f : it->second.m_seconds;
}

bool QirUITimers::IsPaused(const char* name) const {
    auto it = m_timers.find(NuvString(name ? name : ""));
    return it != m_timers.end() && it->second.m_paused;
}

// m_depth counts the requests behind the present state. From running at 1, a pause gives paused at
// 1, a second pause 2, a resume 1, another resume running. Surplus resumes count too: one on a
// running timer gives 2, so stopping it then takes two pauses.
void QirUITimers::ApplyPause(Timer& timer, bool paused) {
    if (paused == timer.m_paused) {
        ++timer.m_depth;
    } else if (--timer.m_depth == 0) {
        timer.m_paused = paused;
        timer.m_depth = 1;
    }
}

void QirUITimers::PauseTimer(const char* name, bool paused) {
    auto it = m_timers.find(NuvString(name ? name : ""));
    if (it != m_timers.end()) ApplyPause(it->second, paused);
}

void QirUITimers::PauseAllTimers(bool paused) {
    for (auto& entry : m_timers) ApplyPause(entry.second, paused);
}

void QirUITimers::ClearTimer(const char* name) {
    m_timers.erase(NuvString(name ? name : ""));
}

void QirUITimers::ExpireTimer(const char* name) {
    auto it = m_timers.find(NuvString(name ? name : ""));
    if (it != m_timers.end()) it->second.m_expired = true;
}

void QirUITimers::Update(NuvUIManager* manager, QirMenuLua* menuLua, float delta) {
    std::vector<std::pair<NuvString, NuvString>> fired;  // (name, node path), in name order
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        Timer& timer = it->second;
        if (!timer.m_paused) timer.m_seconds -= delta;
        // Tested for paused timers too, so ExpireTimer fires one without a resume.
        if (timer.m_seconds <= 0.0f || timer.m_expired) {
            fired.emplace_back(it->first, timer.m_path);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
    // Gone before its handler runs: a handler may set the same name again.
    for (const auto& [name, path] : fired) {
        NuvUINode* node = manager ? manager->FindNode(path) : nullptr;
        if (!node || !menuLua || !node->GetProperty("ontimeout")) continue;
        NuvNamedValueList values(3, 2);
        values.SetValue("timer_event", name);
        menuLua->CallNodeHandlers(node, "ontimeout", &values);
    }
}
