// The script debugger behind --script-debugger, driven over its loopback
// channel as a developer drives it with a line client: a breakpoint or a
// break at the next line stops a running script, the stopped game still
// answers the channel, Continue resumes the script, and a client that leaves
// while a script is stopped lets it go on.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AnswerWait.h"
#include "LoopbackLineClient.h"
#include "NuvLuaInterpreter.h"
#include "QirScriptDebuggerChannel.h"

namespace {

using Clock = std::chrono::steady_clock;

using Client = zovtest::LoopbackLineClient;

// A call answered between the game's frames.
std::string Call(Client& client, QirScriptDebuggerChannel& channel, const std::string& line) {
    return client.Write(line) ? client.ReadLine(channel.GetServer()) : "<not written>";
}

std::string Reply(int id, const std::string& values) {
    return "{ \"id\": " + std::to_string(id) + ", \"channel\": 0, \"method\": \"ReturnValue\", \"args\": [ " +
           values + " ] }\n";
}

// Lines 2 to 4 each set a global.
const char* const kTapScript =
    "function Tap()\n"
    "  a = 1\n"
    "  b = 2\n"
    "  c = 3\n"
    "end\n";
const char* const kChunk = "fs:data\\scripts\\tap.lua";
const char* const kStopped =
    "{ \"channel\": 0, \"method\": \"Stopped\", \"args\": [ \"fs:data\\\\scripts\\\\tap.lua\", ";

class ScriptDebuggerChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        lua_State* L = lua.GetState();
        ASSERT_EQ(luaL_loadbuffer(L, kTapScript, std::strlen(kTapScript), kChunk), 0);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
        channel.reset(QirScriptDebuggerChannel::Listen(0, &lua));
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(NuvLuaDebugger::GetGlobal(), &channel->GetDebugger());
    }
    void TearDown() override {
        channel.reset();
        EXPECT_EQ(NuvLuaDebugger::GetGlobal(), nullptr);
    }
    // Runs Tap() as a button's handler would, on this thread (the game's):
    // true when it returned by itself. A script still stopped after the
    // tests' wait is let go (and the run counts as stuck).
    bool RunTap() {
        std::atomic<bool> done{false}, stuck{false};
        std::thread guard([&] {
            const auto deadline = Clock::now() + std::chrono::seconds(zovtest::kAnswerWaitSeconds);
            while (!done && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!done) {
                stuck = true;
                channel->GetDebugger().SetPaused(false);
            }
        });
        lua_State* L = lua.GetState();
        for (const char* name : {"a", "b", "c"}) {
            lua_pushnil(L);
            lua_setglobal(L, name);
        }
        lua.RunString("Tap()\n");
        done = true;
        guard.join();
        return !stuck;
    }
    std::string Global(const char* name) {
        lua_State* L = lua.GetState();
        lua_getglobal(L, name);
        const std::string value = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return value;
    }

    NuvLuaInterpreter lua;
    std::unique_ptr<QirScriptDebuggerChannel> channel;
};

}  // namespace

// Either way of stopping: the client hears where, reads the stopped script's
// globals while the game waits, and Continue lets the script finish.
TEST_F(ScriptDebuggerChannelTest, AStoppedScriptAnswersTheChannelAndContinuesOnRequest) {
    const int port = channel->GetServer().GetPort();
    struct Case {
        const char* what;
        std::string request;
        std::string stoppedAt;  // the rest of the stop line
        const char* aWhenStopped;
    };
    const Case cases[] = {
        {"breakpoint",
         R"({ "id": 1, "method": "SetBreakpoint", "args": [ "tap.lua", 3 ] })"
         "\n",
         "3 ] }\n", "1"},
        {"next line",
         R"({ "id": 1, "method": "BreakAtNextLine" })"
         "\n",
         std::string(), nullptr},  // line 1 of the caller's chunk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client client(port);
        ASSERT_TRUE(client.connected);
        EXPECT_EQ(Call(client, *channel, c.request), Reply(1, "true"));

        // The developer, on a thread of their own while this one is stopped.
        std::vector<std::string> heard;
        std::thread developer([&] {
            heard.push_back(client.ReadLine());
            client.Write(R"({ "id": 2, "method": "GetGlobal", "args": [ "a" ] })"
                         "\n");
            heard.push_back(client.ReadLine());
            client.Write(R"({ "id": 3, "method": "Continue" })"
                         "\n");
            heard.push_back(client.ReadLine());
        });
        EXPECT_TRUE(RunTap()) << "Continue resumed the script";
        developer.join();
        ASSERT_EQ(heard.size(), 3u);
        if (c.aWhenStopped) {
            EXPECT_EQ(heard[0], kStopped + c.stoppedAt);
            EXPECT_EQ(heard[1], Reply(2, c.aWhenStopped)) << "the stopped script's global";
        } else {
            EXPECT_EQ(heard[0],
                      "{ \"channel\": 0, \"method\": \"Stopped\", \"args\": [ \"internal_buffer\", 1 ] }\n");
            EXPECT_EQ(heard[1], Reply(2, "null")) << "nothing set yet";
        }
        EXPECT_EQ(heard[2], Reply(3, "true"));
        EXPECT_EQ(Global("c"), "3") << "the script ran to its end";
        EXPECT_FALSE(channel->GetDebugger().IsPaused());

        // A breakpoint stays until cleared; a break at the next line is spent.
        EXPECT_EQ(Call(client, *channel,
                       R"({ "id": 4, "method": "ClearBreakpoint", "args": [ "tap.lua", 3 ] })"
                       "\n"),
                  Reply(4, c.aWhenStopped ? "true" : "false, \"no breakpoint at tap.lua:3\""));
        EXPECT_TRUE(RunTap()) << "nothing stops it now";
        EXPECT_EQ(Global("c"), "3");
    }
}

// A client that goes while a script is stopped takes its breakpoints along
// and lets the script finish.
TEST_F(ScriptDebuggerChannelTest, AClientLeavingWhileStoppedLetsTheScriptGoOn) {
    auto client = std::make_unique<Client>(channel->GetServer().GetPort());
    ASSERT_TRUE(client->connected);
    EXPECT_EQ(Call(*client, *channel,
                   R"({ "id": 1, "method": "SetBreakpoint", "args": [ "tap.lua", 2 ] })"
                   "\n"),
              Reply(1, "true"));
    std::string stop;
    std::thread developer([&] {
        stop = client->ReadLine();
        client->Close();
    });
    EXPECT_TRUE(RunTap()) << "the script went on without its client";
    developer.join();
    EXPECT_EQ(stop, kStopped + std::string("2 ] }\n"));
    EXPECT_EQ(Global("c"), "3");
    EXPECT_EQ(channel->GetDebugger().GetBreakpointCount(), 0);
    EXPECT_EQ(channel->GetServer().GetConnectionCount(), 0);
    EXPECT_TRUE(RunTap()) << "no breakpoint is left to stop at";
}

// What each debugger call answers when it changes nothing or is malformed.
TEST_F(ScriptDebuggerChannelTest, CallsThatChangeNothingSayWhy) {
    Client client(channel->GetServer().GetPort());
    ASSERT_TRUE(client.connected);
    const std::pair<const char*, std::string> cases[] = {
        {R"({ "id": 1, "method": "Continue" })", Reply(1, R"(false, "the scripts are not stopped")")},
        {R"({ "id": 2, "method": "ClearBreakpoint", "args": [ "tap.lua", 9 ] })",
         Reply(2, R"(false, "no breakpoint at tap.lua:9")")},
        {R"({ "id": 3, "method": "SetBreakpoint", "args": [ "tap.lua" ] })",
         Reply(
             3,
             R"x(null, "SetBreakpoint wants the end of a chunk name and a line from 1 on, as [ \"main.lua\", 12 ]")x")},
        {R"({ "id": 4, "method": "SetBreakpoint", "args": [ "tap.lua", 0 ] })",
         Reply(
             4,
             R"x(null, "SetBreakpoint wants the end of a chunk name and a line from 1 on, as [ \"main.lua\", 12 ]")x")},
        {R"({ "id": 5, "method": "Step" })",
         Reply(
             5,
             R"x(null, "unknown method \"Step\" (known: GetGlobal, SetBreakpoint, ClearBreakpoint, BreakAtNextLine, Continue)")x")},
    };
    for (const auto& [request, reply] : cases)
        EXPECT_EQ(Call(client, *channel, std::string(request) + "\n"), reply);
    EXPECT_EQ(channel->GetDebugger().GetBreakpointCount(), 0);
}
