/*
 * Runs script resources and event binders end to end against a real Lua interpreter, with script
 * files coming from the fixture folder, a temporary folder and a pack file. The fixture mounts the
 * file systems, registers the Lua bindings, then creates the interpreter and publishes a hub of
 * events as the Lua global "hub". Tests load scripts by resource name, run them through the
 * interpreter, fire native events and read back what the scripts did. Script errors and scores
 * return through plain function callbacks, so they collect in two file-level vectors that are
 * emptied before each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <lua.hpp>

#include "../data/ResourceTestSupport.h"
#include "NuvCentralTypeDatabase.h"
#include "NuvEvent.h"
#include "NuvEventLuaBinder.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaResource.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvResourceSetResource.h"
#include "NuvStreamingPackFileDriver.h"
#include "NuvStreamMemory.h"
#include "NuvSubObjectSerialiserResourceSet.h"
#include "NuvTypeRegistry.h"
#include "ZovTestSupport.h"
#include "ZovZipWriter.h"

namespace {

std::vector<std::string> g_errors;
void CaptureError(const char* message) {
    g_errors.push_back(message);
}

std::vector<int> g_noted;
void NoteScore(int score) {
    g_noted.push_back(score);
}

// Returning 0 tells lua_dump to go on. It may call the writer several times for one chunk, so the
// bytes are appended.
int LuaWriter(lua_State*, const void* bytes, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// A precompiled chunk of the source, made by this Lua build.
std::string DumpChunk(const char* source) {
    // Stays empty if the source does not compile, so callers have to check the result before
    // relying on it.
    std::string out;
    NuvLuaInterpreter compiler(0);
    lua_State* L = compiler.GetState();
    if (luaL_loadstring(L, source) == 0) lua_dump(L, &LuaWriter, &out);
    // Drops whatever luaL_loadstring left on the stack, either the compiled function or the error
    // message.
    lua_settop(L, 0);
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so the whole file
    // is on disk when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// An owner of events, as the game's event hub is.
class ScriptHub : public NuvObject {
    NUV_RUNTIME_TYPE(ScriptHub, NuvObject)
public:
    explicit ScriptHub(NuvLuaInterpreter* lua)
        : GameEnded(lua, &m_gameEnded), Pair(lua, &m_pair), Bought(lua, &m_bought), Tick(lua, &m_tick) {}
    // The events are declared ahead of the binders that take their addresses. Members are built in
    // declaration order and destroyed in reverse, so each binder's event exists for the binder's
    // whole life.
    NuvEvent<int> m_gameEnded;
    NuvEvent<int, int> m_pair;
    NuvEvent<const NuvObject*> m_bought;
    NuvEvent<> m_tick;
    NuvEventLuaBinder GameEnded;
    NuvEventLuaBinder Pair;
    NuvEventLuaBinder Bought;
    NuvEventLuaBinder Tick;
};

class LuaResourceTest : public restest::ResourceTest {
protected:
    void SetUp() override {
        restest::ResourceTest::SetUp();
        g_errors.clear();
        g_noted.clear();
        NuvFilePath::InitialisePool(256, 0);
        char cwd[4096];
        // Kept so that TearDown can put the process back in this directory, whatever a test or
        // driver changed.
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        savedCwd = cwd;
        NuvLinuxFileSystemDriver* fs =
            new NuvLinuxFileSystemDriver(zovtest::SourcePath("tests/fixtures/foundation").c_str());
        ASSERT_TRUE(NuvFileSystem::Mount("fs", fs));
        // Uses the "fs" driver underneath but is rooted in the temporary folder, so files written
        // by WriteFile under tmp.path() are reached as "storage:name".
        ASSERT_TRUE(NuvFileSystem::Mount("storage", new NuvRelativeFileSystemDriver(fs, tmp.path().c_str())));
        NuvLuaBindingInitialise(0);
        NuvLuaRegisterNamedValueListConverter();
        registry = new NuvTypeRegistry(1);
        NuvLuaRegisterObjectConverter(registry);
        // The base class is registered before ScriptHub, which names it as its parent, and the
        // binder class before the variables that expose binders to scripts.
        NuvLuaClassBinder::Begin<NuvObject>(registry, nullptr);
        NuvEventLuaBinder::RegisterClass(registry);
        NuvLuaTypeDatabase::RegisterAlias("ScriptHub", "NuvObject");
        NuvLuaClassBinder::Begin<ScriptHub>(registry, "NuvObject")
            .AddObjectVariable("GameEnded", &ScriptHub::GameEnded)
            .AddObjectVariable("Pair", &ScriptHub::Pair)
            .AddObjectVariable("Bought", &ScriptHub::Bought)
            .AddObjectVariable("Tick", &ScriptHub::Tick);
        NuvLuaTypeDatabase::RegisterFunction("NoteScore", "void", "int", NuvLuaMakeInvoker(&NoteScore),
                                             "Records a score");
        lua = new NuvLuaInterpreter(0);
        lua->SetErrorCallback(&CaptureError);
        // Needs the interpreter first, because each binder is constructed with it.
        hub = new ScriptHub(lua);
        void* p = hub;
        // SetGlobal receives the address of a pointer to the hub, not the hub itself.
        lua->SetGlobal("hub", "ScriptHub", &p);
    }
    void TearDown() override {
        // Undoes SetUp with the dependants first: the hub's binders were given the interpreter,
        // and the interpreter works with types held in the registry. The temporary folder is a
        // fixture member, so it outlives this function.
        delete hub;
        delete lua;
        restest::ResourceTest::TearDown();
        delete registry;
        NuvLuaBindingShutdown();
        NuvCentralTypeDatabase::Destroy();
        NuvFileSystem::Shutdown();
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
    }
    // Adds a reference so the resource is loaded on return. Callers may ignore the result, since
    // scripts are run by resource name.
    NuvLuaResource* Load(const char* name, const char* path) {
        NuvLuaResource* r = new NuvLuaResource(0, name, path, false);
        r->AddReference();
        return r;
    }
    // Matches part of any error captured so far, so a test clears g_errors first when an earlier
    // message could also match.
    bool ErrorHas(const char* text) const {
        for (const std::string& e : g_errors)
            if (e.find(text) != std::string::npos) return true;
        return false;
    }

    zovtest::TempDir tmp{"lua"};
    std::string savedCwd;
    NuvTypeRegistry* registry = nullptr;
    NuvLuaInterpreter* lua = nullptr;
    ScriptHub* hub = nullptr;
};

TEST_F(LuaResourceTest, PrecompiledFileIsPreferredAndNonChunkLucIsCompiled) {
    WriteFile(tmp.path() + "/both.lua", "which = 'lua'");
    std::string chunk = DumpChunk("which = 'luc'");
    // Compiled Lua chunks begin with the escape byte and "Lua". This also catches an empty result
    // from DumpChunk.
    ASSERT_EQ(chunk.compare(0, 4, "\x1bLua"), 0);
    WriteFile(tmp.path() + "/both.luc", chunk);

    // The path has no extension, which leaves the choice between both.lua and both.luc to the
    // resource. The chunk must be byte for byte the .luc content.
    NuvLuaResource* both = Load("both", "storage:both");
    ASSERT_NE(both->GetChunk(), nullptr);
    EXPECT_EQ(
        std::string(reinterpret_cast<char*>(both->GetChunk()->GetBuffer()), both->GetChunk()->GetLength()),
        chunk);
    ASSERT_TRUE(lua->RunResource("both"));
    ASSERT_TRUE(lua->RunString("assert(which == 'luc')"));

    // Here the extension is given, and a .luc file holding plain source must still run. It
    // overwrites the "luc" value left in the same global by the script before it.
    Load("fake", "fs:scripts/fake.luc");
    ASSERT_TRUE(lua->RunResource("fake"));
    EXPECT_TRUE(lua->RunString("assert(which == 'fake')"));
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(LuaResourceTest, CompileAndRunErrorsAndMissingFiles) {
    restest::LogRecorder log;
    NuvLuaResource* broken = Load("broken", "fs:scripts/sub/broken.lua");
    // A syntax error still counts as loaded, but with no chunk, so the failure surfaces again when
    // the script is run. A file that can't be found or read fails in Allocate instead.
    EXPECT_TRUE(broken->IsLoaded());
    EXPECT_EQ(broken->GetChunk(), nullptr);
    EXPECT_TRUE(log.Contains("Error compiling fs:scripts\\sub\\broken.lua: "));
    EXPECT_FALSE(lua->RunResource("broken"));
    EXPECT_TRUE(ErrorHas("broken"));

    g_errors.clear();
    Load("boom", "fs:scripts/sub/boom");
    EXPECT_FALSE(lua->RunResource("boom"));
    // The chunk is named after the resolved path, with the extension added and backslashes as
    // separators. The 2 is the script line that raised the error.
    EXPECT_TRUE(ErrorHas("Error executing script: [string \"fs:scripts\\sub\\boom.lua\"]:2: boom"));

    NuvLuaResource* missing = new NuvLuaResource(0, "missing", "fs:scripts/none", false);
    // Allocate is called directly, without Load, so that its return value can be checked.
    EXPECT_FALSE(missing->Allocate(0, 0));
    EXPECT_TRUE(log.Contains("Could not find missing: fs:scripts/none"));

    // A script from a damaged pack entry (its CRC does not match) is not run.
    zovtest::zip::Member damaged{"damaged.lua", "which = 'damaged'"};
    damaged.declaredCrc = 0x1234;
    WriteFile(tmp.path() + "/p.pak", zovtest::zip::Build({damaged}));
    // The pack is itself opened through "storage:", so that mount must already exist.
    ASSERT_TRUE(NuvFileSystem::Mount("qlcmn", new NuvStreamingPackFileDriver("storage:p.pak", 2, true)));
    NuvLuaResource* packed = new NuvLuaResource(0, "packed", "qlcmn:damaged", false);
    EXPECT_FALSE(packed->Allocate(0, 0));
    EXPECT_EQ(packed->GetChunk(), nullptr);
    EXPECT_TRUE(log.Contains("Could not read packed: qlcmn:damaged.lua"));

    g_errors.clear();
    EXPECT_TRUE(lua->RunString("assert(IncludeResource('nothing_here') == nil)"));
    EXPECT_FALSE(lua->RunResource("nothing_here"));
    // One error from each call: the include reports its failure yet returns nil and lets the
    // script continue, while RunResource returns false.
    EXPECT_EQ(g_errors.size(), 2u);
}

TEST_F(LuaResourceTest, IncludeFileRunsEachTimeAndCleansUp) {
    WriteFile(tmp.path() + "/inc.lua", "included = (included or 0) + 1");
    // Compared again at the end to show that including files, found or absent, leaves no extra
    // resource in the global set.
    int before = NuvResourceSet::GetGlobal()->GetCount();
    ASSERT_TRUE(
        lua->RunString("assert(IncludeFile('storage:inc.lua') == 'storage:inc.lua')\n"
                       "IncludeFile('storage:inc.lua')\n"
                       "assert(included == 2)\n"
                       "assert(IncludeFile('storage:absent.lua') == nil)\n"));
    EXPECT_EQ(NuvResourceSet::GetGlobal()->GetCount(), before);
}

TEST_F(LuaResourceTest, InstancerNeedsNameAndPath) {
    NuvLuaResourceInstancer instancer(0);
    // Each of the first two parameter strings lacks one required value, the name and then the
    // path, and gives null.
    EXPECT_EQ(instancer.Instance(0, 0, "path=fs:scripts/menu.lua|"), nullptr);
    EXPECT_EQ(instancer.Instance(0, 0, "name=menu|"), nullptr);
    NuvResourceBase* r = instancer.Instance(0, 0, "name=menu|path=fs:scripts/menu.lua|auto_delete=true|");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsAutoDelete());
    NuvNamedValueList params;
    r->GetCreationParameters(params);
    EXPECT_STREQ(params.GetNamedValue("path")->GetText(), "fs:scripts/menu.lua");
    EXPECT_NE(NuvResourceFactory::Get()->FindInstancer("NuvLuaResource"), nullptr);
}

TEST_F(LuaResourceTest, BinderHandlersAddRemoveAndFireWithArguments) {
    // Handlers are added by function name and duplicates are kept, so H is listed twice on
    // GameEnded. Adding 'Missing' succeeds although no such function exists, because the name is
    // only looked up when the event fires.
    ASSERT_TRUE(
        lua->RunString("log = {}\n"
                       "function H(a, b) log[#log + 1] = tostring(a) .. ',' .. tostring(b) end\n"
                       "function Once(a) log[#log + 1] = 'once'; hub.GameEnded:Remove('Once'); "
                       "hub.GameEnded:Remove('H') end\n"
                       "function Product(p) log[#log + 1] = type(p) end\n"
                       "hub.GameEnded:Add('H'); hub.GameEnded:Add('H'); hub.Pair:Add('H')\n"
                       "hub.Bought:Add('Product'); hub.Tick:Add('Missing')\n"));
    // Logs "5,nil" twice, once per listing. The event carries one argument, so H's second
    // parameter is nil.
    hub->m_gameEnded.Fire(5);
    EXPECT_EQ(hub->GameEnded.GetHandlerCount(), 2);
    // Remove takes out a single listing, leaving one H, and an unknown name does no harm. The list
    // is then H, Once.
    ASSERT_TRUE(
        lua->RunString("hub.GameEnded:Remove('H'); hub.GameEnded:Remove('nope'); hub.GameEnded:Add('Once')"));
    hub->m_gameEnded.Fire(6);  // H once, then Once removes itself and H; both already listed still run
    hub->m_gameEnded.Fire(7);  // nothing left
    hub->m_pair.Fire(1, 2);
    NuvObject product;
    hub->m_bought.Fire(&product);
    // The joined log is also passed as the assert message, so a mismatch shows the actual
    // sequence.
    ASSERT_TRUE(
        lua->RunString("assert(table.concat(log, ' ') == '5,nil 5,nil 6,nil once 1,2 userdata', "
                       "table.concat(log, ' '))"));
    EXPECT_EQ(hub->GameEnded.GetHandlerCount(), 0);
    g_errors.clear();
    hub->m_tick.Fire();
    hub->m_tick.Fire();
    // One error per firing: a handler that fails stays listed and is tried again next time.
    ASSERT_EQ(g_errors.size(), 2u);
    EXPECT_EQ(g_errors[0], "Function Missing does not exist");
}

TEST_F(LuaResourceTest, ResourceSetScriptSubscribesAndNativeFireReachesIt) {
    // The resource-set reader, as the application sets it up.
    NuvResourceFactory* resources = NuvResourceFactory::Get();
    resources->RegisterInstancer("NuvResourceSet", new NuvResourceSetInstancer(0));
    resources->RegisterInstancer("NuvResourceSetResource", new NuvResourceSetResourceInstancer(0));
    NuvCentralTypeDatabase* db = NuvCentralTypeDatabase::Create(0, 0, 512);
    ASSERT_NE(db->GetInterpreter(), nullptr);
    EXPECT_NE(db->GetInterpreter()->GetState(), nullptr);
    // Registered before the "resources" attribute that refers to it by name. The types likewise go
    // in with parents before children.
    db->RegisterSubObjectSerialiser("NuvResourceSetAccessor", new NuvSubObjectSerialiserResourceSet());
    db->RegisterType("NuvObject", "Base Nuv Object", nullptr, nullptr);
    db->RegisterType("NuvResourceBase", "Base resource type, not instanceable", "NuvObject",
                     "NuvResourceSet");
    int setId = db->RegisterType("NuvResourceSet", "Set of resources", "NuvResourceBase", nullptr);
    db->AddAttribute(setId, "resources", "NuvResourceSetAccessor", 0, -1, "Resources in the resource set");
    db->RegisterType("NuvLuaResource", "LuaScript Resource", "NuvResourceBase", nullptr);
    db->AddObjectFactory(resources);

    NuvResourceBase* set = resources->FindInstancer("NuvResourceSetResource")
                               ->Instance(0, 0, "name=menus|path=fs:resourcesets/menu.xml|");
    ASSERT_NE(set, nullptr);
    set->AddReference();
    // Referencing the set has read the XML and placed the script it lists in the global set, where
    // RunResource can find it by name.
    ASSERT_NE(NuvResourceSet::FindGlobal("menu_script"), nullptr);
    ASSERT_TRUE(lua->RunResource("menu_script"));
    hub->m_gameEnded.Fire(42);
    // The score made a full round trip: the native event called the script's handler, which called
    // NoteScore with 42.
    EXPECT_EQ(g_noted, std::vector<int>{42});
    EXPECT_TRUE(g_errors.empty());

    // Errors arrive through the callback and the state lives on.
    EXPECT_FALSE(lua->RunString("hub.GameEnded:Add()"));
    EXPECT_TRUE(ErrorHas("Lua 'this' object passed to function Add is NULL or missing"));
    EXPECT_FALSE(lua->RunString("hub.GameEnded:Add({})"));
    EXPECT_TRUE(ErrorHas("Invalid data type on lua stack calling native function 'Add'"));
    EXPECT_FALSE(lua->RunString("function ("));
    hub->m_gameEnded.Fire(43);
    // 42 from before and 43 from now, so the subscription survived the three failed scripts in
    // between.
    EXPECT_EQ(g_noted.size(), 2u);
    set->RemoveReference();
}

}  // namespace
