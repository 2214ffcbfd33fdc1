#pragma once
// Answers the remote debugging channel's calls from an interpreter's state:
//
//     GetGlobal("name")   ->  the global's value as one JSON value: a number
//                             (Lua's "%.14g"; null when not finite), a text,
//                             true or false, null for nil, and the type's
//                             name as a text ("table", "function", ...) for
//                             what JSON cannot hold.
//
// A call it cannot answer (an unknown method, a missing name) is answered
// with null and a text saying why. Main thread (the scripts' thread) only.

#include "NuvRemoteChannelConnection.h"

class NuvLuaInterpreter;

class NuvLuaRemoteCallHandler : public NuvRemoteCallHandler {
public:
    static constexpr const char* kGetGlobal = "GetGlobal";

    // interpreter is borrowed and must outlive the handler.
    explicit NuvLuaRemoteCallHandler(NuvLuaInterpreter* interpreter) : m_interpreter(interpreter) {}

    void Answer(const NuvRemoteCall& call, NuvString& result) override;

private:
    NuvLuaInterpreter* m_interpreter;
};
