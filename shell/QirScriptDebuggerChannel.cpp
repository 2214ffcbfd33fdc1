/*
 * Joins a Lua debugger, a remote call handler and a local server into one channel. Start takes the
 * port from the command line and leaves the rest to Listen, which makes the debugger global once
 * the server has its port. Stops go out through OnStop, and the watch on the server's hub resets
 * the debugger when nobody is connected.
 */
#include "QirScriptDebuggerChannel.h"

#include <cstdlib>

#include "NuvDataTree.h"
#include "NuvLog.h"
#include "QirCommandLine.h"

QirScriptDebuggerChannel* QirScriptDebuggerChannel::Start(const QirCommandLine* commandLine,
                                                          NuvLuaInterpreter* interpreter) {
    const NuvNamedValue* option = commandLine ? commandLine->GetOption(kOption) : nullptr;
    if (!option) return nullptr;
    const char* text = option->GetText();
    char* end = nullptr;
    const long port = text ? std::strtol(text, &end, 10) : 0;
    // Refuses text without digits, "4711x", and 0, which Listen itself would accept.
    if (!text || end == text || *end != '\0' || port < 1 || port > 65535) {
        NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_ERROR,
               "--%s needs a TCP port (1-65535), as --%s=4711; the script debugger stays off", kOption,
               kOption);
        return nullptr;
    }
    return Listen(int(port), interpreter);
}

QirScriptDebuggerChannel* QirScriptDebuggerChannel::Listen(int port, NuvLuaInterpreter* interpreter) {
    auto* channel = new QirScriptDebuggerChannel(interpreter);
    if (!channel->m_server.Start(port)) {
        NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_ERROR, "--%s: %s; the script debugger stays off", kOption,
               channel->m_server.GetError().c_str());
        // The debugger is not global yet, so the destructor leaves another one in place.
        delete channel;
        return nullptr;
    }
    // Every interpreter runs its lines past the debugger from now on.
    NuvLuaDebugger::SetGlobal(&channel->m_debugger);
    NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_INFO, "Script debugger: listening on 127.0.0.1:%d",
           channel->m_server.GetPort());
    return channel;
}

// The handler and server keep addresses of members declared before them, so the declaration order
// matters.
QirScriptDebuggerChannel::QirScriptDebuggerChannel(NuvLuaInterpreter* interpreter)
    : m_handler(interpreter, &m_debugger), m_server(&m_handler) {
    m_debugger.SetListener(this);
    m_debugger.SetChannelHub(&m_server.GetHub());
    // After the server, which reads (and drops) the clients that have gone.
    m_server.GetHub().AddListener(&m_watch);
}

QirScriptDebuggerChannel::~QirScriptDebuggerChannel() {
    // Another channel may have installed its debugger since.
    if (NuvLuaDebugger::GetGlobal() == &m_debugger) NuvLuaDebugger::SetGlobal(nullptr);
    m_server.GetHub().RemoveListener(&m_watch);
}

void QirScriptDebuggerChannel::OnStop(const char* chunkName, int line) {
    NuvString arguments;
    // Quoted because chunk names can hold backslashes.
    NuvDataTree::AppendQuoted(arguments, NuvString(chunkName ? chunkName : ""));
    NuvString number;
    NuvString::Format(number, ", %d", line);
    arguments += number;
    NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_INFO, "Script debugger: stopped at %s:%d", chunkName ? chunkName : "",
           line);
    m_server.Broadcast(kStoppedMethod, arguments.c_str());
}

void QirScriptDebuggerChannel::LastClientWatch::Update(float) {
    if (m_channel.m_server.GetConnectionCount() > 0) return;
    NuvLuaDebugger& debugger = m_channel.m_debugger;
    const bool stopped = debugger.IsPaused();
    // With nothing to undo it returns, or the message would be logged at each update.
    if (!stopped && debugger.GetBreakpointCount() == 0 && !debugger.GetBreakAtNextLine()) return;
    // Breakpoints and stepping go before the pause ends, so the script cannot stop again with
    // nobody to continue it.
    debugger.ClearBreakpoints();
    debugger.SetBreakAtNextLine(false);
    debugger.SetPaused(false);
    NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_INFO, "Script debugger: no client is left; breakpoints cleared%s",
           stopped ? ", the stopped script goes on" : "");
}
