// Script-to-native and native-to-script calls through the binding, against
// the same calls made through the raw Lua C API.
#include <benchmark/benchmark.h>

#include <chrono>

#include <lua.hpp>

#include "BenchRatios.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaTypeDatabase.h"

namespace {

int AddInts(int a, int b) {
    return a + b;
}

int RawAddInts(lua_State* L) {
    lua_pushnumber(L, lua_Number(int(lua_tonumber(L, 1)) + int(lua_tonumber(L, 2))));
    return 1;
}

const char kLoop[] = "local s = 0 for i = 1, 1000 do s = add(s, 1) end return s";

struct Binding {
    Binding() {
        NuvLuaBindingInitialise(0);
        NuvLuaTypeDatabase::RegisterFunction("AddInts", "int", "int,int", NuvLuaMakeInvoker(&AddInts), "");
        lua = new NuvLuaInterpreter(0);
        lua->RunString("add = AddInts\nfunction Handler(a, b) return a + b > 0 end");
    }
    ~Binding() {
        delete lua;
        NuvLuaBindingShutdown();
    }
    NuvLuaInterpreter* lua;
};

void BM_ScriptCallsNative_Binding(benchmark::State& state) {
    Binding b;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(b.lua->RunString(kLoop));
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    zovbench::Ratios::Get().Record("script->native binding", ns / double(state.iterations()));
}

void BM_ScriptCallsNative_RawLua(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "add", &RawAddInts);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        luaL_loadbuffer(L, kLoop, sizeof(kLoop) - 1, "internal_buffer");
        benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
    }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    zovbench::Ratios::Get().Record("script->native raw", ns / double(state.iterations()));
    lua_close(L);
}

void BM_NativeCallsScript_Binding(benchmark::State& state) {
    Binding b;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        NuvLuaCallRecord* r = b.lua->CallFunction(nullptr, "Handler", "bool", "int,int", 1, 2);
        benchmark::DoNotOptimize(r->GetResultAs<uint32_t>());
        r->Reset();
    }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    zovbench::Ratios::Get().Record("native->script binding", ns / double(state.iterations()));
}

void BM_NativeCallsScript_RawLua(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "function Handler(a, b) return a + b > 0 end");
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        lua_getfield(L, LUA_GLOBALSINDEX, "Handler");
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 2);
        lua_pcall(L, 2, 1, 0);
        benchmark::DoNotOptimize(lua_toboolean(L, -1));
        lua_pop(L, 1);
    }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    zovbench::Ratios::Get().Record("native->script raw", ns / double(state.iterations()));
    lua_close(L);
}

struct RegisterPairs {
    RegisterPairs() {
        zovbench::Ratios::Get().Compare("script->native binding", "script->native raw");
        zovbench::Ratios::Get().Compare("native->script binding", "native->script raw");
    }
} s_pairs;

}  // namespace

BENCHMARK(BM_ScriptCallsNative_Binding);
BENCHMARK(BM_ScriptCallsNative_RawLua);
BENCHMARK(BM_NativeCallsScript_Binding);
BENCHMARK(BM_NativeCallsScript_RawLua);
