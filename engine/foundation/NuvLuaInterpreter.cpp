#include "NuvLuaInterpreter.h"

#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "NuvLog.h"
#include "NuvLuaDebugger.h"
#include "NuvLuaConverter.h"
#include "NuvLuaNumbers.h"
#include "NuvLuaResource.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvMem.h"
#include "NuvMutex.h"
#include "NuvResourceSet.h"
#include "NuvStreamMemory.h"
#include "NuvString.h"

namespace {

constexpr int kPathSize = 64;
constexpr int kEntrySize = 31;  // 30 characters and the terminator
constexpr int kPathRoom = 8;    // path elements walked without asking for stack room
constexpr int kMessageSize = 1024;
const char kNoState[] = "Lua state is not available";

uint16_t s_includeCounter = 0;

void DefaultErrorCallback(const char* message) {
    NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_ERROR, "%s", message);
}

void Report(lua_State* L, const char* format, const char* text) {
    char message[kMessageSize];
    std::snprintf(message, sizeof(message), format, text ? text : "");
    if (NuvLuaInterpreter* interpreter = NuvLuaInterpreter::FromState(L)) interpreter->ReportError(message);
}

// Script globals ---------------------------------------------------------

int Yield(lua_State* L) {
    return lua_yield(L, 0);
}

int CreateThread(lua_State* L) {
    if (lua_type(L, 1) != LUA_TFUNCTION || lua_iscfunction(L, 1))
        return luaL_argerror(L, 1, "Lua function expected");
    lua_State* thread = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, thread, 1);
    return 1;
}

int GetGlobal(lua_State* L) {
    lua_pushvalue(L, -1);
    lua_gettable(L, LUA_GLOBALSINDEX);
    return 1;
}

int Alert(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    NuvLuaInterpreter* interpreter = NuvLuaInterpreter::FromState(L);
    if (interpreter) interpreter->ReportError(text ? text : lua_typename(L, lua_type(L, -1)));
    return 0;
}

int LogMessage(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_INFO, "LUA Msg: %s", text ? text : "");
    return 0;
}

// Runs a resource's chunk; returns true when it compiled and ran. The stack
// is left as it was.
bool RunResourceChunk(lua_State* L, NuvResourceBase* resource, const char* name) {
    NuvLuaResource* script = NuvCast<NuvLuaResource>(resource);
    if (!script) {
        Report(L, "Error executing script: no script resource named %s", name);
        return false;
    }
    script->AddReference();
    NuvStreamMemory* chunk = script->GetChunk();
    if (!chunk) {
        Report(L, "Error executing script: %s holds no compiled script", name);
        script->RemoveReference();
        return false;
    }
    lua_checkstack(L, 2);
    int height = lua_gettop(L);
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk->GetBuffer()), chunk->GetLength(), name) !=
        0) {
        Report(L, "Error compiling script: %s", lua_tostring(L, -1));
        lua_settop(L, height);
        script->RemoveReference();
        return false;
    }
    if (lua_pcall(L, 0, 0, 0) != 0) {
        Report(L, "Error executing script: %s", lua_tostring(L, -1));
        lua_settop(L, height);
        script->RemoveReference();
        return false;
    }
    script->RemoveReference();
    return true;
}

int IncludeResource(lua_State* L) {
    const char* name = lua_tostring(L, -1);
    if (!name) {
        Report(L, "Error executing script: %s", "resource name expected");
        return 0;
    }
    NuvResourceBase* resource = NuvResourceSet::FindGlobal(name);
    if (!resource) {
        Report(L, "Error executing script: no script resource named %s", name);
        return 0;
    }
    if (!RunResourceChunk(L, resource, name)) return 0;
    lua_pushvalue(L, -1);
    return 1;
}

// Creates, runs and releases a one-off resource for the file.
bool IncludeFileResource(lua_State* L, const char* path) {
    NuvLuaInterpreter* interpreter = NuvLuaInterpreter::FromState(L);
    char name[16];
    std::snprintf(name, sizeof(name), "_luainc%x", unsigned(s_includeCounter));
    ++s_includeCounter;
    NuvLuaResource* resource =
        new NuvLuaResource(interpreter ? interpreter->GetHeap() : -1, name, path, true);
    bool ok = RunResourceChunk(L, resource, name);
    // The last reference deleted an auto-delete resource that was loaded;
    // one that never loaded is still ours to delete.
    if (NuvResourceIsLive(resource) && resource->GetReferenceCount() == 0) resource->DeleteSelf();
    return ok;
}

int IncludeFile(lua_State* L) {
    const char* path = lua_tostring(L, -1);
    if (!path) return 0;
    lua_checkstack(L, 1);
    if (!IncludeFileResource(L, path)) return 0;
    lua_pushvalue(L, -1);
    return 1;
}

// Globals' __index: registered native functions by name (not cached).
int ResolveNative(lua_State* L) {
    if (lua_type(L, 2) != LUA_TSTRING) return luaL_typerror(L, 2, "string");
    char name[kPathSize];
    std::snprintf(name, sizeof(name), "%s", lua_tostring(L, 2));
    lua_pushvalue(L, 2);
    lua_rawget(L, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    NuvLuaTypeDatabase::Function* f = NuvLuaTypeDatabase::FindFunction(name);
    if (!f) {
        lua_pushnil(L);
        return 1;
    }
    NuvLuaTypeDatabase::PushGlobal(L, f);
    return 1;
}

void Hook(lua_State* L, lua_Debug* ar) {
    if (ar->event != LUA_HOOKLINE || !NuvLuaDebugger::GetGlobal()) return;
    lua_getinfo(L, "Sl", ar);
    NuvLuaDebuggerHook(L, ar);
}

// Every live interpreter, so that attaching or detaching the debugger can
// install or remove the line hook of each.
NuvMutex& LiveMutex() {
    // Never destroyed: interpreters owned by static objects may go after it.
    static NuvMutex* s_mutex = new NuvMutex();
    return *s_mutex;
}
NuvLuaInterpreter* s_firstLive = nullptr;

void InstallHook(lua_State* L, bool on) {
    if (on)
        lua_sethook(L, &Hook, LUA_MASKLINE | LUA_MASKRET, 0);
    else
        lua_sethook(L, nullptr, 0, 0);
}

int RunCall(lua_State* L);

int OpenState(lua_State* L) {
    int* callReference = static_cast<int*>(lua_touserdata(L, 1));
    lua_checkstack(L, 5);
    lua_register(L, "yield", &Yield);
    lua_register(L, "createthread", &CreateThread);
    lua_register(L, "getglobal", &GetGlobal);
    lua_register(L, "_ALERT", &Alert);
    lua_register(L, "IncludeFile", &IncludeFile);
    lua_register(L, "IncludeResource", &IncludeResource);
    lua_register(L, "Log", &LogMessage);
    const lua_CFunction openers[] = {&luaopen_base, &luaopen_math, &luaopen_string, &luaopen_table};
    for (lua_CFunction opener : openers) {
        lua_pushcfunction(L, opener);
        lua_call(L, 0, 0);
    }
    // The line hook is installed while a debugger is attached (SetLineHooks);
    // without one, executed lines cost nothing.
    lua_checkstack(L, 2);
    lua_newtable(L);
    lua_pushcfunction(L, &ResolveNative);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, LUA_GLOBALSINDEX);
    // CallFunctionV's body, kept so that no call creates a closure.
    lua_pushcfunction(L, &RunCall);
    *callReference = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

// One call of a script function by CallFunctionV. A call whose path is made
// of plain table fields and whose argument type list is remembered is pushed
// straight onto the stack: nothing on the way can run script code. Any other
// call goes through RunCall, which does all of it under one protected call:
// walks the path, pushes the object, the self value and the arguments, calls
// the function and reads its result. The stage tells which step an error
// came from.
struct Call {
    enum Failure { NONE, MISSING_FUNCTION, ENTRY_TOO_LONG, NO_CONVERTER, CONVERSION };
    enum Stage { PREPARING, CALLING, READING };
    const char* path;
    void* object;
    const char* argumentTypes;
    va_list* args;
    const char* resultType;  // null: no result
    NuvLuaCallRecord* record;
    void* resultBuffer;
    NuvLuaConverter** resultConverter;  // set once the buffer holds a value to release
    NuvLuaConverter* knownResult;       // the result type's converter when known, else null
    Stage stage;
    Failure failure;
    int failedEntry;
};

enum PathResult { PATH_PUSHED, PATH_BROKEN, PATH_NEEDS_METAMETHODS };

// Where PushPath left the value at the end of a path.
struct PathEnd {
    int top;        // stack index of the value at the end of the path
    int type;       // its Lua type
    int selfIndex;  // in a method call, the self value's index, else 0
};

// Pushes the values along the path ("a.b.c"; the first ':' counts as '.' and
// makes a method call) above the stack height base, and notes in a method call
// the self value: the last value on the path that is not a function. Broken
// when an element on the way is nil. Indexing raises for a value that cannot
// be indexed. In raw mode only plain table fields are read, and any step that
// could consult a metamethod is refused instead (the globals' resolver, a
// table's __index, any value that is not a table).
PathResult PushPath(lua_State* L, const char* given, int base, bool raw, PathEnd* found) {
    // At most kPathSize - 1 characters count; the first ':' reads as '.'. The
    // path is read once: the self value is known when the path ends.
    const char* const limit = given + (kPathSize - 1);
    bool method = false;
    int lastNonFunction = 0;
    const char* name = given;
    int type = LUA_TNONE;
    for (int n = 0;; ++n) {
        const char* stop = name;
        while (stop < limit && *stop && *stop != '.' && (method || *stop != ':')) ++stop;
        if (n >= kPathRoom) lua_checkstack(L, 2);
        if (n > 0 && type == LUA_TNIL) return PATH_BROKEN;
        if (raw && n > 0 && type != LUA_TTABLE) return PATH_NEEDS_METAMETHODS;
        lua_pushlstring(L, name, size_t(stop - name));
        const int container = n == 0 ? LUA_GLOBALSINDEX : -2;
        if (!raw)
            lua_gettable(L, container);
        else
            lua_rawget(L, container);
        type = lua_type(L, -1);
        if (raw && type == LUA_TNIL && (n == 0 || lua_getmetatable(L, -2))) return PATH_NEEDS_METAMETHODS;
        if (type != LUA_TFUNCTION) lastNonFunction = base + n + 1;
        if (stop == limit || !*stop) {
            found->selfIndex = method ? lastNonFunction : 0;
            found->top = base + n + 1;
            found->type = type;
            return PATH_PUSHED;
        }
        if (*stop == ':') method = true;
        name = stop + 1;
    }
}

// Pushes the arguments of a list that has no remembered parse, entry by
// entry, checking each entry; remembers the list when every entry converts.
bool PushArgumentsParsing(lua_State* L, Call* call) {
    NuvLuaConverter* converters[NuvLuaTypeDatabase::kTypeListEntries];
    const char* list = call->argumentTypes;
    int entry = 0;
    while (*list) {
        const char* end = std::strchr(list, ',');
        size_t length = end ? size_t(end - list) : std::strlen(list);
        if (length >= size_t(kEntrySize)) {
            call->failure = Call::ENTRY_TOO_LONG;
            call->failedEntry = entry + 1;
            return false;
        }
        char type[kEntrySize];
        std::memcpy(type, list, length);
        type[length] = '\0';
        list += length + (end ? 1 : 0);
        NuvLuaConverter* c = NuvLuaTypeDatabase::FindConverter(type);
        if (!c) {
            call->failure = Call::NO_CONVERTER;
            call->failedEntry = entry;
            return false;
        }
        if (!lua_checkstack(L, 4) || !c->PushArgument(L, call->args)) {
            call->failure = Call::CONVERSION;
            call->failedEntry = entry;
            return false;
        }
        if (entry < NuvLuaTypeDatabase::kTypeListEntries) converters[entry] = c;
        ++entry;
    }
    NuvLuaTypeDatabase::RememberTypeList(call->argumentTypes, converters, entry);
    return true;
}

// Pushes the arguments of a remembered list, taken from args; the entry
// whose conversion failed, or -1.
inline int PushListed(lua_State* L, va_list* args, const NuvLuaTypeDatabase::TypeList* list) {
    for (int entry = 0; entry < list->count; ++entry) {
        const NuvLuaConverter::NumberForm form = list->forms[entry];
        if (form == NuvLuaConverter::kInteger)
            NuvLuaPushIntegerArgument(L, args);
        else if (form == NuvLuaConverter::kFloat)
            NuvLuaPushFloatArgument(L, args);
        else if (form == NuvLuaConverter::kBoolean)
            NuvLuaPushBooleanArgument(L, args);
        else if (!list->converters[entry]->PushArgument(L, args))
            return entry;
    }
    return -1;
}

// PushListed for a Call: records a failed conversion and returns false.
bool PushListed(lua_State* L, Call& call, const NuvLuaTypeDatabase::TypeList* list) {
    const int failed = PushListed(L, call.args, list);
    if (failed < 0) return true;
    call.failure = Call::CONVERSION;
    call.failedEntry = failed;
    return false;
}

// The converter of a result type, remembered as a list of one entry.
NuvLuaConverter* ResultConverter(const char* type) {
    const NuvLuaTypeDatabase::TypeList* list = NuvLuaTypeDatabase::FindTypeList(type);
    if (list && list->count == 1) return list->converters[0];
    NuvLuaConverter* c = NuvLuaTypeDatabase::FindConverter(type);
    if (c && !std::strchr(type, ',') && std::strlen(type) < size_t(kEntrySize))
        NuvLuaTypeDatabase::RememberTypeList(type, &c, 1);
    return c;
}

// Reads the script value at index into the record's buffer with the result
// type's converter. A taken record's buffer is zero; a plain value needs
// nothing built in it beforehand and nothing released by Reset.
void ReadResult(lua_State* L, Call* call, int index = -1) {
    NuvLuaConverter* c = call->knownResult ? call->knownResult : ResultConverter(call->resultType);
    if (!c) return;
    // The common types without a virtual call; a value of another type
    // leaves the buffer as it was, as their Read does.
    if (c->GetNumberForm() != NuvLuaConverter::kNotNumber) {
        NuvLuaReadNumber(L, index, c->GetNumberForm(), call->resultBuffer);
        return;
    }
    int room = NuvLuaCallRecord::kBufferSize;
    if (!c->IsPlain() && c->Construct(call->resultBuffer, room)) *call->resultConverter = c;
    room = NuvLuaCallRecord::kBufferSize;
    c->Read(L, index, call->resultBuffer, room);
}

int RunCall(lua_State* L) {
    Call* call = static_cast<Call*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    call->failure = Call::MISSING_FUNCTION;
    PathEnd path;
    if (PushPath(L, call->path, 0, false, &path) != PATH_PUSHED || path.type != LUA_TFUNCTION) return 0;
    call->failure = Call::NONE;
    const int function = path.top;
    const int selfIndex = path.selfIndex;
    const NuvLuaTypeDatabase::TypeList* list = nullptr;
    const char* types = call->argumentTypes ? call->argumentTypes : "";
    if (*types) list = NuvLuaTypeDatabase::FindTypeList(types);
    lua_checkstack(L, 2 + (list ? list->count * 4 : 0));
    if (call->object) lua_pushlightuserdata(L, call->object);
    if (selfIndex) lua_pushvalue(L, selfIndex);

    if (*types) {
        if (list) {
            if (!PushListed(L, *call, list)) return 0;
        } else {
            call->argumentTypes = types;
            if (!PushArgumentsParsing(L, call)) return 0;
        }
    }

    call->stage = Call::CALLING;
    const int arguments = lua_gettop(L) - function;
    lua_call(L, arguments, call->resultType ? 1 : 0);
    if (!call->resultType) return 0;

    call->stage = Call::READING;
    ReadResult(L, call);
    return 0;
}

// ReadResult under a protected call: the value, then the Call.
int ReadResultProtected(lua_State* L) {
    ReadResult(L, static_cast<Call*>(lua_touserdata(L, 2)), 1);
    return 0;
}

// A number or boolean result type (c) given a value of its own Lua type
// (type) on the stack top: read into buffer as ReadResult reads it, without
// looking at the type again. False, with nothing done, for any other case.
inline bool ReadKnownNumber(lua_State* L, const NuvLuaConverter* c, int type, void* buffer) {
    switch (c->GetNumberForm()) {
        case NuvLuaConverter::kInteger:
            return type == LUA_TNUMBER && NuvLuaReadNumber(L, -1, NuvLuaConverter::kInteger, buffer);
        case NuvLuaConverter::kFloat: {
            if (type != LUA_TNUMBER) return false;
            const float value = float(lua_tonumber(L, -1));
            std::memcpy(buffer, &value, 4);
            return true;
        }
        case NuvLuaConverter::kBoolean: {
            if (type != LUA_TBOOLEAN) return false;
            const uint32_t value = lua_toboolean(L, -1) ? 1 : 0;
            std::memcpy(buffer, &value, 4);
            return true;
        }
        case NuvLuaConverter::kNotNumber:
            break;
    }
    return false;
}

// Reads the result on the stack top for a call whose result converter is
// known (or, when call.knownResult is null, found by the result type). A
// table with a metatable is read under a protected call, as reading it may
// run script code; a value that cannot be read leaves the record successful.
void ReadCallResult(lua_State* L, Call& call) {
    const int type = lua_type(L, -1);
    if (call.knownResult && ReadKnownNumber(L, call.knownResult, type, call.resultBuffer)) return;
    if (type == LUA_TTABLE && lua_getmetatable(L, -1)) {
        lua_pop(L, 1);
        lua_pushcfunction(L, &ReadResultProtected);
        lua_pushvalue(L, -2);
        lua_pushlightuserdata(L, &call);
        lua_pcall(L, 2, 0, 0);
    } else
        ReadResult(L, &call);
}

// What a call made before with the same texts found: its path, one plain
// global name, as a script string kept in the registry (so that it is not
// hashed again), and the converters of its argument and result types (null:
// none).
struct KnownCall {
    int nameReference;
    const NuvLuaTypeDatabase::TypeList* arguments;
    NuvLuaConverter* result;
};

// The call without RunCall's protected frame, when nothing before the call
// itself can run script code: a path of plain table fields and a remembered
// argument type list. False, with nothing done that matters (the caller
// restores the stack), when the call needs RunCall. Otherwise fills the
// call's failure and stage as RunCall does, and *status with the result of
// the protected call of the function (0 when it was not called).
bool CallDirect(lua_State* L, int height, Call& call, int* status) {
    const char* types = call.argumentTypes;
    const NuvLuaTypeDatabase::TypeList* list = nullptr;
    if (types && *types && !(list = NuvLuaTypeDatabase::FindTypeList(types))) return false;
    lua_checkstack(L, kPathRoom + 4 + (list ? list->count : 0));
    PathEnd path;
    const PathResult found = PushPath(L, call.path, height, true, &path);
    if (found == PATH_NEEDS_METAMETHODS) return false;
    if (found == PATH_BROKEN || path.type != LUA_TFUNCTION) {
        call.failure = Call::MISSING_FUNCTION;
        return true;
    }
    int arguments = list ? list->count : 0;
    if (call.object) {
        lua_pushlightuserdata(L, call.object);
        ++arguments;
    }
    if (path.selfIndex) {
        lua_pushvalue(L, path.selfIndex);
        ++arguments;
    }
    if (list && !PushListed(L, call, list)) return true;
    call.stage = Call::CALLING;
    *status = lua_pcall(L, arguments, call.resultType ? 1 : 0, 0);
    if (*status != 0 || !call.resultType) return true;
    call.stage = Call::READING;
    ReadCallResult(L, call);
    return true;
}

// How a known call (see KnownCall) went.
enum KnownOutcome { KNOWN_DONE, KNOWN_NOT_FUNCTION, KNOWN_CONVERSION, KNOWN_ERROR };

// A known call, made straight away: its function looked up by the kept name
// (a global that is not a function: KNOWN_NOT_FUNCTION, nothing done that
// matters, and the general steps find out why), the object and the listed
// arguments pushed, the function called and its result read into the
// record's buffer. KNOWN_CONVERSION with *failedEntry set when an argument
// did not convert; KNOWN_ERROR with the error value on the stack top when
// the function raised one.
KnownOutcome CallKnown(lua_State* L, const KnownCall& known, void* object, va_list* args, void* resultBuffer,
                       NuvLuaConverter** resultConverter, int* failedEntry) {
    const NuvLuaTypeDatabase::TypeList* list = known.arguments;
    lua_checkstack(L, 4 + (list ? list->count : 0));
    lua_rawgeti(L, LUA_REGISTRYINDEX, known.nameReference);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_type(L, -1) != LUA_TFUNCTION) return KNOWN_NOT_FUNCTION;
    int arguments = 0;
    if (object) {
        lua_pushlightuserdata(L, object);
        ++arguments;
    }
    if (list) {
        *failedEntry = PushListed(L, args, list);
        if (*failedEntry >= 0) return KNOWN_CONVERSION;
        arguments += list->count;
    }
    if (lua_pcall(L, arguments, known.result ? 1 : 0, 0) != 0) return KNOWN_ERROR;
    if (known.result) {
        const int type = lua_type(L, -1);
        if (!ReadKnownNumber(L, known.result, type, resultBuffer)) {
            Call call{};
            call.knownResult = known.result;
            call.resultBuffer = resultBuffer;
            call.resultConverter = resultConverter;
            ReadCallResult(L, call);
        }
    }
    return KNOWN_DONE;
}

struct GlobalValue {
    const char* name;
    NuvLuaConverter* converter;
    const void* value;
};

int SetGlobalValue(lua_State* L) {
    GlobalValue* g = static_cast<GlobalValue*>(lua_touserdata(L, 1));
    g->converter->Push(L, g->value);
    lua_setfield(L, LUA_GLOBALSINDEX, g->name);
    return 0;
}

}  // namespace

// A call by its texts (compared as texts: callers pass the same name from
// buffers of their own, and may reuse a buffer for other texts).
struct NuvLuaInterpreter::CallSite {
    char path[kPathSize] = {};
    char result[kEntrySize] = {};
    KnownCall known{LUA_NOREF, nullptr, nullptr};

    // arguments: "" for none.
    bool Matches(const char* callPath, const char* arguments, const char* resultType) const {
        if (known.nameReference == LUA_NOREF || std::strcmp(path, callPath) != 0) return false;
        const bool sameResult =
            resultType ? known.result && std::strcmp(result, resultType) == 0 : !known.result;
        return sameResult &&
               (known.arguments ? std::strcmp(known.arguments->text, arguments) == 0 : !*arguments);
    }
};

NuvLuaInterpreter::CallSite* NuvLuaInterpreter::FindCallSite(const char* path, const char* argumentTypes,
                                                             const char* resultType) {
    if (m_callSiteGeneration != NuvLuaTypeDatabase::GetGeneration()) ForgetCallSites();
    const char* arguments = argumentTypes ? argumentTypes : "";
    for (int i = 0; i < kCallSites; ++i) {
        if (!m_callSites[i].Matches(path, arguments, resultType)) continue;
        m_lastCallSite = &m_callSites[i];
        return &m_callSites[i];
    }
    // Only a path that is one plain name, with types already remembered.
    const size_t length = std::strlen(path);
    if (length == 0 || length >= size_t(kPathSize - 1) || std::strpbrk(path, ".:")) return nullptr;
    const NuvLuaTypeDatabase::TypeList* list = nullptr;
    if (*arguments && !(list = NuvLuaTypeDatabase::FindTypeList(arguments))) return nullptr;
    NuvLuaConverter* result = nullptr;
    if (resultType) {
        const NuvLuaTypeDatabase::TypeList* one = NuvLuaTypeDatabase::FindTypeList(resultType);
        if (!one || one->count != 1 || std::strlen(resultType) >= size_t(kEntrySize)) return nullptr;
        result = one->converters[0];
    }
    m_lastCallSite = &m_callSites[m_nextCallSite];
    CallSite& site = m_callSites[m_nextCallSite];
    m_nextCallSite = (m_nextCallSite + 1) % kCallSites;
    lua_State* L = m_state;
    luaL_unref(L, LUA_REGISTRYINDEX, site.known.nameReference);
    lua_checkstack(L, 1);
    lua_pushlstring(L, path, length);
    site.known = KnownCall{luaL_ref(L, LUA_REGISTRYINDEX), list, result};
    std::memcpy(site.path, path, length + 1);
    if (resultType) std::strcpy(site.result, resultType);
    return &site;
}

void NuvLuaInterpreter::ForgetCallSites() {
    for (int i = 0; i < kCallSites; ++i) {
        CallSite& site = m_callSites[i];
        if (m_state) luaL_unref(m_state, LUA_REGISTRYINDEX, site.known.nameReference);
        site = CallSite();
    }
    m_callSiteGeneration = NuvLuaTypeDatabase::GetGeneration();
}

// NuvLuaCallRecord ---------------------------------------------------------

NuvLuaCallRecord::~NuvLuaCallRecord() {
    Reset();
}

void NuvLuaCallRecord::ReleaseResult() {
    m_resultConverter->Destruct(m_buffer);
    m_resultConverter = nullptr;
}

// NuvLuaInterpreter --------------------------------------------------------

NuvLuaInterpreter::NuvLuaInterpreter(int heap)
    : m_heap(heap == -1 ? NuvMemGetHeapOfPointerOrCurrent(this) : heap),
      m_errorCallback(&DefaultErrorCallback),
      m_callSites(new CallSite[kCallSites]),
      m_lastCallSite(m_callSites),
      m_callSiteGeneration(NuvLuaTypeDatabase::GetGeneration()) {
    for (NuvLuaCallRecord& r : m_records) r.Reset();
    m_state = lua_newstate(&NuvLuaInterpreter::Allocate, this);
    if (!m_state) {
        ReportError(kNoState);
        return;
    }
    lua_atpanic(m_state, &Alert);
    if (lua_cpcall(m_state, &OpenState, &m_callReference) != 0) {
        ReportError(lua_tostring(m_state, -1));
        lua_close(m_state);
        m_state = nullptr;
        return;
    }
    NuvMutexLock lock(LiveMutex());
    m_nextLive = s_firstLive;
    if (m_nextLive) m_nextLive->m_previousLive = this;
    s_firstLive = this;
    InstallHook(m_state, NuvLuaDebugger::GetGlobal() != nullptr);
}

NuvLuaInterpreter::~NuvLuaInterpreter() {
    for (NuvLuaCallRecord& r : m_records) r.Reset();
    delete[] m_callSites;  // the registry goes with the state
    if (!m_state) return;
    {
        NuvMutexLock lock(LiveMutex());
        if (m_previousLive)
            m_previousLive->m_nextLive = m_nextLive;
        else
            s_firstLive = m_nextLive;
        if (m_nextLive) m_nextLive->m_previousLive = m_previousLive;
    }
    lua_close(m_state);
}

void NuvLuaInterpreter::SetLineHooks(bool on) {
    NuvMutexLock lock(LiveMutex());
    for (NuvLuaInterpreter* i = s_firstLive; i; i = i->m_nextLive) InstallHook(i->m_state, on);
}

void* NuvLuaInterpreter::Allocate(void* userData, void* block, size_t, size_t newSize) {
    if (newSize == 0) {
        NuvMemFree(block);
        return nullptr;
    }
    NuvLuaInterpreter* self = static_cast<NuvLuaInterpreter*>(userData);
    int heap = self ? self->m_heap : -1;
    size_t request = newSize > 4096 ? newSize + 128 : newSize;
    void* p = NuvMemRealloc(block, request, heap);
    if (p && newSize > 4096) {
        // Guard zone after the block; nothing reads it.
        unsigned char* guard = static_cast<unsigned char*>(p) + (newSize & ~size_t(3)) + 4;
        for (int i = 0; i < 124; ++i) guard[i] = (i & 1) ? 0xB1 : 0xB2;
    }
    return p;
}

NuvLuaInterpreter* NuvLuaInterpreter::FromState(lua_State* L) {
    void* userData = nullptr;
    if (L) lua_getallocf(L, &userData);
    return static_cast<NuvLuaInterpreter*>(userData);
}

NuvLuaErrorCallback NuvLuaInterpreter::SetErrorCallback(NuvLuaErrorCallback callback) {
    NuvLuaErrorCallback previous = m_errorCallback;
    m_errorCallback = callback ? callback : &DefaultErrorCallback;
    return previous;
}

void NuvLuaInterpreter::ReportError(const char* message) const {
    if (m_errorCallback) m_errorCallback(message ? message : "");
}

bool NuvLuaInterpreter::RunString(const char* text) {
    if (!m_state) {
        ReportError(kNoState);
        return false;
    }
    lua_State* L = m_state;
    lua_checkstack(L, 1);
    int height = lua_gettop(L);
    if (luaL_loadbuffer(L, text ? text : "", text ? std::strlen(text) : 0, "internal_buffer") != 0) {
        Report(L, "Error compiling script: %s", lua_tostring(L, -1));
        lua_settop(L, height);
        return false;
    }
    if (lua_pcall(L, 0, 0, 0) != 0) {
        Report(L, "Error executing script: %s", lua_tostring(L, -1));
        lua_settop(L, height);
        return false;
    }
    return true;
}

bool NuvLuaInterpreter::RunResource(const char* name) {
    if (!m_state) {
        ReportError(kNoState);
        return false;
    }
    lua_State* L = m_state;
    int height = lua_gettop(L);
    NuvResourceBase* resource = name ? NuvResourceSet::FindGlobal(name) : nullptr;
    bool ok = false;
    if (!resource)
        Report(L, "Error executing script: no script resource named %s", name);
    else
        ok = RunResourceChunk(L, resource, name);
    lua_settop(L, height);
    return ok;
}

NuvLuaCallRecord* NuvLuaInterpreter::Fail(NuvLuaCallRecord* record, int height, const char* format, ...) {
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    record->m_failed = 1;
    NuvStrNCopy(record->m_error, int(sizeof(record->m_error)), message);
    ReportError(message);
    if (m_state) lua_settop(m_state, height);
    return record;
}

NuvLuaCallRecord* NuvLuaInterpreter::CallFunction(void* object, const char* path, const char* resultType,
                                                  const char* argumentTypes, ...) {
    va_list args;
    va_start(args, argumentTypes);
    NuvLuaCallRecord* record = CallFunctionV(object, path, resultType, argumentTypes, args);
    va_end(args);
    return record;
}

NuvLuaCallRecord* NuvLuaInterpreter::CallFunctionV(void* object, const char* path, const char* resultType,
                                                   const char* argumentTypes, va_list args) {
    NuvLuaCallRecord* record = nullptr;
    for (NuvLuaCallRecord& r : m_records) {
        if (!r.m_inUse) {
            record = &r;
            break;
        }
    }
    if (!record) return nullptr;
    record->m_inUse = 1;
    if (!path) path = "";
    if (!m_state) return Fail(record, 0, "%s", kNoState);
    lua_State* L = m_state;
    const int height = lua_gettop(L);
    const bool hasResult = resultType && !(resultType[0] == 'v' && std::strcmp(resultType, "void") == 0);

    const char* result = hasResult ? resultType : nullptr;
    // A caller that repeats a call mostly repeats the last one: that one is
    // compared before the search.
    const CallSite* site = m_lastCallSite;
    if (m_callSiteGeneration != NuvLuaTypeDatabase::GetGeneration() ||
        !site->Matches(path, argumentTypes ? argumentTypes : "", result))
        site = FindCallSite(path, argumentTypes, result);
    // The arguments are taken from a copy; a known call whose global is not
    // a function takes none, and leaves the copy to the general steps.
    va_list copy;
    va_copy(copy, args);
    if (site) {
        int failedEntry = 0;
        const KnownOutcome outcome = CallKnown(L, site->known, object, &copy, record->m_buffer,
                                               &record->m_resultConverter, &failedEntry);
        if (outcome != KNOWN_NOT_FUNCTION) va_end(copy);
        switch (outcome) {
            case KNOWN_DONE:
                lua_settop(L, height);
                return record;
            case KNOWN_CONVERSION:
                return Fail(record, height, "Failed conversion for argument %d", failedEntry);
            case KNOWN_ERROR: {
                const char* error = lua_tostring(L, -1);
                return Fail(record, height, "Error calling function %s : %s\n\n", path, error ? error : "");
            }
            case KNOWN_NOT_FUNCTION:
                lua_settop(L, height);
                break;
        }
    }

    Call call{path,    object,          argumentTypes,    &copy,
              result,  record,          record->m_buffer, &record->m_resultConverter,
              nullptr, Call::PREPARING, Call::NONE,       0};
    int status = 0;
    if (!CallDirect(L, height, call, &status)) {
        lua_settop(L, height);
        lua_checkstack(L, 2);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_callReference);
        lua_pushlightuserdata(L, &call);
        status = lua_pcall(L, 1, 0, 0);
    }
    va_end(copy);
    if (status == 0 && call.failure == Call::NONE) {
        lua_settop(L, height);
        return record;
    }
    if (status != 0 && call.stage == Call::CALLING) {
        const char* error = lua_tostring(L, -1);
        return Fail(record, height, "Error calling function %s : %s\n\n", path, error ? error : "");
    }
    // A result the converter could not read leaves the record successful.
    if ((status != 0 && call.stage == Call::PREPARING) || call.failure == Call::MISSING_FUNCTION)
        return Fail(record, height, "Function %s does not exist", path);
    if (call.failure == Call::ENTRY_TOO_LONG)
        return Fail(record, height, "Argument %d exceeds buffer size", call.failedEntry);
    if (call.failure == Call::NO_CONVERTER)
        return Fail(record, height, "No converter for type %d", call.failedEntry);
    if (call.failure == Call::CONVERSION)
        return Fail(record, height, "Failed conversion for argument %d", call.failedEntry);
    lua_settop(L, height);
    return record;
}

void NuvLuaInterpreter::SetGlobal(const char* name, const char* typeName, const void* value) {
    if (!m_state) {
        ReportError(kNoState);
        return;
    }
    NuvLuaConverter* c = NuvLuaTypeDatabase::FindConverter(typeName);
    if (!c || !name || !value) return;
    lua_State* L = m_state;
    int height = lua_gettop(L);
    GlobalValue g{name, c, value};
    if (lua_cpcall(L, &SetGlobalValue, &g) != 0) Report(L, "Error executing script: %s", lua_tostring(L, -1));
    lua_settop(L, height);
}

void NuvLuaCallFunction(NuvLuaInterpreter* interpreter, void* object, const char* path,
                        const char* argumentTypes, ...) {
    if (!interpreter) return;
    va_list args;
    va_start(args, argumentTypes);
    NuvLuaCallRecord* record = interpreter->CallFunctionV(object, path, nullptr, argumentTypes, args);
    va_end(args);
    if (record) record->Reset();
}
