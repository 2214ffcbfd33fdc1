#pragma once
// Breakpoints and the pause loop of the script debugger. The interpreter's
// line hook hands every executed line to the global debugger when one is set
// (NuvLuaDebuggerHook); a stop notifies the listener and then waits, pumping
// the channel hub, until something clears the paused flag.

#include <atomic>
#include <cstdint>

#include "NuvMutex.h"
#include "NuvString.h"
#include "NuvVector.h"

struct lua_State;
struct lua_Debug;
class NuvRemoteChannelHub;

// Told about every stop, before the pause loop starts.
class NuvLuaDebuggerListener {
public:
    virtual ~NuvLuaDebuggerListener() = default;
    virtual void OnStop(const char* chunkName, int line) = 0;
};

class NuvLuaDebugger {
public:
    // Elapsed time given to the hub on each turn of the pause loop.
    static constexpr float kPumpSeconds = 1.0f / 30.0f;
    static constexpr unsigned int kPauseSleepMilliseconds = 60;

    struct Breakpoint {
        NuvString file;  // the end of a chunk name
        int32_t line;
    };

    NuvLuaDebugger() = default;
    // Clears the global pointer when it is this debugger.
    ~NuvLuaDebugger();
    NuvLuaDebugger(const NuvLuaDebugger&) = delete;
    NuvLuaDebugger& operator=(const NuvLuaDebugger&) = delete;

    // The debugger the line hook consults, or null (the default). Setting it
    // installs or removes the line hook of every interpreter (see
    // NuvLuaInterpreter::SetLineHooks); call on the thread that runs scripts.
    static NuvLuaDebugger* GetGlobal();
    static void SetGlobal(NuvLuaDebugger* debugger);

    // The line hook's work: called with the activation record's source and
    // current line already filled in.
    void OnLine(lua_State* L, lua_Debug* ar);

    // Index of the first breakpoint whose line equals line and whose file is
    // a case-sensitive suffix of chunkName; -1 when none.
    int FindBreakpoint(const char* chunkName, int line);

    void AddBreakpoint(const char* file, int32_t line);
    // True when a breakpoint with exactly this file and line was removed.
    bool RemoveBreakpoint(const char* file, int32_t line);
    void ClearBreakpoints();
    int GetBreakpointCount();

    void SetBreakAtNextLine(bool set);
    bool GetBreakAtNextLine();

    // Clearing the flag ends the pause loop; any thread may do it.
    void SetPaused(bool paused) { m_paused.store(paused); }
    bool IsPaused() const { return m_paused.load(); }

    void SetListener(NuvLuaDebuggerListener* listener) { m_listener = listener; }
    void SetChannelHub(NuvRemoteChannelHub* hub) { m_hub = hub; }
    NuvRemoteChannelHub* GetChannelHub() const { return m_hub; }

    // The state of the paused script while the pause loop runs, else null.
    lua_State* GetCurrentState() const { return m_currentState.load(); }

private:
    NuvMutex m_mutex;
    NuvVector<Breakpoint> m_breakpoints;
    bool m_breakAtNextLine = false;
    std::atomic<bool> m_paused{false};
    NuvLuaDebuggerListener* m_listener = nullptr;
    NuvRemoteChannelHub* m_hub = nullptr;
    std::atomic<lua_State*> m_currentState{nullptr};
};

// For the interpreter's line hook: after the hook has fetched the source and
// current line ("Sl"), hands them to the global debugger; does nothing when
// none is set.
void NuvLuaDebuggerHook(lua_State* L, lua_Debug* ar);
