// Script-to-native and native-to-script calls through the binding, against
// the same calls made through the raw Lua C API. Chunks are compiled before
// the timed loops: only the calls are timed.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "BenchRatios.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaTypeDatabase.h"

namespace {

// Freed memory stays in the process, as in a long-running game.
zovbench::SteadyHeap s_steadyHeap;

int AddInts(int a, int b) {
    return a + b;
}

// Lua numbers are cast to int before adding, so the sum is the same int arithmetic as AddInts; the
// returned 1 tells Lua that one result is on the stack.
int RawAddInts(lua_State* L) {
    lua_pushnumber(L, lua_Number(int(lua_tonumber(L, 1)) + int(lua_tonumber(L, 2))));
    return 1;
}

[[maybe_unused]] constexpr int kCallsPerLoop = 1000;
// Loop looks up the global add when it runs, so both setups must define that name. With s starting
// at 0 and 1000 additions of 1, it returns 1000.
const char kScript[] =
    "function Loop() local s = 0 for i = 1, 1000 do s = add(s, 1) end return s end\n"
    "function Handler(a, b) return a + b > 0 end";

// Runs the compiled Loop once: kCallsPerLoop script-to-native calls.
void RunLoop(lua_State* L) {
    // The call replaces the function with exactly one value, the result or an error message, so a
    // single pop keeps the stack level however often this runs.
    lua_getfield(L, LUA_GLOBALSINDEX, "Loop");
    lua_pcall(L, 0, 1, 0);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
}

struct Binding {
    Binding() {
        NuvLuaBindingInitialise(0);
        NuvLuaTypeDatabase::RegisterFunction("AddInts", "int", "int,int", NuvLuaMakeInvoker(&AddInts), "");
        lua = new NuvLuaInterpreter(0);
        // Gives the registered function the name that RawState uses, so both sides run the same
        // kScript.
        lua->RunString("add = AddInts");
        lua->RunString(kScript);
    }
    ~Binding() {
        // Teardown reverses the constructor: the interpreter goes before the binding it was
        // created under.
        delete lua;
        NuvLuaBindingShutdown();
    }
    NuvLuaInterpreter* lua;
};

struct RawState {
    RawState() {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_register(L, "add", &RawAddInts);
        luaL_dostring(L, kScript);
    }
    ~RawState() { lua_close(L); }
    lua_State* L;
};

void BM_ScriptCallsNative_Binding(benchmark::State& state) {
    Binding b;
    zovbench::Timer timer(state, "script->native binding");
    // One iteration is a whole Loop, so divide its time by 1000 for the cost of one call.
    for (auto _ : state) RunLoop(b.lua->GetState());
}

void BM_ScriptCallsNative_RawLua(benchmark::State& state) {
    RawState raw;
    zovbench::Timer timer(state, "script->native raw");
    for (auto _ : state) RunLoop(raw.L);
}

void BM_NativeCallsScript_Binding(benchmark::State& state) {
    Binding b;
    zovbench::Timer timer(state, "native->script binding");
    for (auto _ : state) {
        NuvLuaCallRecord* r = b.lua->CallFunction(nullptr, "Handler", "bool", "int,int", 1, 2);
        benchmark::DoNotOptimize(r->GetResultAs<uint32_t>());
        // The result is read before the record is reset, once per call.
        r->Reset();
    }
}

void BM_NativeCallsScript_RawLua(benchmark::State& state) {
    RawState raw;
    lua_State* L = raw.L;
    zovbench::Timer timer(state, "native->script raw");
    for (auto _ : state) {
        lua_getfield(L, LUA_GLOBALSINDEX, "Handler");
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 2);
        // Consumes Handler and its two arguments and leaves one boolean: 1 + 2 > 0 gives true.
        lua_pcall(L, 2, 1, 0);
        benchmark::DoNotOptimize(lua_toboolean(L, -1));
        lua_pop(L, 1);
    }
}

// Built during static initialisation, so the pairs are registered before main. The last two
// strings of each pair repeat the Timer labels above; rename them together.
struct RegisterPairs {
    RegisterPairs() {
        zovbench::Ratios::Get().Compare("Lua script->native call", "script->native binding",
                                        "script->native raw");
        zovbench::Ratios::Get().Compare("Lua native->script call", "native->script binding",
                                        "native->script raw");
    }
} s_pairs;

}  // namespace

BENCHMARK(BM_ScriptCallsNative_Binding);
BENCHMARK(BM_ScriptCallsNative_RawLua);
BENCHMARK(BM_NativeCallsScript_Binding);
BENCHMARK(BM_NativeCallsScript_RawLua);
