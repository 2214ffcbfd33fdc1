/*
 * Loads game settings from event containers and checks what becomes of them: kind, value and
 * range, the variables bound to them, and the references held on the container. Binding copies the
 * current value into a variable; Refresh reads the events again, writes every bound variable and
 * calls back where a value changed. The tests play the part of edited data by changing the
 * property of the event behind a setting. Most of them use a registry assembled by hand in the
 * fixture, and the last one repeats the load with the engine's own registration. Callbacks are
 * plain functions, so what they record goes into globals that the tests clear themselves.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "NuvCoreTypes.h"
#include "NuvEVDS.h"
#include "NuvEVDSContainer.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvHandleManager.h"
#include "NuvInstancer.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvObjectFactory.h"
#include "NuvObjectProperties.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvStringPool.h"
#include "NuvSubObjectSerialiserProperties.h"
#include "NuvTypeRegistry.h"
#include "QirGameSettings.h"
#include "ZovEngineServices.h"
#include "ZovTestSupport.h"

namespace {

const char* const kFixture = "fs:game_settings.xml";

// The properties of any object, created when a file gives some.
class PropertiesMember : public NuvTypeMember {
public:
    // Creates the properties on demand, so a reader has somewhere to put them even on a new
    // object; a null object gives null. The cast relies on the type being registered for NuvObject
    // and its descendants alone.
    void* Locate(NuvRuntimeType* object) const override {
        return object ? &static_cast<NuvObject*>(object)->GetOrCreateProperties() : nullptr;
    }
};

class ErrorCount : public NuvLogListener {
public:
    // The variable is set before the log is initialised, because the initialisation reads the
    // environment. The log runs only as long as this object, so it has to be created before the
    // settings whose errors it should catch.
    ErrorCount() {
        setenv("ZOV_LOG", "1", 1);
        NuvLogInitFromEnvironment();
        NuvLogAddListener(this);
    }
    ~ErrorCount() override {
        // The listener leaves before the log shuts down, so the log never holds a pointer to a
        // destroyed object.
        NuvLogRemoveListener(this);
        NuvLogShutdown();
    }
    void Receive(const char*, const char* typeName, const char* text, const NuvTime&) override {
        // Lower layers report the failed open themselves; these are the
        // settings' own.
        std::string line = text ? text : "";
        // Both conditions must hold, an error type and the settings' own wording. Null strings
        // become empty ones first, since a std::string can't be built from null.
        if (std::string(typeName ? typeName : "") == NuvLogGetTypeName(LOGTYPE_ERROR) &&
            line.find("Game settings") != std::string::npos)
            errors.push_back(line);
    }
    std::vector<std::string> errors;
};

// The fixture folder mounted as "fs", the shipped data as "data", and a
// registry that reads containers with their events' properties.
class GameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        // Kept because mounting changes the working directory of the whole process; TearDown goes
        // back to it.
        savedCwd = cwd;
        NuvFilePath::InitialisePool(256, 0);
        // The folder driver works from the current directory; the second
        // mount is relative to it.
        NuvLinuxFileSystemDriver* fixtures =
            new NuvLinuxFileSystemDriver(zovtest::SourcePath("tests/fixtures/framework").c_str());
        ASSERT_TRUE(NuvFileSystem::Mount("fs", fixtures));
        ASSERT_TRUE(NuvFileSystem::Mount(
            "data", new NuvRelativeFileSystemDriver(fixtures, zovtest::SourcePath("data").c_str())));
        NuvFileSystem::AddSearchPath("data:");

        // The factory creates objects by the names used here, so a container, its events and their
        // properties each need an instancer.
        factory.RegisterInstancer("NuvEVDSContainer", new NuvDefaultInstancer<NuvObject, NuvEVDSContainer>());
        factory.RegisterInstancer("NuvEVDSEvent", new NuvDefaultInstancer<NuvObject, NuvEVDSEvent>());
        factory.RegisterInstancer("property", new NuvDefaultInstancer<NuvObject, NuvObjectPropertyRecord>());
        registry = new NuvTypeRegistry(1);
        registry->AddObjectFactory(&factory);
        NuvLuaClassBinder base = NuvLuaClassBinder::Begin<NuvObject>(registry, nullptr);
        base.AddMethodValue<NuvObject, uint32_t>("object_id", &NuvObject::GetId, &NuvObject::SetId,
                                                 NUV_TYPEID_UINT, "uint");
        // Describes the properties as a sub-object of every NuvObject: the member finds or creates
        // them, and the serialiser handles their content. Without this attribute the events would
        // load without values, names or ranges.
        NuvTypeAttribute properties;
        properties.name = "properties";
        properties.typeId = (uint32_t)NuvTypeIdOfToken(NuvObjectProperties::GetStaticTypeToken());
        properties.typeName = "NuvObjectProperties";
        properties.member = new PropertiesMember();
        properties.subObjectSerialiser = new NuvSubObjectSerialiserProperties();
        base.GetRecord()->AppendAttribute(properties);
        NuvObjectPropertyRecord::Register(registry);
        NuvRegisterEVDSTypes(registry);
        evds = new NuvEVDS(registry, nullptr, 0, 5);
    }

    void TearDown() override {
        // The container manager goes first because it was built on the registry. The factory is a
        // member, so it outlives the registry that holds its address.
        delete evds;
        delete registry;
        NuvFileSystem::Shutdown();
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
    }

    // The container event behind a setting.
    static NuvObject* EventOf(const QirGameSettings::Setting* setting) {
        return setting && setting->m_handleManager ? setting->m_handleManager->Resolve(setting->m_handle)
                                                   : nullptr;
    }

    std::string savedCwd;
    NuvObjectFactory<NuvObject, 10> factory;
    NuvTypeRegistry* registry = nullptr;
    NuvEVDS* evds = nullptr;
};

// Shared by all the tests in the file, in order of the calls. It holds addresses of local
// variables, so it has to be cleared before each use.
std::vector<void*> g_called;
void RecordCall(void* variable) {
    g_called.push_back(variable);
}

// One expected setting: ints and bools compared as ints.
struct ExpectedSetting {
    const char* name;
    int kind;
    // Floats serve for all kinds: whole numbers up to 16777216 are exact in them, far above the
    // largest value used here, 100000.
    float value, min, max;
};

void ExpectSetting(const QirGameSettings& settings, const ExpectedSetting& c) {
    SCOPED_TRACE(c.name);
    const QirGameSettings::Setting* setting = settings.FindSetting(c.name);
    // A failed assertion leaves this helper only; the calling test goes on with its next row.
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->m_kind, c.kind);
    if (c.kind == QirGameSettings::KIND_FLOAT) {
        EXPECT_FLOAT_EQ(setting->m_value.f, c.value);
        EXPECT_FLOAT_EQ(setting->m_min.f, c.min);
        EXPECT_FLOAT_EQ(setting->m_max.f, c.max);
    } else {
        // Bools are read through the integer member too, as 0 or 1.
        EXPECT_EQ(setting->m_value.i, (int)c.value);
        EXPECT_EQ(setting->m_min.i, (int)c.min);
        EXPECT_EQ(setting->m_max.i, (int)c.max);
    }
}

TEST_F(GameSettingsTest, LoadKeepsKindValueAndRangeAndTheLastEventOfAName) {
    QirGameSettings settings(evds, kFixture);
    // The constructor makes the object the global instance, with no separate call.
    EXPECT_EQ(QirGameSettings::Get(), &settings);
    ASSERT_TRUE(settings.IsContainerLoaded());

    const ExpectedSetting cases[] = {
        {"camera_zoom", QirGameSettings::KIND_FLOAT, 1.5f, 0.5f, 3.0f},
        {"no_range", QirGameSettings::KIND_FLOAT, -2.25f, 0.0f, 0.0f},  // no min/max: 0 to 0
        {"shared", QirGameSettings::KIND_INT, 7, 0, 0},                 // the int overrides the float
        {"num_jumps", QirGameSettings::KIND_INT, 2, 1, 4},
        {"Error", QirGameSettings::KIND_INT, 13, 0, 0},        // no "name" property
        {"flight", QirGameSettings::KIND_BOOL, 0, 0, 0},       // the later bool event wins
        {"live_values", QirGameSettings::KIND_BOOL, 1, 0, 0},  // non-zero int reads true
    };
    for (const ExpectedSetting& c : cases) {
        ExpectSetting(settings, c);
        EXPECT_NE(EventOf(settings.FindSetting(c.name)), nullptr) << c.name;
    }
    EXPECT_EQ(settings.FindSetting("marker"), nullptr);  // another event type
    // Names are counted, not events: the repeated "shared" and "flight" count once each, and the
    // marker event not at all.
    EXPECT_EQ(settings.GetSettingCount(), 7);
}

TEST_F(GameSettingsTest, BindCopiesOnlyAMatchingNameAndKind) {
    QirGameSettings settings(evds, kFixture);
    // The starting values differ from what the file holds, also for the two bools, so a copy and
    // an untouched variable can be told apart.
    float zoom = -1.0f, wrongKind = -1.0f;
    int jumps = -1, asInt = -1, absent = -1;
    bool flight = true, live = false;
    settings.BindFloat("camera_zoom", &zoom, nullptr);
    settings.BindInt("num_jumps", &jumps, nullptr);
    settings.BindBool("flight", &flight, nullptr);
    settings.BindBool("live_values", &live, nullptr);
    // The file gives "shared" as a float and later as an int; the int won, so a float binding no
    // longer fits.
    settings.BindFloat("shared", &wrongKind, nullptr);  // now an int setting
    settings.BindInt("camera_zoom", &asInt, nullptr);
    settings.BindInt("missing", &absent, nullptr);

    EXPECT_FLOAT_EQ(zoom, 1.5f);
    EXPECT_EQ(jumps, 2);
    EXPECT_FALSE(flight);
    EXPECT_TRUE(live);
    EXPECT_FLOAT_EQ(wrongKind, -1.0f);
    EXPECT_EQ(asInt, -1);
    EXPECT_EQ(absent, -1);
    EXPECT_EQ(settings.FindSetting("camera_zoom")->m_bindings.size(), 1u);
    // A refused bind leaves no binding behind either, so a later Refresh can't write a float
    // through it.
    EXPECT_EQ(settings.FindSetting("shared")->m_bindings.size(), 0u);
}

TEST_F(GameSettingsTest, RefreshWritesBoundVariablesAndCallsBackOnlyOnChange) {
    QirGameSettings settings(evds, kFixture);
    float a = 0.0f, b = 0.0f;
    int jumps = 0;
    bool flight = true;
    // Two variables on one setting, to see that both are written and that each gets its own
    // callback.
    settings.BindFloat("camera_zoom", &a, RecordCall);
    settings.BindFloat("camera_zoom", &b, RecordCall);
    settings.BindInt("num_jumps", &jumps, RecordCall);
    settings.BindBool("flight", &flight, RecordCall);

    // Unchanged values are written again, without callbacks.
    g_called.clear();
    // Overwriting the variables changes nothing in the settings, whose stored values still match
    // the events; that is why Refresh restores them silently.
    a = b = 0.0f;
    jumps = 0;
    flight = true;
    settings.Refresh();
    EXPECT_FLOAT_EQ(a, 1.5f);
    EXPECT_FLOAT_EQ(b, 1.5f);
    EXPECT_EQ(jumps, 2);
    EXPECT_FALSE(flight);
    EXPECT_TRUE(g_called.empty());

    // New values reach every binding; each binding's callback gets its own
    // variable, in binding order.
    EventOf(settings.FindSetting("camera_zoom"))->SetProperty("value", NuvAny(2.5f));
    EventOf(settings.FindSetting("flight"))->SetProperty("value", NuvAny(true));
    settings.Refresh();
    EXPECT_FLOAT_EQ(a, 2.5f);
    EXPECT_FLOAT_EQ(b, 2.5f);
    EXPECT_TRUE(flight);
    EXPECT_EQ(jumps, 2);
    // camera_zoom went from 1.5 to 2.5 and calls twice, flight from false to true and calls once;
    // num_jumps stayed at 2 and is absent.
    EXPECT_EQ(g_called, (std::vector<void*>{&a, &b, &flight}));

    // A vanished "value" reads 0.
    g_called.clear();
    // An empty value takes the place of the number. Going from 2 to 0 counts as a change, so the
    // callback runs.
    EventOf(settings.FindSetting("num_jumps"))->GetOrCreateProperties().SetValue("value", NuvAny());
    settings.Refresh();
    EXPECT_EQ(jumps, 0);
    EXPECT_EQ(g_called, (std::vector<void*>{&jumps}));
    // The list holds the address of a local variable that is about to go away.
    g_called.clear();
}

// A callback that unbinds its own variable, or a later one, during Refresh.
QirGameSettings* g_unbindFrom = nullptr;
// A second variable to unbind in the same callback; null when the callback should remove its own
// alone.
void* g_unbindAlso = nullptr;
// Changes the list of bindings while Refresh is walking through it, which is the case under test.
// The binding that is running is removed first, then the optional other one.
void UnbindSelf(void* variable) {
    g_called.push_back(variable);
    g_unbindFrom->Unbind(variable);
    if (g_unbindAlso) g_unbindFrom->Unbind(g_unbindAlso);
}

TEST_F(GameSettingsTest, RefreshReachesEveryBindingWhenACallbackUnbinds) {
    QirGameSettings settings(evds, kFixture);
    g_unbindFrom = &settings;
    float a = 0.0f, b = 0.0f, c = 0.0f;
    // The binding that removes itself comes first. Taking a out of a, b, c moves b to index 0, so
    // a walk that simply went on to index 1 would skip it.
    settings.BindFloat("camera_zoom", &a, UnbindSelf);
    settings.BindFloat("camera_zoom", &b, RecordCall);
    settings.BindFloat("camera_zoom", &c, RecordCall);

    // Unbinding its own variable leaves the next binding in place.
    g_called.clear();
    EventOf(settings.FindSetting("camera_zoom"))->SetProperty("value", NuvAny(2.5f));
    settings.Refresh();
    EXPECT_FLOAT_EQ(b, 2.5f);
    EXPECT_EQ(g_called, (std::vector<void*>{&a, &b, &c}));
    // Only the callback's own binding is gone; b and c remain.
    EXPECT_EQ(settings.FindSetting("camera_zoom")->m_bindings.size(), 2u);

    // A binding removed by an earlier callback is neither written nor called.
    settings.Unbind(&b);
    settings.Unbind(&c);
    // Rebuilds the list as a, c, so that the callback of a removes a binding Refresh has not
    // reached yet.
    settings.BindFloat("camera_zoom", &a, UnbindSelf);
    settings.BindFloat("camera_zoom", &c, RecordCall);
    g_unbindAlso = &c;
    g_called.clear();
    // Binding c copied the current value into it, so it is reset to make a write by Refresh
    // visible.
    c = 0.0f;
    EventOf(settings.FindSetting("camera_zoom"))->SetProperty("value", NuvAny(3.5f));
    settings.Refresh();
    EXPECT_EQ(g_called, (std::vector<void*>{&a}));
    // The 0 also shows that Refresh writes and calls binding by binding; writing all the variables
    // before the first callback would have changed c.
    EXPECT_FLOAT_EQ(c, 0.0f);
    g_unbindAlso = nullptr;
    // The pointer refers to a local object, so it must not survive the test.
    g_unbindFrom = nullptr;
    g_called.clear();
}

TEST_F(GameSettingsTest, UnbindRemovesTheFirstMatchInEverySetting) {
    QirGameSettings settings(evds, kFixture);
    float shared = 0.0f, other = 0.0f;
    // The same variable is bound twice on purpose: duplicates are kept as separate bindings.
    settings.BindFloat("camera_zoom", &shared, nullptr);
    settings.BindFloat("camera_zoom", &shared, nullptr);
    settings.BindFloat("camera_zoom", &other, nullptr);
    settings.BindFloat("no_range", &shared, nullptr);

    // One call takes one binding from each setting: camera_zoom goes from three to two, no_range
    // from one to none.
    settings.Unbind(&shared);
    EXPECT_EQ(settings.FindSetting("camera_zoom")->m_bindings.size(), 2u);
    EXPECT_EQ(settings.FindSetting("no_range")->m_bindings.size(), 0u);

    // A value other than 1.5, so a binding wrongly left on no_range would have something different
    // to write.
    EventOf(settings.FindSetting("no_range"))->SetProperty("value", NuvAny(4.0f));
    shared = 0.0f;
    settings.Refresh();
    EXPECT_FLOAT_EQ(shared, 1.5f);  // the second camera_zoom binding still writes

    // The second call removes the duplicate that the first one left.
    settings.Unbind(&shared);
    shared = 0.0f;
    settings.Refresh();
    EXPECT_FLOAT_EQ(shared, 0.0f);  // no binding of it is left
    EXPECT_FLOAT_EQ(other, 1.5f);
}

TEST_F(GameSettingsTest, MissingFileOrManagerGivesEmptySettingsAndOneError) {
    {
        // The log comes before the settings, so it hears the errors of their constructor and is
        // destroyed after them.
        ErrorCount log;
        QirGameSettings settings(evds, "fs:no_such_settings.xml");
        EXPECT_EQ(settings.GetSettingCount(), 0);
        EXPECT_FALSE(settings.IsContainerLoaded());
        float untouched = 3.0f;
        // Binding and refreshing empty settings do nothing and report nothing; the one error
        // counted below is the failed load.
        settings.BindFloat("camera_zoom", &untouched, nullptr);
        settings.Refresh();
        EXPECT_FLOAT_EQ(untouched, 3.0f);
        EXPECT_EQ(log.errors.size(), 1u);
    }
    {
        ErrorCount log;
        // Without a container manager no load can be attempted, and the result is the same: no
        // settings and one error.
        QirGameSettings settings(nullptr, kFixture);
        EXPECT_EQ(settings.GetSettingCount(), 0);
        EXPECT_EQ(log.errors.size(), 1u);
    }
    // Destroying the settings also clears the global instance, so Get never returns a dead object.
    EXPECT_EQ(QirGameSettings::Get(), nullptr);
    // The failed load must not leave an empty container registered under its name.
    EXPECT_EQ(evds->GetContainerCount(), 0);
}

TEST_F(GameSettingsTest, DestructionReleasesOnlyItsOwnReference) {
    // The test takes a reference of its own first, so the count is 1 here and 2 while the settings
    // live.
    ASSERT_NE(evds->LoadContainer(kFixture, 11, "", 0), nullptr);
    {
        QirGameSettings settings(evds, kFixture);
        EXPECT_EQ(evds->FindContainer(kFixture)->GetReferenceCount(), 2);
    }
    ASSERT_NE(evds->FindContainer(kFixture), nullptr);
    // The settings gave back one reference, not the container itself; the test's own remains.
    EXPECT_EQ(evds->FindContainer(kFixture)->GetReferenceCount(), 1);
    // Gives up the last reference, and with it the container leaves the manager.
    evds->FreeContainer(kFixture);
    EXPECT_EQ(evds->GetContainerCount(), 0);
}

TEST_F(GameSettingsTest, ShippedSettingsFileIsAContainer) {
    ErrorCount log;
    QirGameSettings settings(evds, kQirGameSettingsPath);
    // Checks that the file loads without an error of the settings; how many settings it holds is
    // left open, so the data can change freely.
    EXPECT_TRUE(settings.IsContainerLoaded());
    EXPECT_TRUE(log.errors.empty());
}

// The engine's own start-up registration (no hand-made property reader)
// loading the animation-container fixture of game settings.
class EngineRegisteredGameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.mounted);
        // Borrowed from the services, which own it, so TearDown has nothing to delete.
        evds = services.evds;
    }
    void TearDown() override { ASSERT_EQ(chdir(savedCwd.c_str()), 0); }

    static std::string CurrentDirectory() {
        char cwd[4096];
        return getcwd(cwd, sizeof(cwd)) ? cwd : "";
    }

    // Members are initialised in the order of declaration, so the directory is read before the
    // services below are constructed and mount their folder. Swapping the two would save the wrong
    // directory.
    std::string savedCwd = CurrentDirectory();
    zovtest::EngineServices services{zovtest::SourcePath("tests/fixtures/data/evds").c_str()};
    NuvTypeRegistry* registry = nullptr;
    NuvEVDS* evds = nullptr;
};

TEST_F(EngineRegisteredGameSettingsTest, EverySettingLoadsWithNameValueAndRange) {
    // The same path as the other fixture uses, but the services are given a different folder, so
    // this is another file with other settings.
    QirGameSettings settings(evds, "fs:game_settings.xml");
    ASSERT_TRUE(settings.IsContainerLoaded());

    // A bool setting keeps no range, whatever the file gives.
    const ExpectedSetting cases[] = {
        {"camera_zoom_initial", QirGameSettings::KIND_FLOAT, 1.25f, 0.5f, 3.0f},
        {"unicorn_num_jumps", QirGameSettings::KIND_INT, 2, 1, 5},
        {"camera_target_offset_x", QirGameSettings::KIND_FLOAT, -2.5f, -10.0f, 10.0f},
        {"unicorn_debug_flight_always_enabled", QirGameSettings::KIND_BOOL, 0, 0, 0},
        {"unicorn_jump_velocity_y", QirGameSettings::KIND_FLOAT, 14.5f, 5.0f, 30.0f},
        {"background_whale_trigger_score", QirGameSettings::KIND_INT, 2500, 0, 100000},
        {"use_live_debug_values", QirGameSettings::KIND_BOOL, 1, 0, 0},
    };
    for (const ExpectedSetting& c : cases) ExpectSetting(settings, c);
    // As many settings as rows above, so the file adds none that the table doesn't check.
    EXPECT_EQ(settings.GetSettingCount(), 7);
    EXPECT_EQ(settings.FindSetting("Error"), nullptr);  // every event has its "name"
}

}  // namespace
