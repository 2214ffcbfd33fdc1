/*
 * Checks a hub that turns framework state messages into separate events and lets Lua scripts
 * subscribe to game events. The hub observes the framework from construction to destruction, and
 * when given an interpreter it also holds binders through which scripts add and remove handlers by
 * function name. Native handlers and the error callback report into global vectors, which are
 * cleared before each use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NuvEventLuaBinder.h"
#include "NuvFramework.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTypeRegistry.h"
#include "QirEventsManager.h"

namespace {

std::vector<std::string> g_fired;

struct Recorder {
    void Resign() { g_fired.push_back("resign"); }
    void Active() { g_fired.push_back("active"); }
    void Background() { g_fired.push_back("background"); }
    void Foreground() { g_fired.push_back("foreground"); }
};

// The message points at this function's own parameter, so the state is valid only during Notify.
// Types other than the application state carry null.
void Send(NuvFramework& framework, int type, int state) {
    NUV_FRAMEWORK_MESSAGE message{type, type == NUV_FRAMEWORK_MESSAGE_APPSTATE ? &state : nullptr};
    framework.Notify(message);
}

TEST(EventsManager, StatesBecomePlainEvents) {
    NuvFramework framework;
    // The hub is not handed the framework yet becomes its observer, so the framework is created
    // first and outlives it.
    QirEventsManager hub(nullptr);
    EXPECT_EQ(framework.GetObserverCount(), 1u);
    Recorder r;
    hub.ApplicationWillResignActive.AddMethod(&r, &Recorder::Resign);
    hub.ApplicationDidBecomeActive.AddMethod(&r, &Recorder::Active);
    hub.ApplicationDidEnterBackground.AddMethod(&r, &Recorder::Background);
    hub.ApplicationWillEnterForeground.AddMethod(&r, &Recorder::Foreground);

    struct Case {
        int type;
        int state;
        std::vector<std::string> fired;
    };
    // States 1 to 4 fire one event each, and the neighbours 0 and 5 fire none. The last row names
    // state 3, but its type makes Send pass null, so "resign" must not appear.
    const Case cases[] = {
        {NUV_FRAMEWORK_MESSAGE_APPSTATE, 1, {"foreground"}},
        {NUV_FRAMEWORK_MESSAGE_APPSTATE, 2, {"background"}},
        {NUV_FRAMEWORK_MESSAGE_APPSTATE, 3, {"resign"}},
        {NUV_FRAMEWORK_MESSAGE_APPSTATE, 4, {"active"}},
        {NUV_FRAMEWORK_MESSAGE_APPSTATE, 0, {}},
        {NUV_FRAMEWORK_MESSAGE_APPSTATE, 5, {}},
        {NUV_FRAMEWORK_MESSAGE_TERMINATE, 0, {}},
        {2, 3, {}},
    };
    for (const Case& c : cases) {
        g_fired.clear();
        Send(framework, c.type, c.state);
        EXPECT_EQ(g_fired, c.fired) << "type " << c.type << " state " << c.state;
    }
}

TEST(EventsManager, DestructionLeavesTheObserverList) {
    NuvFramework framework;
    {
        QirEventsManager hub(nullptr);
        EXPECT_EQ(framework.GetObserverCount(), 1u);
        EXPECT_EQ(hub.m_gameEndedBinder, nullptr);  // no script state, no binders
    }
    EXPECT_EQ(framework.GetObserverCount(), 0u);
    // An observer left behind would be called here after its destruction.
    Send(framework, NUV_FRAMEWORK_MESSAGE_APPSTATE, 3);
}

std::vector<std::string> g_errors;
void CaptureError(const char* message) {
    g_errors.push_back(message);
}

TEST(EventsManager, ScriptAddsAndRemovesGameEndedHandler) {
    // Types are registered before the interpreter and the hub exist, and teardown runs in the
    // reverse order.
    NuvLuaBindingInitialise(0);
    auto* registry = new NuvTypeRegistry(1);
    NuvLuaRegisterObjectConverter(registry);
    NuvLuaClassBinder::Begin<NuvObject>(registry, nullptr);
    NuvEventLuaBinder::RegisterClass(registry);
    QirEventsManager::RegisterClass(registry);
    auto* lua = new NuvLuaInterpreter(0);
    lua->SetErrorCallback(&CaptureError);
    g_errors.clear();
    {
        // The block ends the hub's life while the interpreter it was given still exists.
        QirEventsManager hub(lua);
        ASSERT_NE(hub.m_gameEndedBinder, nullptr);
        ASSERT_NE(hub.m_gameStartedBinder, nullptr);
        ASSERT_NE(hub.m_microGoalCompletedBinder, nullptr);
        const void* object = &hub;
        lua->SetGlobal("hub", "QirEventsManager", &object);
        // The handler packs both arguments into one number so that a swap would show: 3 and 7 give
        // 3 * 100 + 7 = 307, not 703.
        ASSERT_TRUE(
            lua->RunString("ended = {}\n"
                           "function OnEnded(a, b) ended[#ended + 1] = a * 100 + b end\n"
                           "hub.GameEnded:Add('OnEnded')\n"));
        hub.GameEnded.Fire(3, 7);
        hub.GameEnded.Fire(1, 2);
        ASSERT_TRUE(
            lua->RunString("assert(#ended == 2 and ended[1] == 307 and ended[2] == 102)\n"
                           "hub.GameEnded:Remove('OnEnded')\n"));
        // If removal had failed, this would append 909 and the length check below would see three
        // entries.
        hub.GameEnded.Fire(9, 9);
        EXPECT_TRUE(lua->RunString("assert(#ended == 2)"));
        EXPECT_EQ(hub.m_gameEndedBinder->GetHandlerCount(), 0);
    }
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty vector.
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    delete lua;
    delete registry;
    NuvLuaBindingShutdown();
}

}  // namespace
