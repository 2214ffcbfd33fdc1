#pragma once
// The developer's switch --script-debugger=PORT: the remote debugging channel
// on 127.0.0.1:PORT, answering from the menu scripts' state (GetGlobal, see
// NuvLuaRemoteCallHandler), pumped once a frame by the application.
//
//     nc 127.0.0.1 4711
//     { "id": 1, "method": "GetGlobal", "args": [ "_VERSION" ] }
//     { "id": 1, "channel": 0, "method": "ReturnValue", "args": [ "Lua 5.1" ] }

#include "NuvLuaRemoteCallHandler.h"
#include "NuvRemoteChannelServer.h"
#include "QirApplication.h"

class QirCommandLine;

class QirScriptDebuggerChannel : public QirDebugObject {
public:
    static constexpr const char* kOption = "script-debugger";

    // The channel the command line asks for, listening; null when it asks
    // for none, or (said on stderr) when its port is not one or cannot be
    // listened on. interpreter is borrowed and must outlive the channel.
    static QirScriptDebuggerChannel* Start(const QirCommandLine* commandLine, NuvLuaInterpreter* interpreter);

    void Update(float seconds) override { m_server.Pump(seconds); }
    NuvRemoteChannelServer& GetServer() { return m_server; }

private:
    explicit QirScriptDebuggerChannel(NuvLuaInterpreter* interpreter)
        : m_handler(interpreter), m_server(&m_handler) {}

    NuvLuaRemoteCallHandler m_handler;
    NuvRemoteChannelServer m_server;
};
