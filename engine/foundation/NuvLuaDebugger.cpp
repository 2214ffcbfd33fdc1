/*
 * Stops a running script at breakpoints or at the next line and holds it there. The Lua line hook
 * forwards to the global debugger, whose OnLine decides under the mutex, tells the listener, then
 * keeps the script's thread inside the hook, pumping the remote hub until the pause flag is
 * cleared. Breakpoints and the step flag share that mutex.
 */
#include "NuvLuaDebugger.h"

#include <lua.hpp>

#include <atomic>
#include <cstring>

#include "NuvLuaInterpreter.h"
#include "NuvRemoteChannelHub.h"
#include "NuvThread.h"

namespace {
std::atomic<NuvLuaDebugger*> s_global{nullptr};

bool EndsWith(const char* text, const NuvString& suffix) {
    const size_t length = std::strlen(text);
    // The size test keeps the start offset from going below zero. Suffix "ui/menu.lua" (11)
    // matches "@scripts/ui/menu.lua" (20) from offset 9; an empty suffix matches every chunk.
    return suffix.size() <= length &&
           std::memcmp(text + length - suffix.size(), suffix.data(), suffix.size()) == 0;
}
}  // namespace

NuvLuaDebugger::~NuvLuaDebugger() {
    NuvLuaDebugger* self = this;
    // Clears the global and the hooks just when this debugger is still the installed one, so a
    // successor keeps working.
    if (s_global.compare_exchange_strong(self, nullptr)) NuvLuaInterpreter::SetLineHooks(false);
}

NuvLuaDebugger* NuvLuaDebugger::GetGlobal() {
    return s_global.load();
}

void NuvLuaDebugger::SetGlobal(NuvLuaDebugger* debugger) {
    s_global.store(debugger);
    NuvLuaInterpreter::SetLineHooks(debugger != nullptr);
}

void NuvLuaDebugger::OnLine(lua_State* L, lua_Debug* ar) {
    const char* chunkName = (ar && ar->source) ? ar->source : "";
    const int line = ar ? ar->currentline : -1;
    {
        // FindBreakpoint locks m_mutex again on this thread, so the mutex must allow recursive
        // locking. The scope ends before the pause so that breakpoints can be edited meanwhile.
        NuvMutexLock lock(m_mutex);
        if (!m_breakAtNextLine && FindBreakpoint(chunkName, line) < 0) return;
        // A step request serves one stop and must be set again for the next line.
        m_breakAtNextLine = false;
        m_paused.store(true);
    }
    if (m_listener) m_listener->OnStop(chunkName, line);

    while (m_paused.load()) {
        m_currentState.store(L);
        if (m_hub) m_hub->Update(kPumpSeconds);
        // Whatever handles the remote messages ends the pause; once it has,
        // there is no reason to wait out another turn.
        if (!m_paused.load()) break;
        NuvSleepMilliseconds(kPauseSleepMilliseconds);
    }
    m_currentState.store(nullptr);
}

int NuvLuaDebugger::FindBreakpoint(const char* chunkName, int line) {
    if (!chunkName) return -1;
    NuvMutexLock lock(m_mutex);
    for (size_t i = 0; i < m_breakpoints.size(); ++i) {
        const Breakpoint& b = m_breakpoints[i];
        if (b.line == line && EndsWith(chunkName, b.file)) return int(i);
    }
    return -1;
}

void NuvLuaDebugger::AddBreakpoint(const char* file, int32_t line) {
    NuvMutexLock lock(m_mutex);
    m_breakpoints.push_back(Breakpoint{NuvString(file ? file : ""), line});
}

// Needs the exact text given to AddBreakpoint, not a suffix, and removes the first match, so a
// breakpoint added twice needs two calls.
bool NuvLuaDebugger::RemoveBreakpoint(const char* file, int32_t line) {
    NuvMutexLock lock(m_mutex);
    for (size_t i = 0; i < m_breakpoints.size(); ++i) {
        if (m_breakpoints[i].line == line &&
            std::strcmp(m_breakpoints[i].file.c_str(), file ? file : "") == 0) {
            m_breakpoints.erase(m_breakpoints.begin() + long(i));
            return true;
        }
    }
    return false;
}

void NuvLuaDebugger::ClearBreakpoints() {
    NuvMutexLock lock(m_mutex);
    m_breakpoints.clear();
}

int NuvLuaDebugger::GetBreakpointCount() {
    NuvMutexLock lock(m_mutex);
    return int(m_breakpoints.size());
}

void NuvLuaDebugger::SetBreakAtNextLine(bool set) {
    NuvMutexLock lock(m_mutex);
    m_breakAtNextLine = set;
}

bool NuvLuaDebugger::GetBreakAtNextLine() {
    NuvMutexLock lock(m_mutex);
    return m_breakAtNextLine;
}

void NuvLuaDebuggerHook(lua_State* L, lua_Debug* ar) {
    if (NuvLuaDebugger* debugger = s_global.load()) debugger->OnLine(L, ar);
}
