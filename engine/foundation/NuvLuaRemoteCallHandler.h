#pragma once
// Answers the remote debugging channel's calls from an interpreter's state
// and, when it is given one, drives the script debugger:
//
//     GetGlobal("name")          ->  the global's value as one JSON value: a
//                                    number (Lua's "%.14g"; null when not
//                                    finite), a text, true or false, null for
//                                    nil, and the type's name as a text
//                                    ("table", "function", ...) for what JSON
//                                    cannot hold. While the scripts are
//                                    stopped, the stopped script's globals.
//     SetBreakpoint("main.lua", 12)  ->  true: a stop before line 12 of every
//                                    chunk whose name ends in "main.lua"
//                                    (case-sensitive).
//     ClearBreakpoint("main.lua", 12)->  true when that breakpoint was set.
//     BreakAtNextLine()          ->  true: a stop before the next line any
//                                    script runs.
//     Continue()                 ->  true when it ended a stop.
//
// A call it cannot answer (an unknown method, missing arguments, a debugger
// method without a debugger) is answered with null and a text saying why; a
// call that changes nothing (clearing a breakpoint that is not set, going on
// when nothing is stopped) with false and the reason. Main thread (the
// scripts' thread) only: while a script is stopped, its debugger's pause loop
// pumps the channel and so reaches this handler.

#include "NuvRemoteChannelConnection.h"

class NuvLuaDebugger;
class NuvLuaInterpreter;

class NuvLuaRemoteCallHandler : public NuvRemoteCallHandler {
public:
    static constexpr const char* kGetGlobal = "GetGlobal";
    static constexpr const char* kSetBreakpoint = "SetBreakpoint";
    static constexpr const char* kClearBreakpoint = "ClearBreakpoint";
    static constexpr const char* kBreakAtNextLine = "BreakAtNextLine";
    static constexpr const char* kContinue = "Continue";

    // interpreter and debugger are borrowed and must outlive the handler;
    // without a debugger only GetGlobal is known.
    explicit NuvLuaRemoteCallHandler(NuvLuaInterpreter* interpreter, NuvLuaDebugger* debugger = nullptr)
        : m_interpreter(interpreter), m_debugger(debugger) {}

    void Answer(const NuvRemoteCall& call, NuvString& result) override;

private:
    void AnswerGetGlobal(const NuvRemoteCall& call, NuvString& result);
    // The debugger's methods; false when the method is none of them.
    bool AnswerDebugger(const NuvRemoteCall& call, NuvString& result);

    NuvLuaInterpreter* m_interpreter;
    NuvLuaDebugger* m_debugger;
};
