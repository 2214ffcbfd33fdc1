#include "NuvLuaInterpreter.h"

#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "NuvLog.h"
#include "NuvLuaDebugger.h"
#include "NuvLuaConverter.h"
#include "NuvLuaResource.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvMem.h"
#include "NuvResourceSet.h"
#include "NuvStreamMemory.h"
#include "NuvString.h"

namespace {

constexpr int kPathSize = 64;
constexpr int kEntrySize = 31;  // 30 characters and the terminator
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
    lua_pushlightuserdata(L, f);
    lua_pushcclosure(L, &NuvLuaTypeDatabase::CallGlobal, 1);
    return 1;
}

void Hook(lua_State* L, lua_Debug* ar) {
    if (ar->event != LUA_HOOKLINE) return;
    lua_getinfo(L, "Sl", ar);
    NuvLuaDebuggerHook(L, ar);  // does nothing unless a debugger is attached
}

int OpenState(lua_State* L) {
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
    lua_sethook(L, &Hook, LUA_MASKLINE | LUA_MASKRET, 0);
    lua_checkstack(L, 2);
    lua_newtable(L);
    lua_pushcfunction(L, &ResolveNative);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, LUA_GLOBALSINDEX);
    return 0;
}

// CallFunction's preparation, run protected: walks the path and pushes the
// function, the object, the self value and the arguments.
struct Prepare {
    const char* path;
    void* object;
    const char* argumentTypes;
    va_list* args;
    int failure;  // 0 none, 1 missing function, 2 entry too long, 3 no converter, 4 conversion
    int failedEntry;
};

int PrepareCall(lua_State* L) {
    Prepare* p = static_cast<Prepare*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    char path[kPathSize];
    std::snprintf(path, sizeof(path), "%s", p->path);
    bool method = false;
    if (char* colon = std::strchr(path, ':')) {
        *colon = '.';
        method = true;
    }
    p->failure = 1;
    int selfIndex = 0;
    char* name = path;
    bool first = true;
    while (name) {
        char* dot = std::strchr(name, '.');
        if (dot) *dot = '\0';
        if (first)
            lua_getfield(L, LUA_GLOBALSINDEX, name);
        else {
            if (lua_isnil(L, -1)) return 0;
            lua_getfield(L, -1, name);
        }
        first = false;
        if (method && !lua_isfunction(L, -1)) selfIndex = lua_gettop(L);
        name = dot ? dot + 1 : nullptr;
    }
    if (!lua_isfunction(L, -1)) return 0;
    p->failure = 0;
    int function = lua_gettop(L);
    lua_checkstack(L, 40);
    lua_pushvalue(L, function);
    int base = lua_gettop(L);
    if (p->object) lua_pushlightuserdata(L, p->object);
    if (method && selfIndex) lua_pushvalue(L, selfIndex);

    const char* list = p->argumentTypes ? p->argumentTypes : "";
    int entry = 0;
    while (*list) {
        const char* end = std::strchr(list, ',');
        size_t length = end ? size_t(end - list) : std::strlen(list);
        if (length >= size_t(kEntrySize)) {
            p->failure = 2;
            p->failedEntry = entry + 1;
            return 0;
        }
        char type[kEntrySize];
        std::memcpy(type, list, length);
        type[length] = '\0';
        list += length + (end ? 1 : 0);
        NuvLuaConverter* c = NuvLuaTypeDatabase::FindConverter(type);
        if (!c) {
            p->failure = 3;
            p->failedEntry = entry;
            return 0;
        }
        if (!lua_checkstack(L, 4) || !c->PushArgument(L, p->args)) {
            p->failure = 4;
            p->failedEntry = entry;
            return 0;
        }
        ++entry;
    }
    int count = lua_gettop(L) - base + 1;
    // Drop everything below the call.
    for (int i = 1; i < base; ++i) lua_remove(L, 1);
    return count;
}

struct ReadResult {
    NuvLuaConverter* converter;
    void* buffer;
    int room;
};

int ReadResultValue(lua_State* L) {
    ReadResult* r = static_cast<ReadResult*>(lua_touserdata(L, 2));
    r->converter->Read(L, 1, r->buffer, r->room);
    return 0;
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

// NuvLuaCallRecord ---------------------------------------------------------

NuvLuaCallRecord::~NuvLuaCallRecord() {
    Reset();
}

void NuvLuaCallRecord::Reset() {
    if (m_resultConverter) m_resultConverter->Destruct(m_buffer);
    m_resultConverter = nullptr;
    m_inUse = 0;
    m_failed = 0;
    m_result = m_buffer;
    std::memset(m_buffer, 0, sizeof(m_buffer));
    m_error[0] = '\0';
}

// NuvLuaInterpreter --------------------------------------------------------

NuvLuaInterpreter::NuvLuaInterpreter(int heap)
    : m_heap(heap == -1 ? NuvMemGetHeapOfPointerOrCurrent(this) : heap),
      m_errorCallback(&DefaultErrorCallback) {
    for (NuvLuaCallRecord& r : m_records) r.Reset();
    m_state = lua_newstate(&NuvLuaInterpreter::Allocate, this);
    if (!m_state) {
        ReportError(kNoState);
        return;
    }
    lua_atpanic(m_state, &Alert);
    if (lua_cpcall(m_state, &OpenState, nullptr) != 0) {
        ReportError(lua_tostring(m_state, -1));
        lua_close(m_state);
        m_state = nullptr;
    }
}

NuvLuaInterpreter::~NuvLuaInterpreter() {
    for (NuvLuaCallRecord& r : m_records) r.Reset();
    if (m_state) lua_close(m_state);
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
    const bool hasResult = resultType && std::strcmp(resultType, "void") != 0;

    lua_checkstack(L, 2);
    va_list copy;
    va_copy(copy, args);
    Prepare prepare{path, object, argumentTypes, &copy, 0, 0};
    lua_pushcfunction(L, &PrepareCall);
    lua_pushlightuserdata(L, &prepare);
    int status = lua_pcall(L, 1, LUA_MULTRET, 0);
    va_end(copy);
    if (status != 0 || prepare.failure == 1) return Fail(record, height, "Function %s does not exist", path);
    if (prepare.failure == 2)
        return Fail(record, height, "Argument %d exceeds buffer size", prepare.failedEntry);
    if (prepare.failure == 3) return Fail(record, height, "No converter for type %d", prepare.failedEntry);
    if (prepare.failure == 4)
        return Fail(record, height, "Failed conversion for argument %d", prepare.failedEntry);

    int arguments = lua_gettop(L) - height - 1;
    if (lua_pcall(L, arguments, hasResult ? 1 : 0, 0) != 0) {
        const char* error = lua_tostring(L, -1);
        return Fail(record, height, "Error calling function %s : %s\n\n", path, error ? error : "");
    }
    if (hasResult) {
        if (NuvLuaConverter* c = NuvLuaTypeDatabase::FindConverter(resultType)) {
            int room = NuvLuaCallRecord::kBufferSize;
            int constructed = c->Construct(record->m_buffer, room);
            ReadResult read{c, record->m_buffer, NuvLuaCallRecord::kBufferSize};
            lua_pushcfunction(L, &ReadResultValue);
            lua_pushvalue(L, -2);
            lua_pushlightuserdata(L, &read);
            lua_pcall(L, 2, 0, 0);
            if (constructed) record->m_resultConverter = c;
        }
    }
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
