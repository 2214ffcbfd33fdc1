// Animation containers: loading with reference counts and element handles,
// graphs, event look-up, and instances playing over a container.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "FileSystemFixture.h"
#include "NuvAny.h"
#include "NuvEVDS.h"
#include "NuvEVDSContainer.h"
#include "NuvEVDSInstance.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvHandleManager.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvNURBSSpline.h"
#include "NuvObjectFactory.h"
#include "NuvObjectProperties.h"
#include "NuvRelativeFileSystemDriver.h"
#include "NuvSerialiser.h"
#include "NuvStreamingPackFileDriver.h"
#include "NuvStreamMemory.h"
#include "NuvSubObjectSerialiserProperties.h"
#include "NuvTypeRegistry.h"
#include "ZovTestSupport.h"
#include "ZovZipWriter.h"

namespace {

// The properties of any object, created when a file gives some.
class PropertiesMember : public NuvTypeMember {
public:
    // Asking for the address creates the properties as a side effect, so even a caller that merely
    // looks gives the object some. The downcast holds because SetUp adds the attribute using this
    // member to NuvObject's own record.
    void* Locate(NuvRuntimeType* object) const override {
        return object ? &static_cast<NuvObject*>(object)->GetOrCreateProperties() : nullptr;
    }
};

// A registry that knows the object base, properties, splines and the
// container classes, with its own object factory.
class EVDSTest : public ::testing::Test {
protected:
    // The order matters: the drivers are mounted before a container path can be opened, and the
    // base type is registered before a type that names it as its parent. The working directory is
    // saved first so that TearDown can return to it.
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        savedCwd = cwd;
        NuvFilePath::InitialisePool(256, 0);
        NuvLinuxFileSystemDriver* fs =
            new NuvLinuxFileSystemDriver(zovtest::SourcePath("tests/fixtures/data/evds").c_str());
        ASSERT_TRUE(NuvFileSystem::Mount("fs", fs));
        ASSERT_TRUE(NuvFileSystem::Mount("tmp", new NuvRelativeFileSystemDriver(fs, tmp.dir().c_str())));

        // The names given here are the tags that WriteContainer and Event put into files, so
        // renaming one on one side alone breaks loading.
        factory.RegisterInstancer("NuvEVDSContainer", new NuvDefaultInstancer<NuvObject, NuvEVDSContainer>());
        factory.RegisterInstancer("NuvEVDSPath", new NuvDefaultInstancer<NuvObject, NuvEVDSPath>());
        factory.RegisterInstancer("NuvEVDSGraph", new NuvDefaultInstancer<NuvObject, NuvEVDSGraph>());
        factory.RegisterInstancer("NuvEVDSZone", new NuvDefaultInstancer<NuvObject, NuvEVDSZone>());
        factory.RegisterInstancer("NuvEVDSEvent", new NuvDefaultInstancer<NuvObject, NuvEVDSEvent>());
        factory.RegisterInstancer("NuvNURBSSpline", new NuvDefaultInstancer<NuvObject, NuvNURBSSpline>());
        factory.RegisterInstancer("property", new NuvDefaultInstancer<NuvObject, NuvObjectPropertyRecord>());
        registry.AddObjectFactory(&factory);

        NuvLuaClassBinder base = NuvLuaClassBinder::Begin<NuvObject>(&registry, nullptr);
        base.AddMethodValue<NuvObject, uint32_t>("object_id", &NuvObject::GetId, &NuvObject::SetId,
                                                 NUV_TYPEID_UINT, "uint");
        NuvTypeAttribute properties;
        properties.name = "properties";
        properties.typeId = uint32_t(NuvTypeIdOfToken(NuvObjectProperties::GetStaticTypeToken()));
        properties.typeName = "NuvObjectProperties";
        properties.member = new PropertiesMember();
        properties.subObjectSerialiser = new NuvSubObjectSerialiserProperties();
        base.GetRecord()->AppendAttribute(properties);
        NuvObjectPropertyRecord::Register(&registry);
        NuvLuaClassBinder::Begin<NuvNURBSSpline>(&registry, "NuvObject");
        NuvRegisterEVDSTypes(&registry);
    }
    // Runs before the fixture's members are destroyed, so the file system is shut down while the
    // temporary directory and the registry still exist.
    void TearDown() override {
        NuvFileSystem::Shutdown();
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
    }

    // Writes a container file under tmp: and returns its engine path.
    std::string WriteContainer(const std::string& name, const std::string& body) {
        // The name is used twice, once on disk and once behind the tmp: mount, and both must lead
        // to the same file. The body goes in unescaped, so it must already be valid XML.
        filetest::WriteText(tmp.path() + "/" + name, "<NuvEVDSContainer>" + body + "</NuvEVDSContainer>");
        return "tmp:" + name;
    }

    zovtest::TempDir tmp{"evds"};
    std::string savedCwd;
    NuvObjectFactory<NuvObject, 16> factory;
    NuvTypeRegistry registry{1};
};

// A negative id leaves the object_id element out altogether, which is different from writing id 0.
// std::to_string prints the time with six decimals, so 0.5 becomes 0.500000.
std::string Event(int id, const char* name, const char* type, float time) {
    std::string s = "<NuvEVDSEvent>";
    if (id >= 0) s += "<object_id>" + std::to_string(id) + "</object_id>";
    return s + "<name>" + name + "</name><eventtype>" + type + "</eventtype><time>" + std::to_string(time) +
           "</time></NuvEVDSEvent>";
}

// Gives an empty text both when the property is missing and when Get returns null for it, so a
// comparison fails instead of following a null pointer.
const char* StringProperty(NuvObject* object, const char* name) {
    NuvAny* any = object->GetProperty(name);
    NuvString* text = any ? any->Get<NuvString>() : nullptr;
    return text ? text->c_str() : "";
}

}  // namespace

TEST_F(EVDSTest, LoadsElementsAndRegistersThemAtTheirIds) {
    filetest::LogCapture log;
    NuvEVDS evds(&registry, nullptr, 0, 5);
    NuvEVDSContainer* c = evds.LoadContainer("fs:intro_animation.xml", 11, "", 0);
    ASSERT_NE(c, nullptr);
    // The logged numbers hang together: the largest id, 100, plus 32 gives 132, which needs 8
    // bits. The saving is twice the difference in entries between tables of 11 and 8 bits, 2 x
    // (2048 - 256) = 3584.
    EXPECT_EQ(log.Count("** LoadContainer: fs:intro_animation.xml  (10->132) bits=8 (11) Saving 3584"), 1);
    EXPECT_STREQ(c->GetName(), "intro");
    EXPECT_EQ(c->GetKey(), "fs:intro_animation.xml");
    EXPECT_EQ(c->GetReferenceCount(), 1);
    EXPECT_EQ(evds.FindContainer("fs:intro_animation.xml"), c);
    ASSERT_NE(c->GetHandleManager(), nullptr);
    EXPECT_EQ(c->GetHandleManager(), evds.GetContainerHandleManager());

    ASSERT_EQ(c->GetEvents().size(), 3u);
    EXPECT_EQ(c->GetEvents()[2].GetEventType(), "end");
    EXPECT_FLOAT_EQ(c->GetEvents()[1].GetTime(), 0.5f);

    NuvEVDSPath* path = c->FindPath("camera");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetOrder(), 2);
    EXPECT_EQ(path->GetNormTable(), (NuvVector<float>{0.0f, 0.4f, 1.0f}));
    ASSERT_NE(path->GetSpline(), nullptr);
    EXPECT_EQ(path->GetSpline()->GetId(), 31u);

    NuvEVDSGraph* fade = c->FindGraph("fade");
    ASSERT_NE(fade, nullptr);
    ASSERT_EQ(fade->GetPoints().size(), 2u);
    EXPECT_EQ(fade->GetPoints()[1].flags, 7);
    EXPECT_FLOAT_EQ(fade->Evaluate(0.5f), 0.5f);

    NuvEVDSZone* zone = c->FindZone("start_area");
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->m_ZoneType, 2);
    EXPECT_EQ(zone->m_Origin.z, 3.0f);
    EXPECT_EQ(zone->m_Bounds.x, 4.0f);

    // Every element resolves through its own id in a table of 2^8 entries.
    NuvHandleManager* elements = c->GetElementHandleManager();
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(elements->GetIndexBits(), 8);
    // Three events, one graph, one path and one zone make up the six. The path's spline has id 31
    // but is not among them.
    EXPECT_EQ(elements->GetUsed(), 6);
    EXPECT_EQ(elements->GetObjectAt(10), &c->GetEvents()[0]);
    EXPECT_EQ(elements->GetObjectAt(20), fade);
    EXPECT_EQ(elements->GetObjectAt(30), path);
    EXPECT_EQ(elements->GetObjectAt(100), zone);
    EXPECT_EQ(elements->Resolve(zone->GetHandle()), zone);
}

// Loading the same path again returns the same object and raises its count, so each LoadContainer
// needs its own FreeContainer. Two loads are undone by two frees here, and the container, its
// instances and its handle go with the second.
TEST_F(EVDSTest, ReferenceCountsAndFree) {
    filetest::LogCapture log;
    NuvEVDS evds(&registry, nullptr, 0, 5);
    NuvEVDSContainer* first = evds.LoadContainer("fs:intro_animation.xml", 11, "", 0);
    NuvEVDSContainer* second = evds.LoadContainer("fs:intro_animation.xml", 11, "", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetReferenceCount(), 2);
    EXPECT_EQ(evds.GetContainerCount(), 1);
    EXPECT_EQ(log.Count("** Existing Container: fs:intro_animation.xml"), 1);

    NuvEVDSContainer* other = evds.LoadContainer("fs:game_settings.xml", 11, "", 0);
    ASSERT_NE(other, nullptr);
    // Owned instances: the freed container's go with it, the other's stay.
    evds.AddInstance(new NuvEVDSInstance(first, nullptr));
    evds.AddInstance(new NuvEVDSInstance(other, nullptr));
    evds.AddInstance(new NuvEVDSInstance(first, nullptr));
    NuvVector<NuvEVDSEventRef> refs;
    first->FindEvents("end", refs, "");
    ASSERT_EQ(refs.size(), 1u);

    evds.FreeContainer("fs:intro_animation.xml");
    // The log shows the count before it is lowered. With one reference left, the container, all
    // three instances and the event reference stay usable.
    EXPECT_EQ(log.Count("***** RefCount: 2"), 1);
    EXPECT_EQ(evds.FindContainer("fs:intro_animation.xml"), first);
    EXPECT_EQ(evds.GetInstanceCount(), 3);
    EXPECT_NE(refs[0].Resolve(), nullptr);

    evds.FreeContainer("fs:intro_animation.xml");
    EXPECT_EQ(log.Count("***** DoFree: fs:intro_animation.xml"), 1);
    EXPECT_EQ(evds.FindContainer("fs:intro_animation.xml"), nullptr);
    EXPECT_EQ(evds.GetContainerCount(), 1);
    EXPECT_EQ(evds.GetInstanceCount(), 1);
    EXPECT_EQ(evds.GetContainerHandleManager()->GetUsed(), 1);

    // An unknown key logs its first line only.
    const size_t lines = log.texts.size();
    // The line count taken before the call shows that exactly one line is added, so neither a
    // RefCount nor a DoFree line follows for a key that is not loaded.
    evds.FreeContainer("fs:none.xml");
    ASSERT_EQ(log.texts.size(), lines + 1);
    EXPECT_EQ(log.texts.back(), "***** FreeContainer: fs:none.xml");
}

// The result is the number of bits needed to write largest + 32. For 95 the sum is 127, which fits
// 7 bits; for 96 it is 128, which takes 8. The highest id gives 4294967327 and so 33 bits: a sum
// cut to 32 bits would wrap to 31 and give 5.
TEST_F(EVDSTest, ElementTableBits) {
    struct Case {
        uint32_t largest;
        int bits;
    };
    for (const Case& c :
         {Case{0, 6}, Case{95, 7}, Case{96, 8}, Case{100, 8}, Case{4000, 12}, Case{0xFFFFFFFFu, 33}}) {
        EXPECT_EQ(NuvEVDS::ElementTableBits(c.largest), c.bits) << c.largest;
    }
}

TEST_F(EVDSTest, ElementsWithoutIdsAndIdsTooLarge) {
    filetest::LogCapture log;
    NuvEVDS evds(&registry, nullptr, 0, 5);
    // No ids at all: the table is sized for 0 + 32 and nothing is registered.
    std::string none = WriteContainer(
        "none.xml", "<events>" + Event(-1, "a", "cue", 0) + Event(-1, "b", "cue", 1) + "</events>");
    NuvEVDSContainer* c = evds.LoadContainer(none.c_str(), 4, "", 0);
    ASSERT_NE(c, nullptr);
    // A 4-bit table would have 16 entries and the one built has 64, so the saving is negative: 2 x
    // (16 - 64) = -96. The 4 passed in does not hold the table down.
    EXPECT_EQ(log.Count("** LoadContainer: tmp:none.xml  (0->32) bits=6 (4) Saving -96"), 1);
    EXPECT_EQ(c->GetElementHandleManager()->GetUsed(), 0);
    NuvVector<NuvEVDSEventRef> refs;
    c->FindEvents("cue", refs, "");
    ASSERT_EQ(refs.size(), 2u);
    // FindEvents still finds both events, but a reference resolves through the element table, and
    // an event without an id has no entry there.
    EXPECT_EQ(refs[0].Resolve(), nullptr);

    // An id past what a handle can index is refused; the rest register.
    std::string big =
        WriteContainer("big.xml", "<events>" + Event(3, "a", "cue", 0) + Event(-1, "b", "cue", 0) +
                                      Event(40000, "c", "cue", 1) + "</events>");
    // 40000 + 32 needs 16 bits, but the table stops at 15, which gives positions 0 to 32767. Id
    // 40000 lies beyond that and event b has no id, so only event a takes an entry. The load as a
    // whole still succeeds.
    NuvEVDSContainer* d = evds.LoadContainer(big.c_str(), 11, "", 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetElementHandleManager()->GetIndexBits(), 15);
    EXPECT_EQ(d->GetElementHandleManager()->GetUsed(), 1);
    EXPECT_EQ(d->GetEvents()[0].GetHandleManager(), d->GetElementHandleManager());
    EXPECT_FALSE(d->GetEvents()[2].GetHandle().IsValid());
    EXPECT_EQ(log.Count("** LoadContainer: tmp:big.xml element id 40000 does not fit 15 index bits"), 1);
}

// Three ways to fail: a graph point with four numbers instead of five, a file whose root is an
// event, and a file that does not exist. The full file differs from the short one by a single
// number and loads, so that number is what makes the short one fail.
TEST_F(EVDSTest, FilesWithoutAContainerLoadNothing) {
    NuvEVDS evds(&registry, nullptr, 0, 5);
    std::string shortPoint =
        WriteContainer("short.xml",
                       "<graphs><NuvEVDSGraph><points><entry>0,0,0,0,0</entry><entry>1,1,0,0</entry></points>"
                       "</NuvEVDSGraph></graphs>");
    filetest::WriteText(tmp.path() + "/event.xml", Event(1, "a", "cue", 0));
    std::string fullPoint = WriteContainer(
        "full.xml",
        "<graphs><NuvEVDSGraph><points><entry>0,0,0,0,0</entry><entry>1,1,0,0,0</entry></points>"
        "</NuvEVDSGraph></graphs>");
    ASSERT_NE(evds.LoadContainer(fullPoint.c_str(), 11, "", 0), nullptr);
    evds.FreeContainer(fullPoint.c_str());
    for (const char* path : {shortPoint.c_str(), "tmp:event.xml", "tmp:missing.xml"}) {
        EXPECT_EQ(evds.LoadContainer(path, 11, "", 0), nullptr) << path;
    }
    EXPECT_EQ(evds.GetContainerCount(), 0);
    EXPECT_EQ(evds.GetContainerHandleManager()->GetUsed(), 0);
}

TEST_F(EVDSTest, GraphPointTextForm) {
    NuvSerialiser* text = registry.FindSerialiser(NUV_SERIALISER_TEXT, NuvEVDSGraphPointTypeId());
    ASSERT_NE(text, nullptr);
    ASSERT_NE(registry.FindSerialiser(NUV_SERIALISER_BINARY, NuvEVDSGraphPointTypeId()), nullptr);
    NuvEVDSGraph::GraphPoint point{1.5f, -2.0f, 0.25f, 4.0f, 9};
    NuvStreamMemory out(0);
    ASSERT_TRUE(text->Write(&point, &out));
    EXPECT_EQ(std::string((const char*)out.GetBuffer(), out.GetLength()),
              "1.500000,-2.000000,0.250000,4.000000,9");

    // Missing parts read 0 and fail; what was read is kept.
    std::string partial = "3,4,5";
    NuvStreamMemory in((void*)partial.data(), partial.size(), partial.size(), 0);
    // Every field starts at 9, so one that was set to 0 can be told from one that was left alone.
    NuvEVDSGraph::GraphPoint read{9, 9, 9, 9, 9};
    EXPECT_FALSE(text->Read(&in, &read));
    EXPECT_EQ(read.x, 3.0f);
    EXPECT_EQ(read.inSlope, 5.0f);
    EXPECT_EQ(read.outSlope, 0.0f);
    EXPECT_EQ(read.flags, 0);
}

// Between two points the curve is a cubic through both ends with the given slopes. With flat ends
// at 0 and 1, x = 0.25 gives x squared times (3 - 2x), 0.0625 x 2.5 = 0.15625. Before the first
// point and after the last the end value holds, a single point gives its own value, and an empty
// graph gives 0.
TEST_F(EVDSTest, GraphEvaluation) {
    NuvEVDSGraph ease;
    ease.GetPoints() = {{0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}};
    NuvEVDSGraph steep;  // slopes and a middle point; a zero-width segment
    // From (0, 0) to (1, 2) both inner slopes are 2, so this stretch is a straight line and x =
    // 0.5 gives 1. At x = 1 two points compete and the later one, 5, wins. x = 2 lies halfway from
    // 5 down to 1 and gives 3.
    steep.GetPoints() = {{0, 0, 0, 2, 0}, {1, 2, 2, 0, 0}, {1, 5, 0, 0, 0}, {3, 1, 0, 0, 0}};
    NuvEVDSGraph single;
    single.GetPoints() = {{2, 7, 0, 0, 0}};
    NuvEVDSGraph empty;
    struct Case {
        const NuvEVDSGraph* graph;
        float x;
        float y;
    };
    for (const Case& c : {Case{&ease, 0.5f, 0.5f}, Case{&ease, 0.25f, 0.15625f}, Case{&ease, -1.0f, 0.0f},
                          Case{&ease, 0.0f, 0.0f}, Case{&ease, 1.0f, 1.0f}, Case{&ease, 4.0f, 1.0f},
                          Case{&steep, 0.5f, 1.0f}, Case{&steep, 1.0f, 5.0f}, Case{&steep, 2.0f, 3.0f},
                          Case{&single, -5.0f, 7.0f}, Case{&single, 5.0f, 7.0f}, Case{&empty, 1.0f, 0.0f}}) {
        EXPECT_NEAR(c.graph->Evaluate(c.x), c.y, 1e-6f) << c.x;
    }
    // Two points at the same x in the middle: the segment has no width.
    NuvEVDSGraph flat;
    flat.GetPoints() = {{0, 1, 0, 0, 0}, {1, 2, 0, 0, 0}, {1, 9, 0, 0, 0}, {2, 3, 0, 0, 0}};
    EXPECT_FLOAT_EQ(flat.Evaluate(1.0f), 9.0f);
    // The same at the start: a step reaches its second value at its x.
    NuvEVDSGraph step;
    step.GetPoints() = {{1, 2, 0, 0, 0}, {1, 9, 0, 0, 0}};
    EXPECT_FLOAT_EQ(step.Evaluate(0.5f), 2.0f);
    EXPECT_FLOAT_EQ(step.Evaluate(1.0f), 9.0f);
}

TEST_F(EVDSTest, PathPosition) {
    NuvEVDSPath path;
    EXPECT_EQ(path.GetPosition(0.5f).x, 0.0f);
    NuvNURBSSpline* spline = new NuvNURBSSpline();
    path.SetSpline(spline);
    EXPECT_EQ(path.GetPosition(0.5f).y, 0.0f);
    spline->AddControlPoint(NuvVector3{1, 2, 3}, 1.0f);
    EXPECT_EQ(path.GetPosition(0.7f).z, 3.0f);
    spline->AddControlPoint(NuvVector3{3, 2, 3}, 1.0f);
    // Knots are built after the last control point is in, since their number depends on the number
    // of points.
    spline->BuildDefaultKnots();
    EXPECT_NEAR(path.GetPosition(0.5f).x, 2.0f, 1e-4f);

    // Copies clone the spline, moves hand it over: each is deleted once.
    NuvVector<NuvEVDSPath> paths;
    paths.push_back(path);
    paths.push_back(std::move(path));
    // The moved-from path must let go of its pointer, or two paths would delete the same spline.
    EXPECT_EQ(path.GetSpline(), nullptr);
    EXPECT_EQ(paths[1].GetSpline(), spline);
    EXPECT_NE(paths[0].GetSpline(), spline);
    EXPECT_NEAR(paths[0].GetPosition(0.5f).x, 2.0f, 1e-4f);
}

TEST_F(EVDSTest, ASplineAttributeOfAnotherTypeIsNoSpline) {
    NuvEVDS evds(&registry, nullptr, 0, 5);
    std::string odd =
        WriteContainer("odd.xml", "<paths><NuvEVDSPath><name>p</name><spline>" + Event(1, "x", "cue", 0) +
                                      "</spline></NuvEVDSPath></paths>");
    NuvEVDSContainer* c = evds.LoadContainer(odd.c_str(), 11, "", 0);
    // An event in the spline slot does not fail the load. The slot stays empty, and the path
    // answers like one that was given no spline.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetPaths()[0].GetSpline(), nullptr);
    EXPECT_EQ(c->GetPaths()[0].GetPosition(1.0f).x, 0.0f);
}

TEST_F(EVDSTest, GameSettingEventsInFileOrderWithProperties) {
    NuvEVDS evds(&registry, nullptr, 0, 5);
    NuvEVDSContainer* c = evds.LoadContainer("fs:game_settings.xml", 11, "", 0);
    ASSERT_NE(c, nullptr);

    NuvVector<NuvEVDSEventRef> floats;
    c->FindEvents("FloatGameSetting", floats, "");
    std::vector<std::string> names;
    for (const NuvEVDSEventRef& ref : floats) {
        NuvEVDSEvent* event = ref.Resolve();
        ASSERT_NE(event, nullptr);
        names.push_back(StringProperty(event, "name"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"camera_zoom_initial", "camera_target_offset_x",
                                               "unicorn_jump_velocity_y"}));
    NuvEVDSEvent* zoom = floats[0].Resolve();
    EXPECT_EQ(*zoom->GetProperty("value")->Get<float>(), 1.25f);
    EXPECT_EQ(*zoom->GetProperty("min")->Get<float>(), 0.5f);
    EXPECT_EQ(*zoom->GetProperty("max")->Get<float>(), 3.0f);
    EXPECT_STREQ(StringProperty(zoom, "display_name"), "Initial zoom");

    // Appends; a name narrows the type.
    c->FindEvents("IntGameSetting", floats, "background_whale_trigger_score");
    ASSERT_EQ(floats.size(), 4u);
    NuvEVDSEvent* whale = floats[3].Resolve();
    EXPECT_EQ(*whale->GetProperty("value")->Get<int>(), 2500);
    EXPECT_EQ(*whale->GetProperty("max")->Get<int>(), 100000);

    NuvVector<NuvEVDSEventRef> bools;
    c->FindEvents("BoolGameSetting", bools, "");
    ASSERT_EQ(bools.size(), 2u);
    EXPECT_EQ(*bools[1].Resolve()->GetProperty("value")->Get<int>(), 1);
    NuvVector<NuvEVDSEventRef> none;
    // Types are compared with their case: the same letters in lower case find nothing.
    c->FindEvents("floatgamesetting", none, "");
    EXPECT_TRUE(none.empty());
}

// ---------------------------------------------------------------------------
// Instances

namespace {

// Keeps every call as text: "event <name>", "updated <time>", "wrap".
class Recorder : public NuvEVDSListener {
public:
    // The name is stored before the hook runs, because a hook may free the container and the event
    // with it.
    void OnEvent(NuvEVDSEvent* event, NuvEVDSInstance* instance) override {
        calls.push_back(std::string("event ") + event->GetName());
        if (onEvent) onEvent(event, instance);
    }
    void OnUpdated(NuvEVDSInstance* instance) override {
        char text[32];
        snprintf(text, sizeof(text), "updated %g", instance->GetTime());
        calls.push_back(text);
    }
    void OnWrap(NuvEVDSInstance*) override { calls.push_back("wrap"); }
    // Swapping leaves calls empty, so each check sees what happened since the last Take and
    // nothing older.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> calls;
    std::function<void(NuvEVDSEvent*, NuvEVDSInstance*)> onEvent;
};

using Calls = std::vector<std::string>;

// A container registered in a small table, with events at 0, 1, 2 and 3.
class EVDSInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* names[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            NuvEVDSEvent e;
            e.m_Name = names[i];
            e.m_EventType = "cue";
            e.m_Time = float(i);
            container.m_Events.push_back(e);
        }
        // Instances reach the container through this table, which is why unregistering it is
        // enough to stop them in FreedContainerStopsTheInstance.
        handles.Register(&container, NuvHandleManager::kAnyIndex);
    }
    NuvHandleManager handles{4, 15};
    NuvEVDSContainer container;
    Recorder listener;
};

}  // namespace

TEST_F(EVDSInstanceTest, ResetReportsTheStartThenPlays) {
    NuvEVDSEvent extra;
    extra.m_Name = "a2";
    container.m_Events.insert(container.m_Events.begin() + 1, extra);  // second event at 0
    NuvEVDSInstance play(&container, &listener);
    play.Reset();
    EXPECT_EQ(listener.Take(), (Calls{"event a", "event a2", "updated 0"}));
    EXPECT_EQ(play.GetSpeed(), 1.0f);
    // The index names the next event ahead: 0 and 1 were both reported at time 0, so b, now at 2,
    // comes next.
    EXPECT_EQ(play.GetEventIndex(), 2);
}

// Before a Reset or a seek, an instance has speed 0 and nowhere to go, so Update makes no call at
// all, not even OnUpdated. Seek just notes the target; the next Update moves there and reports the
// events on the way, here a and b.
TEST_F(EVDSInstanceTest, FreshInstanceWaitsForASeek) {
    NuvEVDSInstance play(&container, &listener);
    play.Update(5.0f, 0);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(play.GetTime(), 0.0f);
    play.Seek(1.0f, true);
    play.Update(5.0f, 0);  // the seek moves, speed 0 does not
    EXPECT_EQ(listener.Take(), (Calls{"event a", "event b", "updated 1"}));
    play.Update(5.0f, 0);
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(EVDSInstanceTest, PlaysBothWaysReportingEventsAtTheExactTime) {
    NuvEVDSInstance play(&container, &listener);
    play.Reset();
    listener.Take();
    struct Step {
        float dt;
        bool reverse;  // direction for this step
        Calls calls;
    };
    const Step steps[] = {
        {0.5f, false, {"updated 0.5"}},
        {0.5f, false, {"event b", "updated 1"}},  // exactly at b
        {1.5f, false, {"event c", "updated 2.5"}},
        {0.5f, true, {"event c", "updated 2"}},  // turning: c is behind, d is not reported
        {1.0f, true, {"event b", "updated 1"}},  // exactly at b backwards
        {2.0f, true, {"event a", "updated -1"}},
        {1.0f, false, {"event a", "updated 0"}},  // forwards again, reaching a
        {3.5f, false, {"event b", "event c", "event d", "updated 3.5"}},
    };
    for (const Step& s : steps) {
        play.SetReverse(s.reverse);
        play.Update(s.dt, 0);
        EXPECT_EQ(listener.Take(), s.calls) << "dt " << s.dt << (s.reverse ? " backwards" : " forwards");
    }
}

// Against the direction means to an earlier time when playing forwards and to a later one when
// playing backwards. Such a seek calls OnWrap and starts again from the end where that direction
// begins, so going from 3 to 0 reports a. An update of 0 seconds carries out the seek without
// adding time.
TEST_F(EVDSInstanceTest, SeeksAgainstTheDirectionWrap) {
    NuvEVDSInstance play(&container, &listener);
    play.Reset();
    play.Update(3.0f, 0);
    listener.Take();

    play.Seek(0.0f, true);
    play.Update(0.0f, 0);
    EXPECT_EQ(listener.Take(), (Calls{"wrap", "event a", "updated 0"}));

    play.Seek(2.0f, true);  // along the direction: no wrap, passes b and c
    play.Update(0.0f, 0);
    EXPECT_EQ(listener.Take(), (Calls{"event b", "event c", "updated 2"}));

    // The silence covers this one seek, but the place among the events still moves: at 0.5 the
    // next one ahead is b, which the following update reports.
    play.Seek(0.5f, false);  // silent: neither the wrap nor the events
    play.Update(0.0f, 0);
    EXPECT_EQ(listener.Take(), (Calls{"updated 0.5"}));
    play.Update(0.5f, 0);
    EXPECT_EQ(listener.Take(), (Calls{"event b", "updated 1"}));

    // Backwards, a seek ahead wraps to the last event.
    play.SetReverse(true);
    play.Seek(3.0f, true);
    play.Update(0.0f, 0);
    EXPECT_EQ(listener.Take(), (Calls{"wrap", "event d", "updated 3"}));

    // A reset drops a pending silent seek with its silence.
    play.Seek(2.0f, false);
    play.Reset();
    listener.Take();
    play.Update(1.0f, 0);
    EXPECT_EQ(listener.Take(), (Calls{"event b", "updated 1"}));
}

// A turn asked for inside a callback takes effect when the update ends, so c is still reported
// forwards. The clock then stands at 2, right on c, and going back reports c a second time because
// it now lies behind.
TEST_F(EVDSInstanceTest, DirectionChangeDuringAnUpdateWaitsForItsEnd) {
    NuvEVDSInstance play(&container, &listener);
    play.Reset();
    listener.Take();
    listener.onEvent = [&](NuvEVDSEvent* e, NuvEVDSInstance* i) {
        if (std::string(e->GetName()) == "b") {
            i->SetReverse(true);
            EXPECT_FALSE(i->IsReverse());
        }
    };
    play.Update(2.0f, 0);
    EXPECT_EQ(listener.Take(), (Calls{"event b", "event c", "updated 2"}));
    EXPECT_TRUE(play.IsReverse());
    listener.onEvent = nullptr;
    play.Update(0.5f, 0);
    EXPECT_EQ(listener.Take(), (Calls{"event c", "updated 1.5"}));
}

// A group that does not match skips the update entirely, and the time is not made up later: the
// next update adds 0.5 x 2 = 1 and lands on b.
TEST_F(EVDSInstanceTest, UpdateGroupAndScale) {
    container.m_UpdateGroup = 1;
    NuvEVDSInstance play(&container, &listener);
    play.Reset();
    listener.Take();
    play.Update(1.0f, 0);  // other group: nothing at all
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(play.GetTime(), 0.0f);
    play.SetTimeScale(2.0f);
    play.Update(0.5f, 3);  // any non-zero group matches
    EXPECT_EQ(listener.Take(), (Calls{"event b", "updated 1"}));
}

// Once the container has left its table, the instance acts like one built with no container:
// updating, resetting or turning it does nothing, and the speed of 1 set by the first Reset reads
// 0.
TEST_F(EVDSInstanceTest, FreedContainerStopsTheInstance) {
    NuvEVDSInstance play(&container, &listener);
    play.Reset();
    listener.Take();
    handles.Unregister(&container);
    play.Update(3.0f, 0);
    play.Reset();
    play.SetReverse(true);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(play.GetSpeed(), 0.0f);
    EXPECT_FALSE(play.IsReverse());
    NuvEVDSInstance orphan(nullptr, &listener);
    orphan.Reset();
    orphan.Seek(1.0f, true);
    orphan.Update(1.0f, 0);
    EXPECT_TRUE(listener.calls.empty());
}

// The hook frees the container while NuvEVDS is updating its instances, which also removes the
// instance that is reporting. After such a callback no further call may be made, so not even the
// closing OnUpdated follows.
TEST_F(EVDSTest, ListenerThatFreesTheContainerMidUpdate) {
    NuvEVDS evds(&registry, nullptr, 0, 5);
    NuvEVDSContainer* c = evds.LoadContainer("fs:intro_animation.xml", 11, "", 0);
    ASSERT_NE(c, nullptr);
    Recorder listener;
    listener.onEvent = [&](NuvEVDSEvent* e, NuvEVDSInstance*) {
        if (std::string(e->GetName()) == "flash") evds.FreeContainer("fs:intro_animation.xml");
    };
    NuvEVDSInstance* owned = new NuvEVDSInstance(c, &listener);
    owned->Reset();
    evds.AddInstance(owned);
    NuvEVDSInstance* second = new NuvEVDSInstance(c, nullptr);
    second->Reset();
    evds.AddInstance(second);
    EXPECT_EQ(listener.Take(), (Calls{"event start", "updated 0"}));

    // Both instances were handed to evds and the container had one reference, so this free removes
    // them all. The pointers owned and second must not be used from here on.
    evds.Update(2.0f, 0);  // frees while the owned instance reports
    EXPECT_EQ(listener.Take(), (Calls{"event flash"}));
    EXPECT_EQ(evds.GetContainerCount(), 0);
    EXPECT_EQ(evds.GetInstanceCount(), 0);

    // The same from an instance the caller keeps, during a reset.
    c = evds.LoadContainer("fs:intro_animation.xml", 11, "", 0);
    ASSERT_NE(c, nullptr);
    listener.onEvent = [&](NuvEVDSEvent*, NuvEVDSInstance*) { evds.FreeContainer("fs:intro_animation.xml"); };
    // This one lives on the stack and is not added to evds, so it outlives the container. Reset
    // stops after the first event, without reaching the updated call, and the instance is left
    // with no container and speed 0.
    NuvEVDSInstance kept(c, &listener);
    kept.Reset();
    EXPECT_EQ(listener.Take(), (Calls{"event start"}));
    EXPECT_EQ(kept.GetSpeed(), 0.0f);
    EXPECT_EQ(kept.GetContainer(), nullptr);
}

// Both entries carry the same XML, so the wrong checksum alone makes the second one fail. The pack
// is written before it is mounted, and its driver is given a tmp: path, so the tmp mount from
// SetUp has to be in place.
TEST_F(EVDSTest, ContainerFromADamagedPackEntryLoadsNothing) {
    const std::string body = "<NuvEVDSContainer><name>packed</name><events>" + Event(1, "a", "cue", 0) +
                             "</events></NuvEVDSContainer>";
    zovtest::zip::Member damaged{"damaged.xml", body};
    damaged.declaredCrc = 0x1234;
    filetest::WriteText(tmp.path() + "/p.pak", zovtest::zip::Build({{"intact.xml", body}, damaged}));
    ASSERT_TRUE(NuvFileSystem::Mount("qlcmn", new NuvStreamingPackFileDriver("tmp:p.pak", 2, true)));
    NuvEVDS evds(&registry, nullptr, 0, 5);
    ASSERT_NE(evds.LoadContainer("qlcmn:intact.xml", 11, "", 0), nullptr);
    EXPECT_EQ(evds.LoadContainer("qlcmn:damaged.xml", 11, "", 0), nullptr);
    EXPECT_EQ(evds.GetContainerCount(), 1);
    evds.FreeContainer("qlcmn:intact.xml");
}
