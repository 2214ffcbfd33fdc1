/*
 * Runs small Lua scripts under NuvLuaDebugger and checks where it stops, when it stays idle and
 * how a pause ends. A line hook passes each executed line to the global debugger, which compares
 * it with its breakpoints or the break-at-next-line flag and calls the listener on a stop. Script
 * execution waits inside the hook until the pause is released, either by the listener or by
 * something the channel hub updates. A test that releases neither way would therefore hang.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <lua.hpp>

#include <string>
#include <utility>
#include <vector>

#include "NuvLuaDebugger.h"
#include "NuvLuaInterpreter.h"
#include "NuvRemoteChannelConnection.h"
#include "NuvRemoteChannelHub.h"

namespace {

// The interpreter's line hook, as it hands lines to the debugger.
void LineHook(lua_State* L, lua_Debug* ar) {
    if (ar->event == LUA_HOOKLINE) {
        // Inside a hook Lua has filled in little more than the event and the line. Asking for "S"
        // adds the chunk's source, which breakpoints are matched against.
        lua_getinfo(L, "Sl", ar);
        NuvLuaDebuggerHook(L, ar);
    }
}

// Fourteen lines; line 12 and 13 each do something.
std::string Script() {
    std::string text;
    // Each line is a statement of its own, so the line hook fires once for each of the 14 lines,
    // in order.
    for (int line = 1; line <= 14; ++line) text += "x = " + std::to_string(line) + "\n";
    return text;
}

// Records stops; releases the pause at once unless told otherwise.
class StopListener : public NuvLuaDebuggerListener {
public:
    explicit StopListener(NuvLuaDebugger& d) : debugger(d) {}
    void OnStop(const char* chunkName, int line) override {
        stops.emplace_back(chunkName, line);
        // Releasing from within OnStop lets the hook return at once. With release set to false,
        // another party has to end the pause.
        if (release) debugger.SetPaused(false);
    }
    NuvLuaDebugger& debugger;
    bool release = true;
    std::vector<std::pair<std::string, int>> stops;
};

class NuvLuaDebuggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        lua_sethook(L, &LineHook, LUA_MASKLINE, 0);
        debugger.SetListener(&listener);
        // The hook finds its debugger through this global, so without it the fixture's breakpoints
        // would do nothing. TearDown clears it before the debugger member is destroyed.
        NuvLuaDebugger::SetGlobal(&debugger);
    }
    void TearDown() override {
        NuvLuaDebugger::SetGlobal(nullptr);
        lua_close(L);
    }
    // The chunk name goes to Lua as given and comes back unchanged in OnStop, leading "@"
    // included.
    void Run(const char* chunkName) {
        const std::string text = Script();
        ASSERT_EQ(luaL_loadbuffer(L, text.data(), text.size(), chunkName), 0);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    }
    lua_State* L = nullptr;
    NuvLuaDebugger debugger;
    StopListener listener{debugger};
};

TEST_F(NuvLuaDebuggerTest, BreakpointMatchesFileSuffixAndExactLine) {
    debugger.AddBreakpoint("main.lua", 12);
    debugger.AddBreakpoint("Main.lua", 13);  // case differs: never matches
    Run("@data/scripts/menu/main.lua");
    ASSERT_EQ(listener.stops.size(), 1u);
    EXPECT_EQ(listener.stops[0].first, "@data/scripts/menu/main.lua");
    EXPECT_EQ(listener.stops[0].second, 12);
    EXPECT_FALSE(debugger.IsPaused());
    EXPECT_EQ(debugger.GetCurrentState(), nullptr);

    struct Case {
        const char* chunk;
        int line;
        int index;
    };
    // The result is the breakpoint's position in the order of adding, or -1. The chunk name has to
    // end with the whole breakpoint name, so "ain.lua" fails although it is itself a suffix of
    // "main.lua", and so does a name with ".bak" after it.
    const Case cases[] = {
        {"@data/scripts/menu/main.lua", 12, 0},
        {"@data/scripts/menu/main.lua", 13, -1},
        {"main.lua", 12, 0},
        {"@data/scripts/Main.lua", 13, 1},
        {"@data/MAIN.lua", 12, -1},
        {"@data/scripts/menu/main.lua.bak", 12, -1},
        {"ain.lua", 12, -1},
        {"", 12, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(debugger.FindBreakpoint(c.chunk, c.line), c.index) << c.chunk << ":" << c.line;
    EXPECT_EQ(debugger.FindBreakpoint(nullptr, 12), -1);
}

TEST_F(NuvLuaDebuggerTest, IdleWithoutGlobalDebugger) {
    debugger.AddBreakpoint("main.lua", 12);
    debugger.SetBreakAtNextLine(true);
    NuvLuaDebugger::SetGlobal(nullptr);
    Run("@main.lua");
    EXPECT_TRUE(listener.stops.empty());
    // No debugger looked at the lines, so the request is still pending and not used up.
    EXPECT_TRUE(debugger.GetBreakAtNextLine());
}

TEST_F(NuvLuaDebuggerTest, BreakAtNextLineStopsOnce) {
    debugger.SetBreakAtNextLine(true);
    Run("@main.lua");
    ASSERT_EQ(listener.stops.size(), 1u);
    EXPECT_EQ(listener.stops[0].second, 1);
    EXPECT_FALSE(debugger.GetBreakAtNextLine());
}

TEST_F(NuvLuaDebuggerTest, InterpreterLineHookReachesTheDebugger) {
    NuvLuaInterpreter interpreter;
    // RunString loads its text under this name, so the breakpoint matches like one on a file.
    debugger.AddBreakpoint("internal_buffer", 2);
    EXPECT_TRUE(interpreter.RunString("a = 1\nb = 2\nc = 3\n"));
    ASSERT_EQ(listener.stops.size(), 1u);
    EXPECT_EQ(listener.stops[0].second, 2);
}

// Interpreters carry the line hook only while a debugger is attached; one
// made before attaching gets it, and so does a coroutine made afterwards.
TEST_F(NuvLuaDebuggerTest, AttachingAndDetachingSetsTheHookOfLiveInterpreters) {
    NuvLuaDebugger::SetGlobal(nullptr);
    NuvLuaInterpreter interpreter;
    EXPECT_EQ(lua_gethook(interpreter.GetState()), nullptr);

    NuvLuaDebugger::SetGlobal(&debugger);
    debugger.AddBreakpoint("internal_buffer", 2);
    EXPECT_TRUE(interpreter.RunString("a = 1\nb = 2\n"));
    EXPECT_TRUE(
        interpreter.RunString("local t = coroutine.create(function()\nb = 2\nend) coroutine.resume(t)"));
    ASSERT_EQ(listener.stops.size(), 2u);
    EXPECT_EQ(listener.stops[1].second, 2);

    NuvLuaDebugger::SetGlobal(nullptr);
    EXPECT_EQ(lua_gethook(interpreter.GetState()), nullptr);
    EXPECT_TRUE(interpreter.RunString("a = 1\nb = 2\n"));
    EXPECT_EQ(listener.stops.size(), 2u);
}

// Ends the pause from the hub's pump, after checking what the pump sees.
class ReleaseOnUpdate : public NuvRemoteChannelListener {
public:
    ReleaseOnUpdate(NuvLuaDebugger& d, lua_State* s) : debugger(d), state(s) {}
    // Called by the hub while the script is held in the hook, so the debugger must be paused and
    // expose the running state. Clearing the pause here is the only way out of the loop in this
    // test.
    void Update(float seconds) override {
        ++updates;
        EXPECT_FLOAT_EQ(seconds, 1.0f / 30.0f);
        EXPECT_EQ(debugger.GetCurrentState(), state);
        EXPECT_TRUE(debugger.IsPaused());
        debugger.SetPaused(false);
    }
    NuvLuaDebugger& debugger;
    lua_State* state;
    int updates = 0;
};

class FixedAnswer : public NuvRemoteCallHandler {
public:
    void Answer(const NuvRemoteCall&, NuvString& result) override { result = "\"x\", 12"; }
};

TEST_F(NuvLuaDebuggerTest, PauseLoopPumpsTheHubUntilReleased) {
    int fds[2];
    // A local socket pair gives the connection a real descriptor without using the network.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    NuvRemoteChannelConnection connection;
    connection.SetSocket(fds[0]);
    connection.SetState(NuvRemoteChannelConnection::kStateConnected);
    // The call is queued before the script starts, so it can only be answered by the hub being
    // pumped during the pause. Its id 4 must come back in the reply.
    FixedAnswer handler;
    connection.AddPendingCall(&handler, NuvRemoteCall{4, 1, "GetLocal", "\"x\""});

    NuvRemoteChannelHub hub;
    ReleaseOnUpdate release(debugger, L);
    hub.AddConnection(&connection);
    hub.AddListener(&release);
    debugger.SetChannelHub(&hub);
    // Keeps the listener from ending the pause itself, so that the loop has to reach the hub.
    listener.release = false;
    debugger.AddBreakpoint("main.lua", 12);

    Run("@main.lua");
    EXPECT_EQ(listener.stops.size(), 1u);
    EXPECT_EQ(release.updates, 1);
    EXPECT_EQ(debugger.GetCurrentState(), nullptr);
    // The call answered while paused waits in the queue as a reply.
    ASSERT_EQ(connection.GetQueuedCount(), 1);
    EXPECT_EQ(connection.GetQueued(0).id, 4);
    EXPECT_STREQ(connection.GetQueued(0).method, "ReturnValue");
    EXPECT_STREQ(connection.GetQueued(0).arguments, "\"x\", 12");
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
