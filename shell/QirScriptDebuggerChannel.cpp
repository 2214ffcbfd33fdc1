#include "QirScriptDebuggerChannel.h"

#include <cstdlib>

#include "NuvLog.h"
#include "QirCommandLine.h"

QirScriptDebuggerChannel* QirScriptDebuggerChannel::Start(const QirCommandLine* commandLine,
                                                          NuvLuaInterpreter* interpreter) {
    const NuvNamedValue* option = commandLine ? commandLine->GetOption(kOption) : nullptr;
    if (!option) return nullptr;
    const char* text = option->GetText();
    char* end = nullptr;
    const long port = text ? std::strtol(text, &end, 10) : 0;
    if (!text || end == text || *end != '\0' || port < 1 || port > 65535) {
        NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_ERROR,
               "--%s needs a TCP port (1-65535), as --%s=4711; the script debugger stays off", kOption,
               kOption);
        return nullptr;
    }
    auto* channel = new QirScriptDebuggerChannel(interpreter);
    if (!channel->m_server.Start(int(port))) {
        NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_ERROR, "--%s: %s; the script debugger stays off", kOption,
               channel->m_server.GetError().c_str());
        delete channel;
        return nullptr;
    }
    NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_INFO, "Script debugger: listening on 127.0.0.1:%d",
           channel->m_server.GetPort());
    return channel;
}
