// Engine log: printf-style messages filtered by channel and type, delivered to
// listeners, a log file, the console and an optional text callback.
#pragma once

#include <cstdint>

#include "NuvString.h"
#include "NuvTime.h"

// Channels (a message names one bit, or 0).
constexpr int32_t LOGCHANNEL_ALWAYS = 0;
constexpr int32_t LOGCHANNEL_DEBUG = 1;
constexpr int32_t LOGCHANNEL_GAME = 2;
constexpr int32_t LOGCHANNEL_SYSTEM = 4;
constexpr int32_t LOGCHANNEL_GFX = 8;
constexpr int32_t LOGCHANNEL_SCRIPT = 16;
constexpr int32_t LOGCHANNEL_CONTROLLER = 32;
constexpr int32_t LOGCHANNEL_FILE = 64;
constexpr int32_t LOGCHANNEL_TERRAIN = 128;
constexpr int32_t LOGCHANNEL_PARTICLE = 256;
constexpr int32_t LOGCHANNEL_SOUND = 512;
constexpr int32_t LOGCHANNEL_UI = 1024;
constexpr int32_t LOGCHANNEL_TIME = 2048;
constexpr int32_t LOGCHANNEL_NETWORK = 4096;
constexpr int32_t LOGCHANNEL_CAMERA = 8192;
constexpr int32_t LOGCHANNEL_COMMENTARY = 16384;
constexpr int32_t LOGCHANNEL_UNIT_TEST = 32768;
constexpr int32_t LOGCHANNEL_ALL = -1;

// Types.
constexpr int32_t LOGTYPE_ALWAYS = 0;
constexpr int32_t LOGTYPE_DEBUG = 1;
constexpr int32_t LOGTYPE_INFO = 2;
constexpr int32_t LOGTYPE_WARN = 4;
constexpr int32_t LOGTYPE_ERROR = 8;
constexpr int32_t LOGTYPE_ALL = -1;

// Output flags of NuvLogInit.
constexpr uint32_t LOGOUTPUT_FILE = 1;
constexpr uint32_t LOGOUTPUT_CONSOLE = 4;
constexpr uint32_t LOGOUTPUT_CALLBACK = 16;

// Longest text a message keeps; longer texts are cut.
constexpr int NUVLOG_MAX_TEXT = 2046;

// Receives every message that passes the filters. Listeners added to the log
// are owned by it and deleted at process exit.
class NuvLogListener {
public:
    virtual ~NuvLogListener() = default;
    virtual void Receive(const char* channelName, const char* typeName, const char* text,
                         const NuvTime& time) = 0;
};

typedef void (*NuvLogTextCallback)(const char* text);

// Configures the log: type and channel filters 0, the output flags, opens the
// file (mode "wt") when the path is not empty and the file bit is set (the bit
// is cleared when that fails), then logs the start line. Returns the
// initialised flag.
bool NuvLogInit(const NuvString& logFilePath, uint32_t outputFlags);
// Warnings and errors (a type with LOGTYPE_WARN or LOGTYPE_ERROR) are always
// printed to stderr as well, even while the log is closed or filters them out;
// listeners, the file and the callback see only what passes the filters.
void NuvLog(int32_t channel, int32_t type, const char* format, ...) NUV_PRINTF_FORMAT(3, 4);
// Debug/info message when the channel filter has bit 0 and the type filter bit 1.
void NuvLogPrintf(const char* format, ...) NUV_PRINTF_FORMAT(1, 2);
// Channel filter: all bits when bit 0 of flag is set, else 0.
void NuvLogSetAllChannels(int32_t flag);
void NuvLogShutdown();
const char* NuvLogGetChannelName(int32_t mask);
const char* NuvLogGetTypeName(int32_t mask);
// Lists the resources of the global resource set on the system channel.
void NuvLogListResources();

// Listener list (the log takes ownership on add; remove hands it back).
void NuvLogAddListener(NuvLogListener* listener);
void NuvLogRemoveListener(NuvLogListener* listener);
void NuvLogSetTextCallback(NuvLogTextCallback callback);

// Developer switch: when the environment variable ZOV_LOG is set and not "0",
// starts the log with every channel and type passing, printed to stderr.
// Returns whether the log was switched on.
bool NuvLogInitFromEnvironment();
