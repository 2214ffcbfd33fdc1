// The start-up registration of the engine's core types, seen through the two
// readers that rely on it: resource-set files (central type database) and
// object files (type registry).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include "NuvAny.h"
#include "NuvCentralTypeDatabase.h"
#include "NuvCoreTypes.h"
#include "NuvEVDS.h"
#include "NuvEVDSContainer.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvHandleManager.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNURBSSpline.h"
#include "NuvObjectProperties.h"
#include "NuvObjectResource.h"
#include "NuvResourceSetResource.h"
#include "NuvStreamMemory.h"
#include "NuvStreamerXML.h"
#include "NuvStreamerXML2.h"
#include "NuvTypeRegistry.h"
#include "ResourceTestSupport.h"
#include "ZovTestSupport.h"

namespace {

// Checks that registering the core types lets XML files create them by element name. The fixture
// fills two separate tables: the central database, used by NuvStreamerXML, and a registry of its
// own, handed to NuvStreamerXML2. The tests feed text from memory or from temporary files, inspect
// the resulting objects and in places write them back to compare the text. Tests that mount a
// folder also shut the file system down and restore the working directory themselves, since the
// fixture does neither.
std::string Contents(NuvStreamMemory& s) {
    return std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.GetLength());
}

class CoreTypesTest : public restest::ResourceTest {
protected:
    void SetUp() override {
        restest::ResourceTest::SetUp();
        NuvLuaBindingInitialise(0);
        NuvRegisterCentralTypes(0, 2, 0, 512);
        registry = new NuvTypeRegistry(1);
        NuvRegisterCoreTypes(registry);
    }
    void TearDown() override {
        // The base class goes first, while the registry, the central types and the script binding
        // still exist; after it, this class's own set-up is undone in reverse order.
        restest::ResourceTest::TearDown();
        delete registry;
        NuvUnregisterCentralTypes();
        NuvLuaBindingShutdown();
    }

    // With a null existing object the reader creates one, which the caller has to delete.
    // Otherwise it fills the given object and returns that same pointer. No handle manager is
    // passed, so tests about handles build their own reader.
    NuvObject* ReadObjectFile(const std::string& xml, NuvObject* existing) {
        NuvStreamMemory in((void*)xml.data(), xml.size(), xml.size(), 0);
        NuvStreamerXML2 reader(0, registry, nullptr, true);
        return reader.ReadObject(&in, 0, existing);
    }

    NuvTypeRegistry* registry = nullptr;
};

}  // namespace

TEST_F(CoreTypesTest, ResourceSetFilesCreateTheCoreResourceTypes) {
    const std::string xml =
        "<NuvResourceSet><name>core</name><max_size>4</max_size><object_id>7</object_id><resources>"
        "<NuvObjectResource><name>obj</name><path>fs:objects/widget.xml</path></NuvObjectResource>"
        "<NuvResourceSetResource><name>inner</name><path>fs:resourcesets/sample.xml</path></"
        "NuvResourceSetResource>"
        "</resources></NuvResourceSet>";
    NuvStreamMemory in((void*)xml.data(), xml.size(), xml.size(), 0);
    NuvStreamerXML reader(0, true);
    NuvResourceSet* set = NuvCast<NuvResourceSet>(reader.ReadResource(&in, 0));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetId(), 7u);  // the id attribute reaches the object's own id
    // max_size is only the capacity: the file allows 4 entries but lists 2, so the count is 2.
    // Indexes follow the order in the file, with obj at 0 and inner at 1.
    ASSERT_EQ(set->GetCount(), 2);
    NuvObjectResource* object = NuvCast<NuvObjectResource>(set->GetResourceByIndex(0));
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetPath().GetFullPath().c_str(), "fs:objects/widget.xml");
    EXPECT_NE(NuvCast<NuvResourceSetResource>(set->GetResourceByIndex(1)), nullptr);

    NuvStreamMemory out(0);
    NuvStreamerXML writer(0, false);
    ASSERT_TRUE(writer.WriteResource(set, &out));
    const std::string text = Contents(out);
    EXPECT_NE(text.find("<object_id>7</object_id>"), std::string::npos) << text;
    // Each entry is written under its class name, the same element name the reader needs to pick
    // the type when the text is loaded again.
    EXPECT_NE(text.find("<resources><NuvObjectResource><name>obj</name>"), std::string::npos) << text;

    // A set asked for without parameters gets the next default name; the
    // instancer itself still wants a name in its parameter text.
    auto* setInstancer =
        static_cast<NuvResourceInstancer*>(NuvResourceFactory::Get()->GetInstancer("NuvResourceSet"));
    ASSERT_NE(setInstancer, nullptr);
    EXPECT_EQ(setInstancer->Instance(0, 0, ""), nullptr);
    NuvObject* unnamed = NuvCentralTypeDatabase::Get()->CreateObject(0, "NuvResourceSet", "");
    ASSERT_NE(NuvCast<NuvResourceSet>(unnamed), nullptr);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the name
    // starts with this prefix. Whatever follows the prefix is left unchecked.
    EXPECT_EQ(std::string(NuvCast<NuvResourceSet>(unnamed)->GetName()).rfind("ResourceSet", 0), 0u);

    // The core classes are script object types.
    EXPECT_NE(NuvLuaTypeDatabase::FindConverter("NuvResourceSet"), nullptr);
    EXPECT_EQ(NuvLuaTypeDatabase::FindConverter("property"), NuvLuaTypeDatabase::FindConverter("NuvObject"));
}

TEST_F(CoreTypesTest, ResourceSetsThatIncludeThemselvesAreRefused) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);  // the folder driver moves into its root
    zovtest::TempDir dir("sets");
    auto writeSet = [&](const char* file, const char* includes) {
        // The stream is a temporary that closes at the end of the statement, so each file is
        // complete on disk before anything loads it. Every set holds a single entry whose path
        // names the set to include.
        std::ofstream(dir.dir() + file)
            << "<NuvResourceSet><name>" << file << "</name><max_size>2</max_size><resources>"
            << "<NuvResourceSetResource><name>in_" << file << "</name><path>" << includes
            << "</path></NuvResourceSetResource></resources></NuvResourceSet>";
    };
    writeSet("self.xml", "fs:self.xml");
    writeSet("a.xml", "fs:b.xml");  // a -> b -> a
    writeSet("b.xml", "fs:a.xml");
    NuvFilePath::InitialisePool(256, 0);
    ASSERT_TRUE(NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver(dir.dir().c_str())));

    restest::LogRecorder log;
    for (const char* file : {"fs:self.xml", "fs:a.xml"}) {
        NuvResourceSetResource top(0, 0, "top", file, -1, false);
        // The reference is held across the load and the checks, and dropped again before top, a
        // stack object, goes out of scope.
        top.AddReference();
        ASSERT_NE(top.GetResourceSet(), nullptr) << file;  // the outer set loads; the repeat does not
        // For a.xml the chain is a, then b, then a again, and the message names the file that
        // repeats, so it appears once for fs:a.xml. The file name is part of the text counted,
        // which lets both rounds share one recorder.
        EXPECT_EQ(log.Count(std::string("Resource set ") + file + " includes itself; not loaded again"), 1);
        top.RemoveReference();
    }
    // Shutting down and changing back both happen before dir is destroyed at the end of the body,
    // so the process no longer stands inside the temporary folder by then.
    NuvFileSystem::Shutdown();
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(CoreTypesTest, ObjectFilesCarryTheIdAndTheProperties) {
    NuvObject source;
    source.SetId(12);
    source.SetProperty("speed", NuvAny(2.5f));
    source.SetProperty("tag", NuvAny(NuvString("red")));
    NuvStreamMemory out(0);
    NuvStreamerXML2 writer(0, registry, nullptr, false);
    ASSERT_TRUE(writer.WriteObject(&source, &out));
    const std::string text = Contents(out);
    // Only the start of the text is compared: the id has to come before the properties, while the
    // order of speed and tag stays open.
    EXPECT_EQ(text.rfind("<NuvObject><object_id>12</object_id><properties><property>", 0), 0u) << text;

    // Read into an object that has properties: the values come back by hash.
    NuvObject target;
    // This name is absent from the file. Finding it after the read shows that reading merges into
    // the existing properties instead of replacing them.
    target.SetProperty("kept", NuvAny(1));
    ASSERT_EQ(ReadObjectFile(text, &target), &target);
    EXPECT_EQ(target.GetId(), 12u);
    ASSERT_NE(target.GetProperty("speed"), nullptr);
    // 2.5 has an exact binary form and survives the trip through decimal text unchanged, so plain
    // equality is enough here.
    EXPECT_EQ(*target.GetProperty("speed")->Get<float>(), 2.5f);
    EXPECT_STREQ(target.GetProperty("tag")->Get<NuvString>()->c_str(), "red");
    EXPECT_NE(target.GetProperty("kept"), nullptr);

    // A new object gets the id and the properties the file gives.
    NuvObject* created = ReadObjectFile(text, nullptr);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetId(), 12u);
    ASSERT_NE(created->GetProperties(), nullptr);
    // Just speed and tag: the kept property belongs to target and never went into the text.
    EXPECT_EQ(created->GetProperties()->GetCount(), 2);
    EXPECT_EQ(*created->GetProperty("speed")->Get<float>(), 2.5f);
    EXPECT_STREQ(created->GetProperty("tag")->Get<NuvString>()->c_str(), "red");
    delete created;

    // An empty or absent list, or one with no value this reader knows,
    // creates no properties object.
    for (const char* xml : {"<NuvObject><object_id>5</object_id><properties></properties></NuvObject>",
                            "<NuvObject><object_id>5</object_id></NuvObject>",
                            "<NuvObject><properties><property><name>x</name><type>blob</type><val>1</val>"
                            "</property></properties></NuvObject>"}) {
        SCOPED_TRACE(xml);
        NuvObject* bare = ReadObjectFile(xml, nullptr);
        // The object itself must still be created, also in the last case, where the unknown type
        // blob costs only that one property.
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->GetProperties(), nullptr);
        delete bare;
    }

    // Animation-container elements are known to the registry as well.
    NuvObject* event = ReadObjectFile("<NuvEVDSEvent><object_id>4</object_id></NuvEVDSEvent>", nullptr);
    ASSERT_NE(NuvCast<NuvEVDSEvent>(event), nullptr);
    EXPECT_EQ(event->GetId(), 4u);
    delete event;
}

TEST_F(CoreTypesTest, ObjectsReadWithAHandleManagerAreRegisteredAtTheirIds) {
    NuvHandleManager handles(4, 15);
    const std::string xml = "<NuvObject><object_id>3</object_id></NuvObject>";
    NuvStreamMemory in((void*)xml.data(), xml.size(), xml.size(), 0);
    NuvStreamerXML2 reader(0, registry, &handles, true);
    NuvObject* object = reader.ReadObject(&in, 0, nullptr);
    ASSERT_NE(object, nullptr);
    // The link is checked in three directions: from the object to its manager, from index 3, taken
    // from object_id, to the object, and from the object's handle value back to the object.
    EXPECT_EQ(object->GetHandleManager(), &handles);
    EXPECT_EQ(handles.GetObjectAt(3), object);
    EXPECT_EQ(handles.Resolve(object->GetHandle().m_Handle), object);

    // Read again in place: the object keeps the handle it has.
    const NuvHandle before = object->GetHandle();
    NuvStreamMemory again((void*)xml.data(), xml.size(), xml.size(), 0);
    ASSERT_EQ(reader.ReadObject(&again, 0, object), object);
    EXPECT_EQ(object->GetHandle().m_Handle, before.m_Handle);
    // Has to happen while handles is still alive, because the entry being freed lives in it.
    delete object;  // frees its entry
    EXPECT_EQ(handles.GetObjectAt(3), nullptr);
}

TEST_F(CoreTypesTest, SplinesOfContainerPathsLoadAndEvaluate) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    zovtest::TempDir dir("coretypes");
    {
        // The enclosing block closes the file and so flushes it before the container is loaded
        // from it.
        std::ofstream file(dir.path() + "/curve.xml");
        file << "<NuvEVDSContainer><name>c</name><paths><NuvEVDSPath><object_id>2</object_id><name>arc</name>"
                "<spline><NuvNURBSSpline><object_id>3</object_id><control_points>"
                "<entry>0,0,0</entry><entry>2,4,0</entry><entry>4,0,2</entry></control_points>"
                "<surface_normals><entry>0,1,0</entry><entry>0,0,1</entry></surface_normals>"
                "</NuvNURBSSpline></spline></NuvEVDSPath></paths></NuvEVDSContainer>";
    }
    NuvFilePath::InitialisePool(256, 0);
    ASSERT_TRUE(NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver(dir.path().c_str())));
    {
        // Lives in an inner block so that it is destroyed before the file system is shut down
        // below.
        NuvEVDS evds(registry, nullptr, 0, 5);
        NuvEVDSContainer* container = evds.LoadContainer("fs:curve.xml", 11, "", 0);
        ASSERT_NE(container, nullptr);
        ASSERT_EQ(container->GetPaths().size(), 1u);
        NuvNURBSSpline* spline = container->GetPaths()[0].GetSpline();
        ASSERT_NE(spline, nullptr);
        ASSERT_EQ(spline->GetControlPoints().size(), 3u);
        EXPECT_EQ(spline->GetControlPoints()[1].y, 4.0f);
        ASSERT_EQ(spline->GetSurfaceNormals().size(), 2u);
        EXPECT_EQ(spline->GetSurfaceNormals()[1].z, 1.0f);
        // The knots were built at load: the curve runs from the first point to
        // the last.
        EXPECT_TRUE(spline->IsConsistent());
        const NuvEVDSPath& path = container->GetPaths()[0];
        EXPECT_NEAR(path.GetPosition(0.0f).x, 0.0f, 1e-4f);
        EXPECT_NEAR(path.GetPosition(1.0f).x, 4.0f, 1e-4f);
        EXPECT_NEAR(path.GetPosition(1.0f).z, 2.0f, 1e-4f);
        // With three control points and a curve of degree two, the middle weighs them 1/4, 1/2 and
        // 1/4. Their y values 0, 4 and 0 give 4 / 2 = 2, so the curve passes below the middle
        // point, while it does touch the first and last.
        EXPECT_NEAR(path.GetPosition(0.5f).y, 2.0f, 1e-4f);

        // Written back, each point is one entry, and the text reads again.
        NuvStreamMemory out(0);
        NuvStreamerXML2 writer(0, registry, nullptr, false);
        ASSERT_TRUE(writer.WriteObject(spline, &out));
        const std::string text = Contents(out);
        // The fragment stops inside the second entry, after its y value, which is enough to show
        // both the comma-separated form and where one point ends and the next begins.
        EXPECT_NE(
            text.find("<control_points><entry>0.000000,0.000000,0.000000</entry><entry>2.000000,4.000000,"),
            std::string::npos)
            << text;
        NuvObject* again = ReadObjectFile(text, nullptr);
        ASSERT_NE(NuvCast<NuvNURBSSpline>(again), nullptr);
        EXPECT_EQ(NuvCast<NuvNURBSSpline>(again)->GetControlPoints().size(), 3u);
        delete again;

        // The central database reads the same lists.
        NuvStreamMemory in((void*)text.data(), text.size(), text.size(), 0);
        // Reads the text the registry-based writer produced, so both type tables have to agree on
        // the element names and list layout of a spline.
        NuvStreamerXML central(0, false);
        NuvObject* read = central.ReadObject(&in, 0, nullptr);
        ASSERT_NE(NuvCast<NuvNURBSSpline>(read), nullptr);
        EXPECT_EQ(NuvCast<NuvNURBSSpline>(read)->GetSurfaceNormals().size(), 2u);
        // The last component of the last point, so a list cut short or a dropped z value would
        // show up here.
        EXPECT_EQ(NuvCast<NuvNURBSSpline>(read)->GetControlPoints()[2].z, 2.0f);
        delete read;
    }
    NuvFileSystem::Shutdown();
    ASSERT_EQ(chdir(cwd), 0);
}
