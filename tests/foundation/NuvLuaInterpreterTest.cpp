/*
 * Tests the binding between native code and Lua in both directions: scripts calling registered
 * functions, objects and value lists, and native code calling script functions through
 * CallFunction. The fixture fills the type database and the type registry, then makes an
 * interpreter whose errors are collected in a global list. A native call into Lua yields a record
 * holding a result or an error, which the caller has to Reset. Many tests also compare the Lua
 * stack height before and after, and several run the same call by two paths to show that the
 * shortcuts for plain or repeated calls behave like the general way.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <lua.hpp>

#include "../data/ResourceTestSupport.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNamedValueList.h"
#include "NuvObject.h"
#include "NuvSerialiser.h"
#include "NuvTypeRegistry.h"

namespace {

// The error callback is a plain function without a context argument, so the messages go into a
// global that SetUp empties for each test.
std::vector<std::string> g_errors;
void CaptureError(const char* message) {
    g_errors.push_back(message);
}

int g_lastInt = 0;
float g_lastFloat = 0;
const char* g_lastText = "unset";
// Starts as a non-null value, so a null found later proves that TakeStringPointer really ran and
// received null.
const NuvString* g_lastStringPtr = reinterpret_cast<const NuvString*>(1);

int AddInts(int a, int b) {
    return a + b;
}
void TakeInt(int v) {
    g_lastInt = v;
}
void TakeFloat(float v) {
    g_lastFloat = v;
}
// A value above the signed 32-bit range, to show what a script sees for a uint result.
unsigned int BigUint() {
    return 0x80000005u;
}
void TakeStringPointer(const NuvString* s) {
    g_lastStringPtr = s;
}
void TakeStringReference(const NuvString& s) {
    g_lastText = s.c_str();
    g_lastInt = int(s.size());
}
void Throws(int) {
    throw std::runtime_error("native failure");
}
// The text comes first on purpose: when converting the vector fails, a finished text argument
// already exists and has to be released.
void TakeTextAndVector(const NuvString& s, NuvVector3 v) {
    g_lastInt = int(s.size());
    g_lastFloat = v.x + v.y + v.z;
}
NuvString Greeting(const char* name) {
    return NuvString(name ? name : "nil") + NuvString("!");
}

bool Not(bool b) {
    return !b;
}
float Half(float f) {
    return f / 2;
}
// The short parameter and result are narrower than the script type "int", so an argument such as
// 70000 doesn't fit and both call paths have to narrow it alike.
short Narrow(short v) {
    return short(-v);
}
int64_t Wide(int64_t v) {
    return v + 1;
}

// Forwards to another invoker without a one-step call of its own, so that
// calls through it take the native dispatch's argument slots.
class SlotsOnly : public NuvLuaMethodPtr {
public:
    // The reference taken here is given back in the destructor, so the inner invoker lives as long
    // as its wrapper.
    explicit SlotsOnly(NuvLuaMethodPtr* inner) : m_inner(inner) { m_inner->AddRef(); }
    ~SlotsOnly() override { m_inner->Release(); }
    void Invoke(int room, void* result, void* object, int count, void** arguments) override {
        m_inner->Invoke(room, result, object, count, arguments);
    }

private:
    NuvLuaMethodPtr* m_inner;
};

class ScriptThing : public NuvObject {
    NUV_RUNTIME_TYPE(ScriptThing, NuvObject)
public:
    int count = 7;
    bool flag = false;
    float speed = 1.5f;
    NuvString label{"start"};
    NuvVector3 position{};
    // The result depends on count, so a right answer shows that the method ran on the intended
    // object.
    int Scale(int factor) { return count * factor; }
};

class LuaBindingTest : public ::testing::Test {
protected:
    // The order matters: the type database is set up first, the object converter is given the
    // registry, and the base class is bound before the class that names it as its parent. The
    // interpreter comes last, when the types and functions are known.
    void SetUp() override {
        g_errors.clear();
        NuvLuaBindingInitialise(0);
        NuvLuaRegisterNamedValueListConverter();
        registry = new NuvTypeRegistry(1);
        NuvLuaRegisterObjectConverter(registry);
        // With this alias a ScriptThing goes through the converter for NuvObject, so no converter
        // of its own is needed.
        NuvLuaTypeDatabase::RegisterAlias("ScriptThing", "NuvObject");
        NuvLuaClassBinder::Begin<NuvObject>(registry, nullptr);
        NuvLuaClassBinder::Begin<ScriptThing>(registry, "NuvObject")
            .AddVariable("count", &ScriptThing::count)
            .AddVariable("flag", &ScriptThing::flag)
            .AddVariable("speed", &ScriptThing::speed)
            .AddVariable("label", &ScriptThing::label)
            .AddVariable("position", &ScriptThing::position, NUV_TYPEID_VECTOR3, "vector3")
            .AddMethod("Scale", "int", "int", &s_scale, "count times factor");
        NuvLuaTypeDatabase::RegisterFunction("AddInts", "int", "int,int", NuvLuaMakeInvoker(&AddInts), "");
        NuvLuaTypeDatabase::RegisterFunction("TakeInt", "void", "int", NuvLuaMakeInvoker(&TakeInt), "");
        NuvLuaTypeDatabase::RegisterFunction("TakeFloat", "void", "float", NuvLuaMakeInvoker(&TakeFloat), "");
        NuvLuaTypeDatabase::RegisterFunction("BigUint", "uint", "", NuvLuaMakeInvoker(&BigUint), "");
        NuvLuaTypeDatabase::RegisterFunction("TakeStringPointer", "void", "const NuvString*",
                                             NuvLuaMakeInvoker(&TakeStringPointer), "");
        // TakeStringPointer was registered with the name NuvString before this alias exists. The
        // function keeps the name as written, so it has to be resolved after registration.
        NuvLuaTypeDatabase::RegisterAlias("NuvString", "string");
        NuvLuaTypeDatabase::RegisterFunction("TakeStringReference", "void", "const string &",
                                             NuvLuaMakeInvoker(&TakeStringReference), "");
        NuvLuaTypeDatabase::RegisterFunction("Throws", "void", "int", NuvLuaMakeInvoker(&Throws), "");
        NuvLuaTypeDatabase::RegisterFunction("TakeTextAndVector", "void", "const string &,NuvVector3",
                                             NuvLuaMakeInvoker(&TakeTextAndVector), "");
        NuvLuaTypeDatabase::RegisterFunction("Greeting", "string", "const char*",
                                             NuvLuaMakeInvoker(&Greeting), "");
        lua = new NuvLuaInterpreter(0);
        lua->SetErrorCallback(&CaptureError);
        ASSERT_NE(lua->GetState(), nullptr);
    }
    // Undoes SetUp backwards: the interpreter goes while the registry and the type database still
    // exist, since its userdata and closures were made from them.
    void TearDown() override {
        delete lua;
        delete registry;
        NuvLuaBindingShutdown();
    }
    // Taken before and after a call, this height reveals values that a call left on the Lua stack
    // or took too many of.
    int Top() const { return lua_gettop(lua->GetState()); }
    // The object as the script global "thing".
    void ExposeThing(ScriptThing& thing) {
        // SetGlobal takes the address of the value. For an object the value is itself a pointer,
        // hence the pointer to a pointer. The object must outlive the script's use of it.
        void* object = &thing;
        lua->SetGlobal("thing", "ScriptThing", &object);
    }
    bool LastErrorHas(const char* text) const {
        return !g_errors.empty() && g_errors.back().find(text) != std::string::npos;
    }

    // Static, so one invoker serves all tests and stays valid while class bindings point to it.
    static NuvLuaObjectInvoker<ScriptThing, int, int> s_scale;
    NuvTypeRegistry* registry = nullptr;
    NuvLuaInterpreter* lua = nullptr;
};

NuvLuaObjectInvoker<ScriptThing, int, int> LuaBindingTest::s_scale(&ScriptThing::Scale);

TEST_F(LuaBindingTest, OnlyTheSafeLibrariesAndOwnGlobalsAreOpen) {
    // rawget goes past the globals' resolver, so the listed functions must really be entries of
    // the table and not names found on demand.
    ASSERT_TRUE(lua->RunString(
        "assert(io == nil and os == nil and debug == nil and package == nil)\n"
        "assert(math.floor and string.format and table.insert and coroutine.resume)\n"
        "for _, n in "
        "ipairs({'yield','createthread','getglobal','_ALERT','IncludeFile','IncludeResource','Log'}) do\n"
        "  assert(type(rawget(_G, n)) == 'function', n) end\n"));
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(LuaBindingTest, LogAlertAndConverterLookupTexts) {
    restest::LogRecorder recorder;
    // The two functions go different ways: Log writes to the log with a prefix, while _ALERT hands
    // its text to the error callback as it is.
    ASSERT_TRUE(lua->RunString("Log('hello ' .. 3)\n_ALERT('alerted')"));
    EXPECT_TRUE(recorder.Contains("LUA Msg: hello 3"));
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "alerted");
    EXPECT_EQ(NuvLuaTypeDatabase::FindConverter("nosuchtype"), nullptr);
    EXPECT_TRUE(recorder.Contains("Failed to find Lua Converter for type nosuchtype"));

    // A value the converter cannot push fails the call, counted from 0.
    ASSERT_TRUE(lua->RunString("function Echo(s) return s end"));
    const int top = Top();
    g_errors.clear();
    const NuvString* none = nullptr;
    // The int at index 0 converts before the null string at index 1 fails. It must not stay on the
    // stack, which the height check below confirms.
    NuvLuaCallRecord* r = lua->CallFunction(nullptr, "Echo", "void", "int,string&", 1, none);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsFailed());
    EXPECT_STREQ(r->GetError(), "Failed conversion for argument 1");
    EXPECT_EQ(g_errors, std::vector<std::string>{"Failed conversion for argument 1"});
    EXPECT_EQ(Top(), top);
    r->Reset();
}

TEST_F(LuaBindingTest, RunStringReportsCompileAndRuntimeErrorsAndKeepsState) {
    int top = Top();
    EXPECT_FALSE(lua->RunString("x = 1 +"));
    EXPECT_TRUE(LastErrorHas("Error compiling script: [string \"internal_buffer\"]"));
    // The assignment runs before the error, and its effect has to survive: a failed script is not
    // rolled back.
    EXPECT_FALSE(lua->RunString("kept = 5; error('boom')"));
    EXPECT_TRUE(LastErrorHas("Error executing script: "));
    EXPECT_TRUE(LastErrorHas("boom"));
    EXPECT_EQ(Top(), top);
    EXPECT_TRUE(lua->RunString("assert(kept == 5)"));
}

TEST_F(LuaBindingTest, CallFunctionPathsResultsAndFailures) {
    ASSERT_TRUE(lua->RunString(
        "Menu = { sub = { f = function(a, b) return a * b end } }\n"
        "function Menu.Handle(obj, tbl, n) return tbl == Menu and type(obj) == 'userdata' and n == 4 end\n"
        "function Echo(s) return s end\n"));
    int top = Top();
    int marker = 0;

    // A ':' in the path passes the table as a self value. The native object comes before it, so
    // the script receives the marker, then Menu, then 4.
    NuvLuaCallRecord* r = lua->CallFunction(&marker, "Menu:Handle", "bool", "int", 4);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->IsFailed());
    EXPECT_EQ(r->GetResultAs<uint32_t>(), 1u);
    r->Reset();

    // The 2.5 travels as a double through the variable arguments, and a type of "float" reads it
    // as such. 6 times 2.5 gives 15.
    r = lua->CallFunction(nullptr, "Menu.sub.f", "int", "int,float", 6, 2.5);
    EXPECT_EQ(r->GetResultAs<int64_t>(), 15);
    r->Reset();

    NuvString text("hello");
    // For "string&" the argument is the address of a NuvString, not its characters.
    r = lua->CallFunction(nullptr, "Echo", "string", "string&", &text);
    // The result is read before Reset, which gives the record back for use by another call.
    EXPECT_STREQ(static_cast<NuvString*>(r->GetResult())->c_str(), "hello");
    r->Reset();

    // Failures: message verbatim, record failed, stack height restored.
    struct Case {
        const char* path;
        const char* args;
        const char* message;
    } cases[] = {
        {"Menu:Missing", "", "Function Menu:Missing does not exist"},
        {"Nowhere.f", "", "Function Nowhere.f does not exist"},
        {"Menu.sub.f.x", "", "Function Menu.sub.f.x does not exist"},
        {"Echo", "int,nosuchtype", "No converter for type 1"},
        {"Echo", "int,int,abcdefghijklmnopqrstuvwxyz12345", "Argument 3 exceeds buffer size"},
    };
    // Each case passes three ints, whether its type list uses them or not. The converter message
    // counts from 0, so "nosuchtype" is type 1, while the buffer message counts from 1 and calls
    // the 31-character third entry argument 3.
    for (const Case& c : cases) {
        g_errors.clear();
        r = lua->CallFunction(nullptr, c.path, "void", c.args, 1, 2, 3);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->IsFailed()) << c.path;
        EXPECT_STREQ(r->GetError(), c.message);
        ASSERT_EQ(g_errors.size(), 1u) << c.path;
        EXPECT_EQ(g_errors[0], c.message);
        EXPECT_EQ(Top(), top);
        r->Reset();
    }

    // The self value is the last value on the path that is not a function;
    // only the first ':' separates; at most 63 characters of a path count.
    const std::string key(58, 'x');
    // In "Outer:a:b.f" the first ':' splits off Outer and the second belongs to the key 'a:b',
    // whose table becomes self. The function in Long expects no self, since its path has no ':'.
    ASSERT_TRUE(lua->RunString(
        ("Outer = { Inner = { Self = function(t, n) return t == Outer.Inner and n == 3 end } }\n"
         "Outer['a:b'] = { f = function(t, n) return t == Outer['a:b'] and n == 3 end }\n"
         "Long = { ['" +
         key + "'] = function(n) return n == 3 end }\n")
            .c_str()));
    // "Long." and the 58-character key make exactly 63 characters. The four y characters lie
    // beyond the limit, so the cut path still names the function.
    const std::string longPath = "Long." + key + "yyyy";
    const char* paths[] = {"Outer.Inner:Self", "Outer:a:b.f", longPath.c_str()};
    for (const char* path : paths) {
        r = lua->CallFunction(nullptr, path, "bool", "int", 3);
        EXPECT_FALSE(r->IsFailed()) << path;
        EXPECT_EQ(r->GetResultAs<uint32_t>(), 1u) << path;
        r->Reset();
    }

    // A 30-character entry is accepted.
    ASSERT_EQ(NuvLuaTypeDatabase::RegisterAlias("abcdefghijklmnopqrstuvwxyz1234", "int"), 1);
    r = lua->CallFunction(nullptr, "Echo", "int", "abcdefghijklmnopqrstuvwxyz1234", 9);
    EXPECT_FALSE(r->IsFailed());
    EXPECT_EQ(r->GetResultAs<int64_t>(), 9);
    r->Reset();

    g_errors.clear();
    ASSERT_TRUE(lua->RunString("function Bad() error('bad thing') end"));
    // Null for both type texts means no result and no arguments.
    r = lua->CallFunction(nullptr, "Bad", nullptr, nullptr);
    EXPECT_TRUE(r->IsFailed());
    EXPECT_TRUE(LastErrorHas("Error calling function Bad : "));
    EXPECT_TRUE(LastErrorHas("bad thing\n\n"));
    r->Reset();
    EXPECT_EQ(Top(), top);
}

// Repeated calls are recognised by their texts, not by where the texts are
// kept: a buffer reused for another path or other types calls what it now
// says, and so does a call after the type database was made anew.
TEST_F(LuaBindingTest, RepeatedCallsFollowTheirTexts) {
    ASSERT_TRUE(lua->RunString("function Twice(n) return n * 2 end\nfunction Negate(n) return -n end"));
    struct Case {
        const char* path;
        const char* result;
        const char* arguments;
        double argument;
        double expected;
    } cases[] = {
        {"Twice", "int", "int", 5, 10},
        {"Negate", "int", "int", 5, -5},
        {"Twice", "int", "float", 2.5, 5},
        {"Twice", "float", "float", 1.25, 2.5},
    };
    // The same three buffers hold the texts of each call, so their addresses never change while
    // their contents do. A cache that compared addresses would call the wrong function.
    char path[16], result[16], arguments[16];
    auto call = [&](const Case& c) {
        std::strcpy(path, c.path);
        std::strcpy(result, c.result);
        std::strcpy(arguments, c.arguments);
        // The C++ type passed must match the type text, because a variable argument is read back
        // by it: an int for "int", a double for "float".
        NuvLuaCallRecord* r = std::strcmp(c.arguments, "int") == 0
                                  ? lua->CallFunction(nullptr, path, result, arguments, int(c.argument))
                                  : lua->CallFunction(nullptr, path, result, arguments, c.argument);
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->IsFailed()) << c.path;
        const double got = std::strcmp(c.result, "int") == 0 ? double(r->GetResultAs<int64_t>())
                                                             : double(r->GetResultAs<float>());
        EXPECT_EQ(got, c.expected) << c.path << " " << c.result << "(" << c.arguments << ")";
        r->Reset();
    };
    // Repeating the rounds makes each case come back after calls with other texts, so both new and
    // remembered calls are checked.
    for (int round = 0; round < 3; ++round)
        for (const Case& c : cases) call(c);

    // The interpreter and its script functions live on while the type database is replaced.
    // Anything remembered about the old converters must not be used by the calls that follow.
    NuvLuaBindingShutdown();
    NuvLuaBindingInitialise(0);
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) call(c);
    EXPECT_TRUE(g_errors.empty());
}

// Paths and results that involve metamethods: the globals' resolver of native
// functions, a table's __index, and a result table whose fields come from one
// (or whose __index fails, which leaves the record successful with zeros).
TEST_F(LuaBindingTest, CallFunctionThroughMetamethods) {
    ASSERT_TRUE(lua->RunString(
        "Proto = { Get = function(self, n) return { x = n } end }\n"
        "Obj = setmetatable({}, { __index = Proto })\n"
        "function MakeVector() return setmetatable({ x = 1 }, { __index = { y = 2, z = 3 } }) end\n"
        "function BadVector() return setmetatable({}, { __index = function() error('no') end }) end\n"));
    const int top = Top();
    for (int pass = 0; pass < 2; ++pass) {  // the second pass finds the type lists remembered
        // AddInts is no entry of the globals table, so CallFunction has to look it up in a way
        // that respects the table's metatable.
        NuvLuaCallRecord* r = lua->CallFunction(nullptr, "AddInts", "int", "int,int", 2, 3);
        EXPECT_FALSE(r->IsFailed());
        EXPECT_EQ(r->GetResultAs<int64_t>(), 5);
        r->Reset();
        // Obj has no Get of its own and finds it in Proto. The ':' still passes Obj as self, so 4
        // arrives as n and returns in x.
        r = lua->CallFunction(nullptr, "Obj:Get", "NuvVector3", "int", 4);
        EXPECT_FALSE(r->IsFailed()) << r->GetError();
        EXPECT_EQ(r->GetResultAs<NuvVector3>().x, 4.0f);
        r->Reset();
        // x lies in the table itself while y and z come from __index, so 1 + 2 + 3 gives 6.
        r = lua->CallFunction(nullptr, "MakeVector", "NuvVector3", nullptr);
        const NuvVector3 v = r->GetResultAs<NuvVector3>();
        EXPECT_EQ(v.x + v.y + v.z, 6.0f);
        r->Reset();
        g_errors.clear();
        r = lua->CallFunction(nullptr, "BadVector", "NuvVector3", "");
        EXPECT_FALSE(r->IsFailed());
        EXPECT_EQ(r->GetResultAs<NuvVector3>().y, 0.0f);
        EXPECT_TRUE(g_errors.empty());
        r->Reset();
        EXPECT_EQ(Top(), top);
    }
}

TEST_F(LuaBindingTest, EleventhOutstandingCallReturnsNullSilently) {
    ASSERT_TRUE(lua->RunString("function F() end"));
    NuvLuaCallRecord* held[10];
    // None of the ten records is reset, which uses up the supply.
    for (NuvLuaCallRecord*& r : held)
        ASSERT_NE(r = lua->CallFunction(nullptr, "F", nullptr, nullptr), nullptr);
    g_errors.clear();
    EXPECT_EQ(lua->CallFunction(nullptr, "F", nullptr, nullptr), nullptr);
    EXPECT_TRUE(g_errors.empty());
    held[3]->Reset();
    // Only held[3] is free again, so the next call must return that very record. The final loop
    // resets it together with the others.
    EXPECT_EQ(lua->CallFunction(nullptr, "F", nullptr, nullptr), held[3]);
    for (NuvLuaCallRecord* r : held) r->Reset();
}

TEST_F(LuaBindingTest, GlobalsResolveNativeFunctionsWithoutCaching) {
    // The call to AddInts is followed by a rawget to show that resolving leaves nothing in the
    // table. A script's own assignment then hides the native function, and an unknown name reads
    // as nil without an error.
    ASSERT_TRUE(
        lua->RunString("assert(AddInts(2, 3) == 5)\n"
                       "assert(rawget(_G, 'AddInts') == nil)\n"
                       "assert(getglobal('AddInts')(1, 1) == 2)\n"
                       "AddInts = function() return 'mine' end\n"
                       "assert(AddInts(2, 3) == 'mine')\n"
                       "assert(UnknownName == nil)\n"));
    // The resolver accepts only string keys, so a missing numeric key raises an error where a
    // plain table would give nil.
    EXPECT_FALSE(lua->RunString("local v = _G[12]"));
    EXPECT_TRUE(LastErrorHas("string expected, got number"));
}

TEST_F(LuaBindingTest, CreateThreadTakesOnlyScriptFunctions) {
    ASSERT_TRUE(
        lua->RunString("local t = createthread(function(a) yield() ; done = a end)\n"
                       "assert(coroutine.resume(t, 3)); assert(done == nil)\n"
                       "assert(coroutine.resume(t)); assert(done == 3)\n"));
    // print is a C function, which createthread refuses although it is callable.
    EXPECT_FALSE(lua->RunString("createthread(print)"));
    EXPECT_TRUE(LastErrorHas("bad argument #1 to 'createthread' (Lua function expected)"));
}

TEST_F(LuaBindingTest, NativeArgumentConversion) {
    ASSERT_TRUE(lua->RunString("TakeInt(3.9)"));
    EXPECT_EQ(g_lastInt, 3);
    // Numbers are cut towards zero, not rounded down: -3.9 becomes -3, not -4.
    ASSERT_TRUE(lua->RunString("TakeInt(-3.9)"));
    EXPECT_EQ(g_lastInt, -3);
    ASSERT_TRUE(lua->RunString("TakeFloat(0.1)"));
    EXPECT_EQ(g_lastFloat, 0.1f);
    // The uint comes back through a signed 32-bit value: 2147483653 minus 4294967296 is
    // -2147483643. Scripts have to expect negative numbers for large uints.
    ASSERT_TRUE(lua->RunString("assert(BigUint() == 0x80000005 - 2^32)"));
    ASSERT_TRUE(lua->RunString("assert(Greeting('bob') == 'bob!') assert(Greeting(nil) == 'nil!')"));
    // A pointer parameter takes nil as null; a reference parameter refuses it.
    ASSERT_TRUE(lua->RunString("TakeStringPointer(nil)"));
    EXPECT_EQ(g_lastStringPtr, nullptr);
    ASSERT_TRUE(lua->RunString("TakeStringReference('abc')"));
    EXPECT_EQ(g_lastInt, 3);
    EXPECT_FALSE(lua->RunString("TakeStringReference(nil)"));
    // The message names the script line, the function, the position counted from 1 and the
    // expected type.
    EXPECT_TRUE(
        LastErrorHas("internal_buffer\"]:1: Invalid data type on lua stack calling native function "
                     "'TakeStringReference'\n\n(Missing or undefined parameter or wrong type? Parameter 1, "
                     "expected Text)"));
    EXPECT_FALSE(lua->RunString("AddInts(1, 2, 3)"));
    EXPECT_TRUE(
        LastErrorHas(":1: Wrong number of parameters calling native function 'AddInts', expected 2, got 3"));
    // An exception from native code becomes a script error, not a crash.
    EXPECT_FALSE(lua->RunString("Throws(1)"));
    EXPECT_TRUE(LastErrorHas("native function 'Throws' failed"));
    // A light userdata is never taken for an object or a list.
    lua_pushlightuserdata(lua->GetState(), &g_lastInt);
    lua_setglobal(lua->GetState(), "light");
    // The pointer does lead to an int, but a light userdata carries no type, so it must be refused
    // and not read.
    EXPECT_FALSE(lua->RunString("TakeInt(light)"));
    EXPECT_TRUE(LastErrorHas("expected Integer)"));
}

// A native function whose types are plain numbers is called in one step;
// every call gives what the argument slots give (the same function
// registered a second time through SlotsOnly), failures included.
TEST_F(LuaBindingTest, OneStepNativeCallsMatchTheSlots) {
    struct Function {
        const char* name;
        const char* slotsName;
        const char* result;
        const char* arguments;
        // A factory and not an invoker, because the function is registered twice and each
        // registration gets its own object.
        NuvLuaMethodPtr* (*make)();
    } functions[] = {
        {"Add", "SlotsAdd", "int", "int,int", [] { return NuvLuaMakeInvoker(&AddInts); }},
        {"Not", "SlotsNot", "bool", "bool", [] { return NuvLuaMakeInvoker(&Not); }},
        {"Half", "SlotsHalf", "float", "float", [] { return NuvLuaMakeInvoker(&Half); }},
        {"Narrow", "SlotsNarrow", "int", "int", [] { return NuvLuaMakeInvoker(&Narrow); }},
        {"Wide", "SlotsWide", "int", "int", [] { return NuvLuaMakeInvoker(&Wide); }},
        {"Big", "SlotsBig", "uint", "", [] { return NuvLuaMakeInvoker(&BigUint); }},
        {"Take", "SlotsTake", "void", "int", [] { return NuvLuaMakeInvoker(&TakeInt); }},
        {"Drop", "SlotsDrop", "void", "int,int", [] { return NuvLuaMakeInvoker(&AddInts); }},
        {"Throw", "SlotsThrow", "void", "int", [] { return NuvLuaMakeInvoker(&Throws); }},
    };
    for (const Function& f : functions) {
        ASSERT_TRUE(NuvLuaTypeDatabase::RegisterFunction(f.name, f.result, f.arguments, f.make(), ""));
        ASSERT_TRUE(NuvLuaTypeDatabase::RegisterFunction(f.slotsName, f.result, f.arguments,
                                                         new SlotsOnly(f.make()), ""));
        // A non-null script call marks the one-step path. Checking both registrations makes sure
        // the comparison below really runs two different paths.
        EXPECT_NE(NuvLuaTypeDatabase::FindFunction(f.name)->GetScriptCall(), nullptr) << f.name;
        EXPECT_EQ(NuvLuaTypeDatabase::FindFunction(f.slotsName)->GetScriptCall(), nullptr) << f.name;
    }
    // Types other than the parameters' own take the slots.
    ASSERT_TRUE(NuvLuaTypeDatabase::RegisterFunction("AddAsFloats", "float", "float,float",
                                                     NuvLuaMakeInvoker(&AddInts), ""));
    // AddInts takes ints, but it is registered with floats, so the values need converting between
    // the declared and the real types and the one-step call doesn't apply.
    EXPECT_EQ(NuvLuaTypeDatabase::FindFunction("AddAsFloats")->GetScriptCall(), nullptr);

    // Same calls both registrations under pcall and compares the number of returned values, the
    // outcome and then the first result. Error texts contain the function's name, so each name is
    // replaced by '?' first. select('#') keeps the count right when a nil is returned.
    ASSERT_TRUE(lua->RunString(
        "local function pack(...) return { n = select('#', ...), ... } end\n"
        "function Same(name, ...)\n"
        "  local a, b = pack(pcall(_G[name], ...)), pack(pcall(_G['Slots' .. name], ...))\n"
        "  if a.n ~= b.n or a[1] ~= b[1] then return false end\n"
        "  if not a[1] then return (a[2]:gsub(name, '?')) == (b[2]:gsub('Slots' .. name, '?')) end\n"
        "  return a[2] == b[2]\n"
        "end\n"));
    // Besides ordinary values the list has numeric strings, numbers outside the int range,
    // not-a-number, wrong types, wrong counts and a throwing function, since these are where two
    // conversions could differ.
    const char* calls[] = {
        "'Add', 1, 2",     "'Add', 3.9, -1.2", "'Add', '7', 1", "'Add', 2^40, 1", "'Add', 2^70, 0",
        "'Add', -2^70, 0", "'Add', 0/0, 1",    "'Add', 1",      "'Add', 1, 2, 3", "'Add', nil, 1",
        "'Add', true, 1",  "'Add', {}, 1",     "'Not', true",   "'Not', false",   "'Not', 1",
        "'Not'",           "'Half', 3",        "'Half', '2.5'", "'Half', 1e40",   "'Half', true",
        "'Narrow', -1",    "'Narrow', 70000",  "'Wide', 2^40",  "'Wide', -5",     "'Big'",
        "'Big', 1",        "'Take', 3.9",      "'Take', 'x'",   "'Drop', 1, 2",   "'Throw', 1",
    };
    for (const char* call : calls)
        EXPECT_TRUE(lua->RunString((std::string("assert(Same(") + call + "))").c_str())) << call;
    // Same would accept two paths that are wrong in the same way, so some results are checked
    // against fixed values: 3.9 and -1.2 are cut to 3 and -1, which add up to 2.
    ASSERT_TRUE(
        lua->RunString("assert(Add(3.9, -1.2) == 2) assert(Not(false) == true) assert(Half(3) == 1.5)\n"
                       "assert(Drop(1, 2) == nil) Take(7)"));
    EXPECT_EQ(g_lastInt, 7);
    EXPECT_FALSE(lua->RunString("Throw(1)"));
    EXPECT_TRUE(LastErrorHas("native function 'Throw' failed"));
    EXPECT_FALSE(lua->RunString("Add(1)"));
    EXPECT_TRUE(LastErrorHas("Wrong number of parameters calling native function 'Add', expected 2, got 1"));
}

// A call repeated with the same texts is made by a path of its own: its
// result reads as the general call's does for every kind of value, and its
// failures read the same.
TEST_F(LuaBindingTest, RepeatedCallsReadResultsAsTheGeneralCall) {
    // The seven values cover a fraction, a numeric string, both booleans, nil, a number far
    // outside the int range and a table.
    ASSERT_TRUE(
        lua->RunString("function Give(k) return ({ 3.7, '12', true, false, nil, -2^70, { x = 1 } })[k] end\n"
                       "Holder = { Give = Give }\n"
                       "function WithObject(o, n) return type(o) == 'userdata' and n == 2 end\n"
                       "function Fails() error('bad thing') end\n"
                       "function Sum(v) return v.x + v.y + v.z end\n"));
    const int top = Top();
    const char* results[] = {"int", "float", "bool", "NuvVector3"};
    for (const char* result : results)
        for (int k = 1; k <= 7; ++k)
            for (int round = 0; round < 3; ++round) {
                NuvLuaCallRecord* known = lua->CallFunction(nullptr, "Give", result, "int", k);
                // The same function reached through a table takes the general call, whatever round
                // it is, and so serves as the reference for the repeated direct call.
                NuvLuaCallRecord* general = lua->CallFunction(nullptr, "Holder.Give", result, "int", k);
                ASSERT_FALSE(known->IsFailed() || general->IsFailed()) << result << " " << k;
                // All 16 bytes are compared, though an int or a float fills fewer. Bytes beyond
                // the value therefore have to agree too, so no remains of an earlier result may
                // show.
                EXPECT_EQ(std::memcmp(known->GetResult(), general->GetResult(), 16), 0) << result << " " << k;
                known->Reset();
                general->Reset();
            }
    NuvLuaCallRecord* r = lua->CallFunction(nullptr, "Give", "int", "int", 1);
    EXPECT_EQ(r->GetResultAs<int64_t>(), 3);
    r->Reset();
    int marker = 0;
    // Each kind of call comes round three times, so failures and object arguments are checked both
    // on a first call and on repeated ones.
    for (int round = 0; round < 3; ++round) {
        r = lua->CallFunction(&marker, "WithObject", "bool", "int", 2);
        EXPECT_EQ(r->GetResultAs<uint32_t>(), 1u);
        r->Reset();
        g_errors.clear();
        r = lua->CallFunction(nullptr, "Fails", nullptr, nullptr);
        EXPECT_TRUE(r->IsFailed());
        EXPECT_TRUE(LastErrorHas("Error calling function Fails : "));
        EXPECT_TRUE(LastErrorHas("bad thing\n\n"));
        r->Reset();
        NuvVector3 v{1, 2, 3};
        r = lua->CallFunction(nullptr, "Sum", "int", "NuvVector3", &v);
        EXPECT_EQ(r->GetResultAs<int64_t>(), 6);
        r->Reset();
        // A null vector can't be pushed. It fails as argument 0 and, by the height check below,
        // leaves the stack as it was.
        r = lua->CallFunction(nullptr, "Sum", "int", "NuvVector3", nullptr);
        EXPECT_TRUE(r->IsFailed());
        EXPECT_STREQ(r->GetError(), "Failed conversion for argument 0");
        r->Reset();
        EXPECT_EQ(Top(), top);
    }
    // The global changes under a remembered call.
    ASSERT_TRUE(lua->RunString("Give = 5"));
    r = lua->CallFunction(nullptr, "Give", "int", "int", 1);
    EXPECT_STREQ(r->GetError(), "Function Give does not exist");
    r->Reset();
    ASSERT_TRUE(lua->RunString("Give = nil"));
    r = lua->CallFunction(nullptr, "Give", "int", "int", 1);
    EXPECT_STREQ(r->GetError(), "Function Give does not exist");
    r->Reset();
    ASSERT_TRUE(lua->RunString("function Give(k) return k * 2 end"));
    r = lua->CallFunction(nullptr, "Give", "int", "int", 4);
    EXPECT_FALSE(r->IsFailed());
    EXPECT_EQ(r->GetResultAs<int64_t>(), 8);
    r->Reset();
    EXPECT_EQ(Top(), top);
}

TEST_F(LuaBindingTest, ObjectUserdataReadsWritesAndCallsMethods) {
    ScriptThing thing;
    ExposeThing(thing);
    ASSERT_TRUE(
        lua->RunString("assert(thing.count == 7 and thing.flag == false and thing.label == 'start')\n"
                       "assert(math.abs(thing.speed - 1.5) < 1e-6)\n"
                       "thing.count = 12.7; thing.flag = true; thing.label = 'done'; thing.unknown = 4\n"
                       "assert(thing.count == 12 and thing.flag == true and thing.nothing == nil)\n"
                       "assert(thing:Scale(3) == 36)\n"));
    // The script wrote through to the native object, not into a copy on the Lua side.
    EXPECT_EQ(thing.count, 12);
    EXPECT_TRUE(thing.flag);
    EXPECT_STREQ(thing.label.c_str(), "done");

    ASSERT_TRUE(lua->RunString("function Same(a, b) return a == b end"));
    void* p = &thing;
    // The same object is passed under two type names, the derived and the base one, and the script
    // must still find the two values equal.
    NuvLuaCallRecord* r = lua->CallFunction(nullptr, "Same", "bool", "ScriptThing,NuvObject", p, p);
    EXPECT_EQ(r->GetResultAs<uint32_t>(), 1u);
    r->Reset();

    // A method closure runs only on an object of its class.
    NuvObject plain;
    void* other = &plain;
    lua->SetGlobal("plain", "NuvObject", &other);
    lua_pushlightuserdata(lua->GetState(), &thing);
    lua_setglobal(lua->GetState(), "light");
    // Three wrong values for self: a number because '.' was used in place of ':', an object of the
    // base class only, and a light userdata. The last holds the right address and is refused all
    // the same, since nothing vouches for its type.
    for (const char* call : {"thing.Scale(3)", "thing.Scale(plain, 3)", "thing.Scale(light, 3)"}) {
        g_errors.clear();
        EXPECT_FALSE(lua->RunString(call)) << call;
        EXPECT_TRUE(LastErrorHas(":1: Lua 'this' object passed to function Scale is NULL or missing"))
            << call;
    }
}

// A script error raised while a call's arguments or an assigned attribute are
// converted (here by a table's __index) reaches the script unchanged and
// releases everything the conversion had built (the text argument before it).
TEST_F(LuaBindingTest, ErrorsRaisedDuringConversionLeakNothing) {
    ScriptThing thing;
    ExposeThing(thing);
    // The trap raises on the first field read, which is x. Error level 0 leaves out the script
    // position, so the text can be compared exactly as 'trapped x'. Each pass fails once as a
    // function argument and once as an attribute assignment.
    ASSERT_TRUE(
        lua->RunString("trap = setmetatable({}, { __index = function(t, k) error('trapped ' .. k, 0) end })\n"
                       "text = string.rep('a text long enough to need its own block ', 4)\n"
                       "function Fail(n) for i = 1, n do\n"
                       "  local ok, e = pcall(TakeTextAndVector, text, trap)\n"
                       "  assert(not ok and e == 'trapped x', e)\n"
                       "  ok, e = pcall(function() thing.position = trap end)\n"
                       "  assert(not ok and e == 'trapped x', e)\n"
                       "end collectgarbage('collect') end"));
    // A short run first lets one-time allocations and the growth of Lua's own memory happen before
    // the baseline is taken.
    ASSERT_TRUE(lua->RunString("Fail(100)"));
    const size_t before = mallinfo2().uordblks;
    ASSERT_TRUE(lua->RunString("Fail(50000)"));  // 100,000 failing conversions
    const size_t after = mallinfo2().uordblks;
    // The margin of 64 KiB allows for heap noise. Losing even one small block in each of the
    // 100,000 conversions would exceed it many times over.
    EXPECT_LT(after, before + 64 * 1024) << "grew by " << (after - before) << " bytes";

    // Conversion still works after the failures, also when __index supplies fields normally: 1 + 2
    // + 3 is 6 and 4 + 5 + 6 is 15.
    ASSERT_TRUE(
        lua->RunString("TakeTextAndVector('abc', { x = 1, y = 2, z = 3 })\n"
                       "thing.position = setmetatable({ x = 4 }, { __index = { y = 5, z = 6 } })"));
    EXPECT_EQ(g_lastInt, 3);
    EXPECT_EQ(g_lastFloat, 6.0f);
    EXPECT_EQ(thing.position.x + thing.position.y + thing.position.z, 15.0f);
}

TEST_F(LuaBindingTest, NamedValueListsReadLikeTables) {
    NuvNamedValueList list;
    list.SetValue("title", "Hi");
    list.SetValue("n", 4);
    list.SetValue("on", true);
    list.SetValue("big", int64_t(5));
    NuvNamedValueList* p = &list;
    lua->SetGlobal("params", "NuvNamedValueList", &p);
    ASSERT_TRUE(
        lua->RunString("assert(params.title == 'Hi' and params.n == 4 and params.on == true)\n"
                       "assert(params.absent == nil and params.big == nil)\n"
                       "params.n = 9.8; params.added = 'x'; params.title = 'Bye'\n"));
    // The entry was an int, so 9.8 is stored as 9. A name the list didn't have is added by the
    // assignment.
    EXPECT_EQ(list.GetNamedValue("n")->GetInt(), 9);
    EXPECT_STREQ(list.GetNamedValue("added")->GetText(), "x");
    EXPECT_STREQ(list.GetNamedValue("title")->GetText(), "Bye");
}

TEST_F(LuaBindingTest, RegistrationRules) {
    // An alias can't replace a name already in use, and its target has to exist; both are refused
    // with 0.
    EXPECT_EQ(NuvLuaTypeDatabase::RegisterAlias("int", "float"), 0);
    EXPECT_EQ(NuvLuaTypeDatabase::RegisterAlias("newname", "absent"), 0);
    // A second registration under a taken name is refused, even with a different argument list.
    EXPECT_FALSE(
        NuvLuaTypeDatabase::RegisterFunction("AddInts", "int", "int", NuvLuaMakeInvoker(&AddInts), ""));
    NuvLuaTypeDatabase::Function* f = NuvLuaTypeDatabase::FindFunction("TakeStringPointer");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->GetArgumentCount(), 1);
    // The stored name loses const and the '*', and the pointer is kept as the passing mode
    // instead. "const char*" differs: char* is a type of its own that is passed by value.
    EXPECT_STREQ(f->GetArgument(0).typeName.c_str(), "NuvString");
    EXPECT_EQ(f->GetArgument(0).mode, NuvLuaTypeDatabase::PASS_POINTER);
    f = NuvLuaTypeDatabase::FindFunction("Greeting");
    EXPECT_STREQ(f->GetArgument(0).typeName.c_str(), "char*");
    EXPECT_EQ(f->GetArgument(0).mode, NuvLuaTypeDatabase::PASS_VALUE);
    EXPECT_EQ(NuvLuaTypeDatabase::FindConverter("string")->GetSize(), int(sizeof(NuvString)));
    // An object's value is just its pointer, so the converter needs room for a pointer, not for
    // the class.
    EXPECT_EQ(NuvLuaTypeDatabase::FindConverter("NuvObject")->GetSize(), int(sizeof(void*)));
}

TEST(LuaInterpreterAllocator, LargeBlocksGetAGuardZone) {
    // Same signature as a Lua allocator: user data, old block, old size, new size. 4097 is the
    // smallest size above 4096.
    void* p = NuvLuaInterpreter::Allocate(nullptr, nullptr, 0, 4097);
    ASSERT_NE(p, nullptr);
    // 4097 bytes asked for and 128 more make 4225.
    EXPECT_GE(malloc_usable_size(p), 4225u);
    // The guard starts at the requested size rounded up to a multiple of 4: 4097 becomes 4100. Its
    // byte 123 lies at offset 4223, still inside the 4225 bytes.
    const unsigned char* guard = static_cast<unsigned char*>(p) + 4096 + 4;
    EXPECT_EQ(guard[0], 0xB2);
    EXPECT_EQ(guard[123], 0xB1);
    // A new size of 0 frees the block and returns null, as Lua requires of its allocator.
    EXPECT_EQ(NuvLuaInterpreter::Allocate(nullptr, p, 4097, 0), nullptr);
}

}  // namespace
