#pragma once
// One Lua state: runs script text and script resources, resolves unknown
// global names to registered native functions, and calls script functions by
// a dotted path with typed arguments.
//
// Numbers are Lua's doubles; values crossing to native code take the width of
// the native type (float arguments narrow to 32 bits, "int" truncates toward
// zero).

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct lua_State;
class NuvLuaConverter;

// One outstanding call of a script function; give it back with Reset.
class NuvLuaCallRecord {
public:
    static constexpr int kBufferSize = 64;
    static constexpr int kErrorSize = 128;

    NuvLuaCallRecord() { Reset(); }
    ~NuvLuaCallRecord();
    NuvLuaCallRecord(const NuvLuaCallRecord&) = delete;
    NuvLuaCallRecord& operator=(const NuvLuaCallRecord&) = delete;

    // Releases the result, clears the flags and the error text.
    void Reset() {
        if (m_resultConverter) ReleaseResult();
        m_inUse = 0;
        m_failed = 0;
        m_result = m_buffer;
        std::memset(m_buffer, 0, sizeof(m_buffer));
        m_error[0] = '\0';
    }

    bool IsInUse() const { return m_inUse != 0; }
    bool IsFailed() const { return m_failed != 0; }
    const char* GetError() const { return m_error; }
    // The converted result in the result type's slot form (zero when the
    // script gave no readable value).
    void* GetResult() const { return m_result; }
    template <class T>
    T GetResultAs() const {
        return *static_cast<const T*>(m_result);
    }

private:
    friend class NuvLuaInterpreter;
    // Destructs the value the buffer holds and forgets its converter.
    void ReleaseResult();

    uint8_t m_inUse = 0;
    uint8_t m_failed = 0;
    void* m_result = nullptr;
    alignas(16) unsigned char m_buffer[kBufferSize];
    char m_error[kErrorSize];
    NuvLuaConverter* m_resultConverter = nullptr;  // set while the buffer holds a value
};

typedef void (*NuvLuaErrorCallback)(const char* message);

class NuvLuaInterpreter {
public:
    static constexpr int kCallRecords = 10;

    // heap -1: the heap that holds the interpreter.
    explicit NuvLuaInterpreter(int heap = -1);
    ~NuvLuaInterpreter();
    NuvLuaInterpreter(const NuvLuaInterpreter&) = delete;
    NuvLuaInterpreter& operator=(const NuvLuaInterpreter&) = delete;

    // Returns the previous callback. Null restores the default (log).
    NuvLuaErrorCallback SetErrorCallback(NuvLuaErrorCallback callback);
    NuvLuaErrorCallback GetErrorCallback() const { return m_errorCallback; }

    // Compiles and runs the text (chunk name "internal_buffer").
    bool RunString(const char* text);
    // Runs the loaded script resource of that name.
    bool RunResource(const char* name);

    // Calls the script function at path ("a.b.c", or "t:f" to pass t as self)
    // with arguments described by argumentTypes (comma-separated converter
    // names). object, when given, goes first as a light userdata. resultType
    // null or "void": no result. Returns null when all records are in use.
    NuvLuaCallRecord* CallFunction(void* object, const char* path, const char* resultType,
                                   const char* argumentTypes, ...);
    NuvLuaCallRecord* CallFunctionV(void* object, const char* path, const char* resultType,
                                    const char* argumentTypes, va_list args);

    // Stores the value (converted by the type's converter) in a global.
    void SetGlobal(const char* name, const char* typeName, const void* value);

    lua_State* GetState() const { return m_state; }
    int GetHeap() const { return m_heap; }
    // Passes the text to the error callback.
    void ReportError(const char* message) const;

    // The interpreter that owns a state (also for its threads).
    static NuvLuaInterpreter* FromState(lua_State* L);
    // Installs (on) or removes the line hook of every live interpreter; the
    // debugger calls it when it is attached or detached. An interpreter made
    // while a debugger is attached starts with the hook, and so does every
    // coroutine created while its state has it; a coroutine created before
    // the debugger was attached runs without it. Call on the thread that runs
    // the scripts.
    static void SetLineHooks(bool on);
    // The state's allocator (public for inspection).
    static void* Allocate(void* userData, void* block, size_t oldSize, size_t newSize);

private:
    struct CallSite;
    NuvLuaCallRecord* Fail(NuvLuaCallRecord* record, int height, const char* format, ...);
    bool Open();
    // The remembered call with these texts, made now when it can be (the
    // path one plain global name, the type lists remembered); else null.
    CallSite* FindCallSite(const char* path, const char* argumentTypes, const char* resultType);
    void ForgetCallSites();

    lua_State* m_state = nullptr;
    int m_heap;
    NuvLuaCallRecord m_records[kCallRecords];
    NuvLuaErrorCallback m_errorCallback;
    int m_callReference = 0;  // registry slot of the body of CallFunctionV
    // Calls made before, remembered by their texts (see the .cpp): made
    // with the interpreter.
    static constexpr int kCallSites = 8;
    CallSite* m_callSites = nullptr;
    int m_nextCallSite = 0;
    CallSite* m_lastCallSite = nullptr;  // the one found or made last (in m_callSites)
    uint32_t m_callSiteGeneration = 0;
    NuvLuaInterpreter* m_previousLive = nullptr;  // the list SetLineHooks walks
    NuvLuaInterpreter* m_nextLive = nullptr;
};

// Calls a script function without a result; failures go to the error callback.
void NuvLuaCallFunction(NuvLuaInterpreter* interpreter, void* object, const char* path,
                        const char* argumentTypes, ...);
