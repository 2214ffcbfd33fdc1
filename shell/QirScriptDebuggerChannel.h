#pragma once
// The developer's switch --script-debugger=PORT: the remote debugging channel
// on 127.0.0.1:PORT with the script debugger attached, answering from the
// menu scripts' state (see NuvLuaRemoteCallHandler for the methods), pumped
// once a frame by the application.
//
//     nc 127.0.0.1 4711
//     { "id": 1, "method": "SetBreakpoint", "args": [ "zov_menu.lua", 159 ] }
//     { "id": 1, "channel": 0, "method": "ReturnValue", "args": [ true ] }
//     ... CREDITS runs line 159 of the chunk "scripts\zov_menu.lua":
//     { "channel": 0, "method": "Stopped", "args": [ "scripts\\zov_menu.lua", 159 ] }
//     { "id": 2, "method": "GetGlobal", "args": [ "_VERSION" ] }
//     { "id": 2, "channel": 0, "method": "ReturnValue", "args": [ "Lua 5.1" ] }
//     { "id": 3, "method": "Continue" }
//     { "id": 3, "channel": 0, "method": "ReturnValue", "args": [ true ] }
//
// While a script is stopped the game's frames wait; the debugger's pause loop
// keeps serving the channel. When the last client goes, the breakpoints go
// with it and a stopped script carries on.

#include "NuvLuaDebugger.h"
#include "NuvLuaRemoteCallHandler.h"
#include "NuvRemoteChannelServer.h"
#include "QirApplication.h"

class QirCommandLine;

class QirScriptDebuggerChannel : public QirDebugObject, public NuvLuaDebuggerListener {
public:
    static constexpr const char* kOption = "script-debugger";
    // Sent to every client when a script stops: [ chunk name, line ].
    static constexpr const char* kStoppedMethod = "Stopped";

    // The channel the command line asks for, listening; null when it asks
    // for none, or (said on stderr) when its port is not one or cannot be
    // listened on. interpreter is borrowed and must outlive the channel.
    static QirScriptDebuggerChannel* Start(const QirCommandLine* commandLine, NuvLuaInterpreter* interpreter);
    // The channel on 127.0.0.1:port (0: a free one) with the debugger
    // attached; null, said on stderr, when the port cannot be listened on.
    static QirScriptDebuggerChannel* Listen(int port, NuvLuaInterpreter* interpreter);
    // Detaches the debugger and closes every connection.
    ~QirScriptDebuggerChannel() override;

    void Update(float seconds) override { m_server.Pump(seconds); }
    // Tells every client where the script stopped.
    void OnStop(const char* chunkName, int line) override;

    NuvRemoteChannelServer& GetServer() { return m_server; }
    NuvLuaDebugger& GetDebugger() { return m_debugger; }

private:
    // Updated with the hub after the server has read its clients: once none
    // is left, nothing may stay stopped or stop again.
    class LastClientWatch : public NuvRemoteChannelListener {
    public:
        explicit LastClientWatch(QirScriptDebuggerChannel& channel) : m_channel(channel) {}
        void Update(float seconds) override;

    private:
        QirScriptDebuggerChannel& m_channel;
    };

    explicit QirScriptDebuggerChannel(NuvLuaInterpreter* interpreter);

    NuvLuaDebugger m_debugger;
    NuvLuaRemoteCallHandler m_handler;
    NuvRemoteChannelServer m_server;
    LastClientWatch m_watch{*this};
};
