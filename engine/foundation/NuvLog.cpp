/*
 * Filters each message by channel and type, formats it into a fixed buffer and passes the text to
 * listeners, file, console and callback under one lock. Warnings and errors also reach stderr when
 * the log is off or filters them out. The state is shared by the whole process. Initialisation
 * closes both filters, so at first a message passes only with channel 0 and type 0; starting from
 * the environment opens both filters afterwards.
 */
#include "NuvLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "NuvVector.h"

namespace {

constexpr size_t kBufferSize = 2048;
constexpr size_t kFormatLimit = 2047;  // leaves at most 2,046 characters

const char* const kChannelNames[16] = {
    "LOGCHANNEL_DEBUG",    "LOGCHANNEL_GAME",       "LOGCHANNEL_SYSTEM",     "LOGCHANNEL_GFX",
    "LOGCHANNEL_SCRIPT",   "LOGCHANNEL_CONTROLLER", "LOGCHANNEL_FILE",       "LOGCHANNEL_TERRAIN",
    "LOGCHANNEL_PARTICLE", "LOGCHANNEL_SOUND",      "LOGCHANNEL_UI",         "LOGCHANNEL_TIME",
    "LOGCHANNEL_NETWORK",  "LOGCHANNEL_CAMERA",     "LOGCHANNEL_COMMENTARY", "LOGCHANNEL_UNIT_TEST",
};

const char* const kTypeNames[4] = {"LOGTYPE_DEBUG", "LOGTYPE_INFO", "LOGTYPE_WARN", "LOGTYPE_ERROR"};
const char* const kTypePrefixes[4] = {"DEBUG  : ", "INFO   : ", "WARNING: ", "ERROR  : "};
const char* const kAlwaysPrefix = "       : ";

// Index of the lowest set bit, so a mask of several bits is named after its lowest: 12 gives 2.
// Callers handle 0 first, because the -1 it yields would pass their upper-bound check and index
// before the name tables.
int LowestBit(uint32_t mask) {
    for (int i = 0; i < 32; ++i) {
        if (mask & (1u << i)) return i;
    }
    return -1;
}

struct LogState {
    // Atomic so that Passes can turn a message down without taking the lock.
    std::atomic<bool> initialised{false};
    std::atomic<uint32_t> outputFlags{0};
    std::atomic<uint32_t> channelFilter{0};
    std::atomic<uint32_t> typeFilter{0};
    FILE* file = nullptr;
    FILE* console = stdout;
    NuvLogTextCallback callback = nullptr;
    NuvVector<NuvLogListener*> listeners;
    // Serialises the output stage and changes of the listener list.
    std::recursive_mutex lock;
};

// Never destroyed, so logging from other static destructors stays safe; the
// listeners themselves are deleted at exit by the reaper below.
LogState& State() {
    static LogState* state = new LogState();
    return *state;
}

struct ListenerReaper {
    ListenerReaper() { State(); }
    ~ListenerReaper() {
        LogState& st = State();
        std::lock_guard<std::recursive_mutex> guard(st.lock);
        // Listeners still registered at exit belong to the log; a removed one is no longer deleted
        // here.
        for (NuvLogListener* l : st.listeners) {
            delete l;
        }
        st.listeners.clear();
        st.listeners.shrink_to_fit();
    }
} g_reaper;

const char* ConsolePrefix(int32_t type) {
    if (type == -1) return "";
    if (type == 0) return kAlwaysPrefix;
    const int bit = LowestBit(uint32_t(type));
    return bit < 4 ? kTypePrefixes[bit] : "";
}

// Formats into buffer, cut at the log's length limit; a format error gives an
// empty text.
void FormatText(char (&buffer)[kBufferSize], const char* format, va_list args) {
    if (std::vsnprintf(buffer, kFormatLimit, format, args) < 0) {
        buffer[0] = '\0';
    }
}

// The dynamic-type check of a sanitized build is left out here: its first
// look at a listener's type opens a pipe, and the log is what a process that
// has used up its open files (a server under a flood) writes with.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
void Deliver(int32_t channel, int32_t type, const char* text) {
    LogState& st = State();
    const char* channelName = NuvLogGetChannelName(channel);
    const char* typeName = NuvLogGetTypeName(type);
    NuvTime now;
    NuvTimeGetMicroseconds(now);

    // Held while listeners and the callback run. The mutex is recursive, so they may log or change
    // the listener list from the same thread; a nested message that passes the filters reaches the
    // listeners again.
    std::lock_guard<std::recursive_mutex> guard(st.lock);
    // Listeners are called over a copy, so they may change the list meanwhile.
    const NuvVector<NuvLogListener*> listeners(st.listeners);
    // Listeners receive the message whichever outputs are selected; Passes has already required
    // that at least one is.
    for (NuvLogListener* l : listeners) {
        l->Receive(channelName, typeName, text, now);
    }
    const uint32_t flags = st.outputFlags.load();
    if ((flags & LOGOUTPUT_FILE) && st.file) {
        std::fputs(text, st.file);
        std::fputs("\n", st.file);
        // Flushed per message so that the last lines are not lost in the buffer if the process
        // dies.
        std::fflush(st.file);
    }
    if (flags & LOGOUTPUT_CONSOLE) {
        std::fprintf(st.console, "%s%s\n", ConsolePrefix(type), text);
        if (st.console == stderr) std::fflush(st.console);
    }
    if ((flags & LOGOUTPUT_CALLBACK) && st.callback) {
        st.callback(text);
    }
}

bool Passes(int32_t channel, int32_t type) {
    const LogState& st = State();
    if (!st.initialised.load() || st.outputFlags.load() == 0) return false;
    // Channel and type are tested separately, and 0 skips just its own filter. One shared bit is
    // enough: channel mask 12 passes a filter of 4.
    if (channel != 0 && (uint32_t(channel) & st.channelFilter.load()) == 0) return false;
    if (type != 0 && (uint32_t(type) & st.typeFilter.load()) == 0) return false;
    return true;
}

// Warnings and errors reach stderr whatever the log's state, filters and
// outputs, unless the console output already prints this one there.
bool AlwaysToStderr(int32_t type, bool passes) {
    // Leaves out type 0 and negative masks such as -1, although the latter contains the warning
    // and error bits.
    if (type <= 0 || (uint32_t(type) & uint32_t(LOGTYPE_WARN | LOGTYPE_ERROR)) == 0) return false;
    const LogState& st = State();
    return !(passes && (st.outputFlags.load() & LOGOUTPUT_CONSOLE) && st.console == stderr);
}

}  // namespace

namespace {
bool InitLog(const NuvString& logFilePath, uint32_t outputFlags, FILE* console) {
    LogState& st = State();
    {
        std::lock_guard<std::recursive_mutex> guard(st.lock);
        st.typeFilter = 0;
        if (st.file) {
            std::fclose(st.file);
            st.file = nullptr;
        }
        if (!logFilePath.empty() && (outputFlags & LOGOUTPUT_FILE)) {
            st.file = std::fopen(logFilePath.c_str(), "wt");
            // A file that can't be opened drops out while the other outputs go on. If it was the
            // sole output, the flags become 0 and Passes rejects everything, yet initialisation
            // still returns true.
            if (!st.file) {
                outputFlags &= ~LOGOUTPUT_FILE;
            }
        }
        st.outputFlags = outputFlags;
        st.console = console;
        st.channelFilter = 0;
        st.initialised = true;
    }
    // Channel and type 0 get this line past the filters that were just closed.
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS,
           "======================= LOG INITIALISED =======================");
    return st.initialised.load();
}
}  // namespace

bool NuvLogInit(const NuvString& logFilePath, uint32_t outputFlags) {
    return InitLog(logFilePath, outputFlags, stdout);
}

void NuvLog(int32_t channel, int32_t type, const char* format, ...) {
    // Both decisions come before formatting, so a rejected message costs no vsnprintf. An error
    // can take both routes: with the console on stdout it is delivered there and printed to stderr
    // as well.
    const bool passes = Passes(channel, type);
    const bool toStderr = AlwaysToStderr(type, passes);
    if ((!passes && !toStderr) || !format) {
        return;
    }
    char buffer[kBufferSize];
    va_list args;
    va_start(args, format);
    FormatText(buffer, format, args);
    va_end(args);
    if (passes) Deliver(channel, type, buffer);
    if (toStderr) {
        LogState& st = State();
        std::lock_guard<std::recursive_mutex> guard(st.lock);
        std::fprintf(stderr, "%s%s\n", ConsolePrefix(type), buffer);
        std::fflush(stderr);
    }
}

void NuvLogPrintf(const char* format, ...) {
    const LogState& st = State();
    // Bits 1 and 2 are the debug channel and info type used below; testing them here avoids
    // formatting the text for nothing.
    if (!(st.channelFilter.load() & 1u) || !(st.typeFilter.load() & 2u) || !format) {
        return;
    }
    char buffer[kBufferSize];
    va_list args;
    va_start(args, format);
    FormatText(buffer, format, args);
    va_end(args);
    // Passed as an argument, not as the format, so percent signs in the finished text are not
    // interpreted again.
    NuvLog(LOGCHANNEL_DEBUG, LOGTYPE_INFO, "%s", buffer);
}

void NuvLogSetAllChannels(int32_t flag) {
    // Only the lowest bit of flag counts: 3 opens every channel, 2 closes them.
    State().channelFilter = (flag & 1) ? 0xFFFFFFFFu : 0u;
}

void NuvLogShutdown() {
    LogState& st = State();
    std::lock_guard<std::recursive_mutex> guard(st.lock);
    // Filters, output flags and listeners stay as they are; warnings and errors still reach stderr
    // afterwards.
    st.initialised = false;
    if (st.file) {
        std::fclose(st.file);
        st.file = nullptr;
    }
}

const char* NuvLogGetChannelName(int32_t mask) {
    if (mask == 0) return "LOGCHANNEL_ALWAYS";
    if (mask == -1) return "LOGCHANNEL_ALL";
    const int bit = LowestBit(uint32_t(mask));
    return bit < 16 ? kChannelNames[bit] : "";
}

const char* NuvLogGetTypeName(int32_t mask) {
    if (mask == 0) return "LOGTYPE_ALWAYS";
    if (mask == -1) return "LOGTYPE_ALL";
    const int bit = LowestBit(uint32_t(mask));
    return bit < 4 ? kTypeNames[bit] : "";
}

// The log deletes listeners left at exit, so one must come from new, be added once, and be removed
// before its creator deletes it.
void NuvLogAddListener(NuvLogListener* listener) {
    if (!listener) return;
    LogState& st = State();
    std::lock_guard<std::recursive_mutex> guard(st.lock);
    st.listeners.push_back(listener);
}

// Takes out the first match without deleting it, which hands ownership back to the caller; an
// unknown pointer changes nothing.
void NuvLogRemoveListener(NuvLogListener* listener) {
    LogState& st = State();
    std::lock_guard<std::recursive_mutex> guard(st.lock);
    for (size_t i = 0; i < st.listeners.size(); ++i) {
        if (st.listeners[i] == listener) {
            st.listeners.erase(st.listeners.begin() + long(i));
            return;
        }
    }
}

void NuvLogSetTextCallback(NuvLogTextCallback callback) {
    LogState& st = State();
    std::lock_guard<std::recursive_mutex> guard(st.lock);
    // Null switches the callback off; a set one is called only while LOGOUTPUT_CALLBACK is among
    // the output flags.
    st.callback = callback;
}

bool NuvLogInitFromEnvironment() {
    const char* value = std::getenv("ZOV_LOG");
    if (!value || !*value || std::strcmp(value, "0") == 0) {
        return false;
    }
    LogState& st = State();
    InitLog(NuvString(), LOGOUTPUT_CONSOLE, stderr);
    // Has to follow InitLog, which resets both filters to 0.
    st.typeFilter = 0xFFFFFFFFu;
    NuvLogSetAllChannels(1);
    return true;
}
