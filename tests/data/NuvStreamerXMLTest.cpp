// Object XML (type registry) and resource-set XML (central type database),
// and the object, resource-set, texture and memory-stream resources.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "FileSystemFixture.h"
#include "NuvCentralTypeDatabase.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNamedValueList.h"
#include "NuvObjectFactory.h"
#include "NuvObjectResource.h"
#include "NuvResourceSetResource.h"
#include "NuvStreamFile.h"
#include "NuvStreamMemory.h"
#include "NuvStreamMemoryResource.h"
#include "NuvStreamerXML.h"
#include "NuvStreamerXML2.h"
#include "NuvStreamingPackFileDriver.h"
#include "NuvObjectProperties.h"
#include "NuvSubObjectSerialiserNamedValueList.h"
#include "NuvSubObjectSerialiserProperties.h"
#include "NuvSubObjectSerialiserStdVector.h"
#include "NuvSubObjectSerialiserResourceSet.h"
#include "NuvTextureResource.h"
#include "NuvTypeRegistry.h"
#include "ResourceTestSupport.h"
#include "ZovTestSupport.h"
#include "ZovZipWriter.h"

namespace {

// Counts PostLoad calls across all Widgets. It is global, so SetUp sets it back to 0 for each
// test.
int g_postLoads = 0;

// A reflected object with value, list and object attributes.
class Widget : public NuvObject {
    NUV_RUNTIME_TYPE(Widget, NuvObject)
public:
    // A Widget owns its child, so deleting the root of a tree that was read also frees the nested
    // ones.
    ~Widget() override { delete child; }
    void PostLoad() override { ++g_postLoads; }
    // The start values differ from those in the XML, so a test can tell an attribute that was read
    // from one that was left alone.
    int count = 5;
    float scale = 1.0f;
    NuvString label = "init";
    NuvNamedValueList values{10};
    Widget* child = nullptr;
};

// A class described in the central database: a float array and a list.
class Curve : public NuvObject {
    NUV_RUNTIME_TYPE(Curve, NuvObject)
public:
    float points[3] = {0, 0, 0};
    NuvNamedValueList values{10};
};

// Measures the byte offset of a member on a real object, since offsetof is not guaranteed for
// classes with virtual functions. The probe is static: it is built on the first call for a pair of
// class and member type and lives until the program ends.
template <class C, class M>
int OffsetOf(M C::*member) {
    static C probe;
    return int(reinterpret_cast<char*>(&(probe.*member)) - reinterpret_cast<char*>(&probe));
}

// Describes the test classes in two places, one for each reader. Widget is bound in the type
// registry, which NuvStreamerXML2 uses; Curve and the resource set are in the central database,
// which NuvStreamerXML uses. Both create their objects through the same two factories, so a class
// needs an instancer as well as a description before it can be read.
class StreamerTest : public restest::ResourceTest {
protected:
    void SetUp() override {
        restest::ResourceTest::SetUp();
        NuvFilePath::InitialisePool(256, 0);
        ASSERT_TRUE(NuvFileSystem::Mount(
            "fs", new NuvLinuxFileSystemDriver(zovtest::SourcePath("tests/fixtures/data").c_str())));

        // Resource types.
        NuvResourceFactory* resources = NuvResourceFactory::Get();
        // The names given here are also the tags in the XML: an element called
        // NuvTextureResourceFile is created by the instancer of that name.
        resources->RegisterInstancer("NuvResourceSet", new NuvResourceSetInstancer(0));
        resources->RegisterInstancer("NuvResourceSetResource", new NuvResourceSetResourceInstancer(0));
        resources->RegisterInstancer("NuvTextureResourceFile", new NuvTextureResourceFileInstancer(0));
        resources->RegisterInstancer("NuvStreamMemoryResource", new NuvStreamMemoryResourceInstancer(0));

        // Object types.
        objects.RegisterInstancer("Widget", new NuvDefaultInstancer<NuvObject, Widget>());
        objects.RegisterInstancer("Curve", new NuvDefaultInstancer<NuvObject, Curve>());

        // Central type database, as the resource-set reader sees it.
        NuvCentralTypeDatabase* db = NuvCentralTypeDatabase::Create(0, 0, 512);
        // Attributes refer to their serialiser by these type names. A test with an attribute of
        // another type, such as char*, has to register that name itself.
        for (const char* name : {"int", "float", "string", "bool"})
            db->RegisterSerialiser(NUV_SERIALISER_TEXT, name,
                                   NuvCreateSerialiserByName(NUV_SERIALISER_TEXT, name));
        // The name is the key that links the two steps: an attribute added with the type
        // "NuvNamedValueList" is handled by the serialiser registered under that name.
        db->RegisterSubObjectSerialiser("NuvNamedValueList", new NuvSubObjectSerialiserNamedValueList());
        db->RegisterSubObjectSerialiser("NuvResourceSetAccessor", new NuvSubObjectSerialiserResourceSet());
        db->RegisterType("NuvObject", "Base Nuv Object", nullptr, nullptr);
        db->RegisterType("NuvResourceBase", "Base resource type, not instanceable", "NuvObject",
                         "NuvResourceSet");
        int setId = db->RegisterType("NuvResourceSet", "Set of resources", "NuvResourceBase", nullptr);
        // Offset 0 is the start of the set, so the accessor works on the set as a whole and not on
        // one of its members.
        db->AddAttribute(setId, "resources", "NuvResourceSetAccessor", 0, -1,
                         "Resources in the resource set");
        int curveId = db->RegisterType("Curve", "Test curve", nullptr, nullptr);
        // The element count is part of the type name, float[3]. For values this is enough and the
        // limit can stay -1; arrays of objects also need their size in bytes.
        db->AddAttribute(curveId, "points", "float[3]", OffsetOf(&Curve::points), -1, "");
        db->AddAttribute(curveId, "values", "NuvNamedValueList", OffsetOf(&Curve::values), -1, "");
        // The database is given the address of a fixture member and does not get a factory of its
        // own, so it must be gone before the fixture is.
        db->AddObjectFactory(&objects);
        db->AddObjectFactory(resources);

        // Type registry, as the object-file reader sees it.
        registry = new NuvTypeRegistry(1);
        // The base comes first, without a parent, because the binding of Widget refers to it by
        // name.
        NuvLuaClassBinder::Begin<NuvObject>(registry, nullptr);
        NuvLuaClassBinder binder = NuvLuaClassBinder::Begin<Widget>(registry, "NuvObject");
        binder.AddVariable("count", &Widget::count)
            .AddVariable("scale", &Widget::scale)
            .AddVariable("label", &Widget::label)
            .AddListAttribute("values", &Widget::values, NUV_TYPEID_STRING, "NuvNamedValueList",
                              new NuvSubObjectSerialiserNamedValueList())
            .AddObjectPointer("child", &Widget::child);
        registry->AddObjectFactory(&objects);
        registry->AddObjectFactory(resources);

        g_postLoads = 0;
    }
    void TearDown() override {
        restest::ResourceTest::TearDown();
        // The registry and the central database both refer to the objects factory. That is a
        // member of the fixture, destroyed after TearDown returns, so both go while it still
        // exists.
        delete registry;
        NuvCentralTypeDatabase::Destroy();
        NuvFileSystem::Shutdown();
    }

    // Reads one object through the type registry. Despite the name, the root tag decides the
    // class, and later tests read a Holder or a Rack with it. The result is null when the read
    // fails; otherwise the caller has to delete it.
    NuvObject* ReadWidget(const std::string& xml) {
        NuvStreamMemory in((void*)xml.data(), xml.size(), xml.size(), 0);
        NuvStreamerXML2 streamer(0, registry, nullptr, true);
        // The null third argument means there is no object to fill, so the reader creates one.
        // Another test passes an existing object here.
        return streamer.ReadObject(&in, 0, nullptr);
    }

    NuvObjectFactory<NuvObject, 10> objects;
    NuvTypeRegistry* registry = nullptr;
};

std::string Contents(NuvStreamMemory& s) {
    return std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.GetLength());
}

}  // namespace

TEST_F(StreamerTest, ObjectFileReadsValuesListsAndNestedObjects) {
    NuvObjectResourceInstancer instancer(0, registry);
    EXPECT_EQ(instancer.Instance(0, 0, "name=w|"), nullptr);  // no path
    NuvObjectResource* resource =
        static_cast<NuvObjectResource*>(instancer.Instance(0, 0, "name=w|path=fs:objects/widget.xml|"));
    ASSERT_NE(resource, nullptr);
    // The resource outlives its last reference, which is why it can still be asked for its object
    // after RemoveReference below.
    EXPECT_FALSE(resource->IsAutoDelete());
    // The first reference triggers the load; before it there is no object to fetch. Dropping the
    // last one frees the object again, so the widget pointer must not be used after that.
    resource->AddReference();
    Widget* widget = NuvCast<Widget>(resource->GetObject());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->count, 3);
    EXPECT_EQ(widget->scale, 1.0f);  // absent: untouched
    EXPECT_STREQ(widget->label.c_str(), "Start button");
    EXPECT_STREQ(widget->values.GetNamedValue("colour")->GetAsString().c_str(), "red");
    EXPECT_STREQ(widget->values.GetNamedValue("size")->GetAsString().c_str(), "12");
    ASSERT_NE(widget->child, nullptr);
    EXPECT_EQ(widget->child->count, 9);
    // One call for the root and one for its nested child: PostLoad runs for each object that was
    // read, not once per file.
    EXPECT_EQ(g_postLoads, 2);
    resource->RemoveReference();
    EXPECT_EQ(resource->GetObject(), nullptr);

    NuvObjectResource missing(0, "m", "fs:objects/none.xml", false, 0, registry);
    // A failed load still counts the reference, so AddReference and RemoveReference stay paired
    // whatever the outcome.
    missing.AddReference();
    EXPECT_EQ(missing.GetObject(), nullptr);
    missing.RemoveReference();
}

TEST_F(StreamerTest, InstancerChildAndAbsentVersusEmptyAttribute) {
    // The tag names no type; the "instancer" child does.
    NuvObject* object =
        ReadWidget("<Gadget><instancer>Widget</instancer><label></label><count>4</count></Gadget>");
    Widget* widget = NuvCast<Widget>(object);
    ASSERT_NE(widget, nullptr);
    // The label started as "init", so an element without text does overwrite the value. The scale
    // below has no element at all and keeps its 1.0.
    EXPECT_STREQ(widget->label.c_str(), "");  // empty text reaches the serialiser
    EXPECT_EQ(widget->count, 4);
    EXPECT_EQ(widget->scale, 1.0f);
    delete object;

    restest::LogRecorder log;
    // Neither the tag nor an instancer child names a known type, so there is nothing to create and
    // the reader logs the tag.
    EXPECT_EQ(ReadWidget("<Nope><count>1</count></Nope>"), nullptr);
    EXPECT_TRUE(log.Contains("Unknown Type 'Nope' during deserialisation."));
    // A value that does not parse fails the object (and frees it).
    EXPECT_EQ(ReadWidget("<Widget><count>many</count></Widget>"), nullptr);
    EXPECT_EQ(ReadWidget(""), nullptr);
    EXPECT_EQ(ReadWidget("not xml"), nullptr);
}

TEST_F(StreamerTest, ObjectWriteIsPrettyAndReadsBack) {
    Widget widget;
    widget.count = 7;
    widget.label = "Go";
    widget.values.SetValue("k", "v");
    // The child is on the heap because the destructor of the widget deletes it.
    widget.child = new Widget();
    widget.child->count = 8;
    NuvStreamMemory out(0);
    NuvStreamerXML2 writer(0, registry, nullptr, true);
    ASSERT_TRUE(writer.WriteObject(&widget, &out));
    std::string text = Contents(out);
    // A search with rfind from position 0 can match only at the very start, which makes this a
    // prefix test. Lines end in CR LF and each level is indented by four spaces.
    EXPECT_EQ(text.rfind("<Widget>\r\n    <count>7</count>\r\n", 0), 0u) << text;
    // A named value becomes an element whose tag is the name: k with the value v is written as
    // <k>v</k>. Names in such a list therefore have to work as XML tags.
    EXPECT_NE(text.find("\r\n    <values>\r\n        <k>v</k>\r\n    </values>\r\n"), std::string::npos)
        << text;
    // An object behind a pointer is wrapped in an element with its own type name inside the
    // attribute element. When reading, this inner tag tells which class to create.
    EXPECT_NE(text.find("    <child>\r\n        <Widget>\r\n            <count>8</count>"), std::string::npos)
        << text;

    NuvObject* back = ReadWidget(text);
    Widget* copy = NuvCast<Widget>(back);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, 7);
    EXPECT_STREQ(copy->label.c_str(), "Go");
    EXPECT_STREQ(copy->values.GetNamedValue("k")->GetAsString().c_str(), "v");
    ASSERT_NE(copy->child, nullptr);
    EXPECT_EQ(copy->child->count, 8);
    delete back;
}

TEST_F(StreamerTest, ResourceSetFileLoadsMembersInOrderAndReleasesInReverse) {
    restest::LogRecorder log;
    NuvResourceSetResourceInstancer instancer(0);
    EXPECT_EQ(instancer.Instance(0, 0, "path=fs:resourcesets/sample.xml|"), nullptr);  // no name
    NuvResourceBase* resource = instancer.Instance(0, 0, "name=level|path=fs:resourcesets/sample.xml|");
    ASSERT_NE(resource, nullptr);
    resource->AddReference();
    NuvResourceSet* set = static_cast<NuvResourceSetResource*>(resource)->GetResourceSet();
    ASSERT_NE(set, nullptr);
    // The set takes its name from inside the file. The name "level" given to the instancer belongs
    // to the resource that loads the file, so the two can differ.
    EXPECT_STREQ(set->GetName(), "sample");
    EXPECT_EQ(set->GetMaxSize(), 4);
    EXPECT_EQ(set->GetCount(), 2);
    // Members can be looked up by their own names without going through the set. FindGlobal
    // returns null for unknown names, and both results are checked before use.
    NuvTextureResourceFile* splash = NuvCast<NuvTextureResourceFile>(NuvResourceSet::FindGlobal("splash"));
    NuvTextureResourceFile* logo = NuvCast<NuvTextureResourceFile>(NuvResourceSet::FindGlobal("logo"));
    ASSERT_TRUE(splash && logo);
    EXPECT_TRUE(splash->GetMipmap());
    EXPECT_FALSE(logo->GetMipmap());
    // Members are referenced (and so loaded) while the set is; without a
    // renderer the textures themselves stay empty.
    EXPECT_EQ(splash->GetReferenceCount(), 1);
    EXPECT_TRUE(logo->IsLoaded());
    EXPECT_EQ(splash->GetWidth(), 0);

    // Releasing the resource unloads the members and deletes the set.
    resource->RemoveReference();
    EXPECT_EQ(NuvResourceSet::FindGlobal("sample"), nullptr);
    EXPECT_EQ(NuvResourceSet::FindGlobal("splash"), nullptr);
    // Only the set is deleted. The resource itself is still there and answers with null.
    EXPECT_EQ(static_cast<NuvResourceSetResource*>(resource)->GetResourceSet(), nullptr);
}

TEST_F(StreamerTest, BadResourceSetFilesFailCleanly) {
    restest::LogRecorder log;
    for (const char* path :
         {"fs:resourcesets/missing.xml", "fs:resourcesets/malformed.xml", "fs:resourcesets/notaset.xml"}) {
        NuvResourceSetResource resource(0, 0, "bad", path, -1, false);
        // The reference starts the load. Whatever goes wrong, GetResourceSet stays null and a
        // general message with the path is logged; a more exact reason, such as the wrong root
        // type, is logged in addition.
        resource.AddReference();
        EXPECT_EQ(resource.GetResourceSet(), nullptr) << path;
        EXPECT_TRUE(log.Contains(std::string("Unable to process resource set ") + path)) << path;
        resource.RemoveReference();  // safe after the failed load
    }
    EXPECT_TRUE(log.Contains("not a NuvResourceSet"));

    // An unknown type and a member without its path add nothing; the rest loads.
    NuvResourceSetResource mixed(0, 0, "mixed", "fs:resourcesets/mixed.xml", -1, false);
    mixed.AddReference();
    ASSERT_NE(mixed.GetResourceSet(), nullptr);
    // The broken members are left out one by one instead of failing the set, so a caller who needs
    // a certain member has to look for it.
    EXPECT_EQ(mixed.GetResourceSet()->GetCount(), 1);
    EXPECT_NE(NuvResourceSet::FindGlobal("kept"), nullptr);
    EXPECT_EQ(NuvResourceSet::FindGlobal("no_path"), nullptr);
    EXPECT_TRUE(log.Contains("Unknown Type 'NoSuchResourceType' during deserialisation."));
    mixed.RemoveReference();
    EXPECT_TRUE(log.Contains("XML document ends inside element"));
    EXPECT_EQ(NuvResourceSet::FindGlobal("lonely"), nullptr);  // the refused root is gone
}

TEST_F(StreamerTest, ResourceSetWritesAndReadsBack) {
    NuvResourceSet* set = new NuvResourceSet(0, "written", 4, true, true);
    set->Add(new NuvTextureResourceFile(0, "t1", "fs:a.png", true, false, false, 0));
    set->Add(new NuvTextureResourceFile(0, "t2", "fs:b.png", false, false, false, 0));
    NuvStreamMemory out(0);
    NuvStreamerXML writer(0, true);
    ASSERT_TRUE(writer.WriteResource(set, &out));
    std::string text = Contents(out);
    // The creation parameters of the set, its name and maximum size, come first, so they are known
    // before the members are reached.
    EXPECT_NE(text.find("<NuvResourceSet>\r\n    <name>written</name>\r\n    <max_size>4</max_size>\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("        <NuvTextureResourceFile>\r\n            <name>t1</name>\r\n"),
              std::string::npos)
        << text;
    // The first set goes before its copy is read, so two sets with the same names do not exist
    // side by side.
    set->DeleteSelf();

    // The input borrows the buffer of the output stream. That stream must stay alive and unchanged
    // until reading is done.
    NuvStreamMemory in(out.GetBuffer(), out.GetLength(), out.GetLength(), 0);
    NuvStreamerXML reader(0, true);
    NuvResourceSet* back = NuvCast<NuvResourceSet>(reader.ReadResource(&in, 0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCount(), 2);
    EXPECT_TRUE(NuvCast<NuvTextureResourceFile>(back->Find("t1"))->GetMipmap());
    // The members keep the order in which they were added, so index 1 is still t2 after the round
    // trip.
    EXPECT_STREQ(back->GetResourceByIndex(1)->GetName(), "t2");
}

TEST_F(StreamerTest, ValueArraysUseEntryElementsAndListIndexes) {
    Curve curve;
    curve.points[0] = 1;
    curve.points[1] = 2;
    curve.points[2] = 3;
    NuvStreamMemory out(0);
    // Without pretty printing there is no white space between elements, so the expected text can
    // be searched as one piece.
    NuvStreamerXML writer(0, false);
    ASSERT_TRUE(writer.WriteObject(&curve, &out));
    std::string text = Contents(out);
    EXPECT_NE(
        text.find("<points><entry>1.000000</entry><entry>2.000000</entry><entry>3.000000</entry></points>"),
        std::string::npos)
        << text;

    restest::LogRecorder log;
    std::string xml =
        "<Curve><points><entry>4</entry><entry>5</entry></points>"
        "<values><i7>skipped</i7><b>kept</b></values></Curve>";
    NuvStreamMemory in((void*)xml.data(), xml.size(), xml.size(), 0);
    NuvStreamerXML reader(0, true);
    Curve* read = NuvCast<Curve>(reader.ReadObject(&in, 0, nullptr));
    ASSERT_NE(read, nullptr);
    // Two entries were given for three floats. They fill the array from the front, and the third
    // element keeps the 0 from the constructor.
    EXPECT_EQ(read->points[0], 4.0f);
    EXPECT_EQ(read->points[1], 5.0f);
    EXPECT_EQ(read->points[2], 0.0f);
    // The tag i7 is taken as index 7, not as a name. An index out of range is logged and skipped,
    // and the rest of the object still loads, so only b is in the list.
    EXPECT_EQ(read->values.GetCount(), 1);
    EXPECT_NE(read->values.GetNamedValue("b"), nullptr);
    EXPECT_TRUE(log.Contains("Index 'i7' of 'values' is out of range"));
    delete read;
}

TEST_F(StreamerTest, TextureResourceParameters) {
    NuvTextureResourceFileInstancer instancer(0);
    NuvTextureResourceFile* texture = static_cast<NuvTextureResourceFile*>(instancer.Instance(
        0, 0, "name=t|path=fs:t.pvr|palette=fs:p.pal|is_cubemap=true|desired_colour_depth=16|"));
    ASSERT_NE(texture, nullptr);
    // No mipmap parameter was given, so the flag is false. Parameters that are left out fall back
    // to a default instead of failing the call; only some, such as the path, are required.
    EXPECT_FALSE(texture->GetMipmap());
    EXPECT_TRUE(texture->IsCubemap());
    EXPECT_EQ(texture->GetDesiredColourDepth(), 16);
    EXPECT_STREQ(texture->GetPalettePath().GetFullPath().c_str(), "fs:p.pal");
    NuvNamedValueList parameters(10);
    // The reverse of Instance: the texture puts its settings back into a list of named values,
    // under the same names that were used to create it.
    texture->GetCreationParameters(parameters);
    EXPECT_STREQ(parameters.GetNamedValue("path")->GetAsString().c_str(), "fs:t.pvr");
    EXPECT_NE(parameters.GetNamedValue("is_cubemap"), nullptr);

    // Without a renderer the load fails and nothing is held.
    texture->AddReference();
    EXPECT_EQ(texture->GetTexture(), nullptr);
    texture->RemoveReference();
}

TEST_F(StreamerTest, MemoryStreamResourceLoadsTheWholeFile) {
    NuvStreamMemoryResourceInstancer instancer(0);
    EXPECT_EQ(instancer.Instance(0, 0, "name=b|"), nullptr);
    NuvStreamMemoryResource* blob =
        static_cast<NuvStreamMemoryResource*>(instancer.Instance(0, 0, "name=b|path=fs:blobs/blob.txt|"));
    ASSERT_NE(blob, nullptr);
    blob->AddReference();
    // The expected bytes are read with the standard library, so a fault in the Nuv file code
    // cannot hide by affecting both sides. Binary mode keeps line ends as they are.
    std::ifstream file(zovtest::SourcePath("tests/fixtures/data/blobs/blob.txt"), std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(blob->GetStream()->GetLength(), expected.size());
    EXPECT_EQ(Contents(*blob->GetStream()), expected);
    // Loading leaves the position at the start, so a user can read at once without rewinding.
    EXPECT_EQ(blob->GetStream()->Tell(), 0);
    blob->RemoveReference();
    EXPECT_EQ(blob->GetStream()->GetLength(), expected.size());  // kept until destroyed

    restest::LogRecorder log;
    NuvStreamMemoryResource missing(0, "missing", "fs:blobs/none.bin", false);
    missing.AddReference();
    EXPECT_TRUE(log.Contains(" NuvStreamMemoryResource::Allocate - Unable to open file fs:blobs/none.bin"));
    missing.RemoveReference();
}

namespace {
// Carries extra properties through a reflected pointer attribute.
class Holder : public NuvObject {
    NUV_RUNTIME_TYPE(Holder, NuvObject)
public:
    ~Holder() override { delete props; }
    NuvObjectProperties* props = nullptr;
};
}  // namespace

TEST_F(StreamerTest, PropertiesReadByTypeAndRoundTrip) {
    // The instancer name is the XML tag of one property. The instancer creates the record, and the
    // Register call below describes its attributes to the registry; reading needs both.
    objects.RegisterInstancer("property", new NuvDefaultInstancer<NuvObject, NuvObjectPropertyRecord>());
    objects.RegisterInstancer("Holder", new NuvDefaultInstancer<NuvObject, Holder>());
    objects.RegisterInstancer("NuvObjectProperties",
                              new NuvDefaultInstancer<NuvObject, NuvObjectProperties>());
    NuvObjectPropertyRecord::Register(registry);
    // The attribute is the pointer, which starts as null. The properties object has to be created
    // while reading, and the Holder then owns it.
    NuvLuaClassBinder::Begin<Holder>(registry, "NuvObject")
        .AddSubObjectAttribute("properties", &Holder::props, 0, new NuvSubObjectSerialiserProperties());

    std::string xml =
        "<Holder><properties>"
        "<property><name>speed</name><type>DOUBLE</type><val>0.1</val></property>"
        "<property><name>letter</name><type>char</type><val>Q</val></property>"
        "<property><name>both</name><type>int</type><val>3</val><object><Widget><count>2</count></Widget></"
        "object>"
        "</property>"
        "<property><name>list</name><type>intvector</type><val>1,2,3,</val></property>"
        "</properties></Holder>";
    NuvObject* object = ReadWidget(xml);
    Holder* holder = NuvCast<Holder>(object);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->props, nullptr);
    ASSERT_NE(holder->props->Find("speed"), nullptr);
    // The type name matches whatever its case. The number passes through a float on its way, so
    // the result is 0.1f widened to double, which is not equal to the double 0.1.
    EXPECT_EQ(*holder->props->Find("speed")->Get<double>(), double(0.1f));
    EXPECT_EQ(*holder->props->Find("letter")->Get<char>(), 'Q');
    NuvObject* const* linked = holder->props->Find("both")->Get<NuvObject*>();
    ASSERT_NE(linked, nullptr);  // the object wins over val
    EXPECT_EQ(NuvCast<Widget>(*linked)->count, 2);
    // The comma at the end of "1,2,3," does not start a fourth element.
    EXPECT_EQ(holder->props->Find("list")->Get<NuvVector<int>>()->size(), 3u);

    // Written back by hash, read back to the same values.
    NuvStreamMemory out(0);
    NuvStreamerXML2 writer(0, registry, nullptr, true);
    ASSERT_TRUE(writer.WriteObject(holder, &out));
    // Reads the written text into a second, separate Holder. Lookups by name must still work on
    // it, although the names were written as hashes.
    NuvObject* again = ReadWidget(Contents(out));
    Holder* copy = NuvCast<Holder>(again);
    ASSERT_TRUE(copy && copy->props);
    EXPECT_EQ(*copy->props->Find("letter")->Get<char>(), 'Q');
    EXPECT_EQ(*copy->props->Find("list")->Get<NuvVector<int>>(), (NuvVector<int>{1, 2, 3}));
    EXPECT_EQ(*copy->props->Find("both")->Get<NuvObject*>() != nullptr, true);
    // Deleting the Holder does not free objects linked from properties, so the test does it. The
    // order matters: linked points into the properties of the first Holder and cannot be read once
    // that is deleted.
    delete NuvCast<Widget>(*linked);
    delete *copy->props->Find("both")->Get<NuvObject*>();
    delete again;
    delete object;
}

namespace {
class Gear : public NuvObject {
    NUV_RUNTIME_TYPE(Gear, NuvObject)
public:
    int teeth = 0;
};
class Rack : public NuvObject {
    NUV_RUNTIME_TYPE(Rack, NuvObject)
public:
    // The gears are stored by value, so each element is read into an object that already exists in
    // the vector. There is no pointer to replace if the XML names another class.
    NuvVector<Gear> gears;
};

// Makes Rack and Gear known to both the factory and the registry. Gear is bound before Rack, whose
// list is declared with the type id and name of its elements. The fixture knows neither class, so
// a test has to call this before it reads a Rack.
void RegisterRack(NuvObjectFactory<NuvObject, 10>& objects, NuvTypeRegistry* registry) {
    objects.RegisterInstancer("Rack", new NuvDefaultInstancer<NuvObject, Rack>());
    objects.RegisterInstancer("Gear", new NuvDefaultInstancer<NuvObject, Gear>());
    NuvLuaClassBinder::Begin<Gear>(registry, "NuvObject").AddVariable("teeth", &Gear::teeth);
    NuvLuaClassBinder::Begin<Rack>(registry, "NuvObject")
        .AddListAttribute("gears", &Rack::gears, uint32_t(NuvTypeIdOfToken(Gear::GetStaticTypeToken())),
                          "Gear", new NuvSubObjectSerialiserStdVector<Gear>());
}
}  // namespace

TEST_F(StreamerTest, VectorOfObjectsReadsInPlaceAndWritesBack) {
    RegisterRack(objects, registry);
    NuvObject* object = ReadWidget(
        "<Rack><gears><Gear><teeth>12</teeth></Gear><Gear><teeth>30</teeth></Gear></gears></Rack>");
    Rack* rack = NuvCast<Rack>(object);
    ASSERT_NE(rack, nullptr);
    ASSERT_EQ(rack->gears.size(), 2u);
    // The second element is checked, so two elements read into the same slot would be noticed.
    EXPECT_EQ(rack->gears[1].teeth, 30);

    NuvStreamMemory out(0);
    NuvStreamerXML2 writer(0, registry, nullptr, false);
    ASSERT_TRUE(writer.WriteObject(rack, &out));
    EXPECT_NE(
        Contents(out).find("<gears><Gear><teeth>12</teeth></Gear><Gear><teeth>30</teeth></Gear></gears>"),
        std::string::npos)
        << Contents(out);
    delete object;
}

namespace {
// Keeps its values behind methods that scripts can call.
class Dial : public NuvObject {
    NUV_RUNTIME_TYPE(Dial, NuvObject)
public:
    void SetLevel(float value) { level = value; }
    float GetLevel() const { return level; }
    // Null is turned into a visible text, so a setter called with a null pointer would fail the
    // caption check instead of crashing.
    void SetCaption(const char* text) { caption = text ? text : "(null)"; }
    const char* GetCaption() const { return caption.c_str(); }
    // The setters differ on purpose in how they take their argument: a float by value, a char
    // pointer and a reference to a string. Each needs a different conversion from the text in the
    // XML.
    void SetTitle(const NuvString& text) { title = text; }
    NuvString GetTitle() const { return title; }
    void SetCount(int value) { count = value; }

    float level = 0;
    NuvString caption;
    NuvString title;
    int count = 0;
};

// Starts script binding and shuts it down in the destructor, so the shutdown also runs when an
// ASSERT leaves the test early.
struct ScriptBinding {
    ScriptBinding() { NuvLuaBindingInitialise(0); }
    ~ScriptBinding() { NuvLuaBindingShutdown(); }
};
}  // namespace

TEST_F(StreamerTest, AttributesKeptByScriptFunctionsUseTheirSetterAndGetter) {
    // Has to exist before the first function is registered and until the last read or write, since
    // the attributes are accessed through those functions.
    ScriptBinding binding;
    // A function is registered with its return type, its parameter types and an invoker. The
    // object it is called on is not listed among the parameters.
    NuvLuaTypeDatabase::RegisterFunction("DialSetLevel", "void", "float", NuvLuaMakeInvoker(&Dial::SetLevel),
                                         "");
    NuvLuaTypeDatabase::RegisterFunction("DialGetLevel", "float", "", NuvLuaMakeInvoker(&Dial::GetLevel), "");
    NuvLuaTypeDatabase::RegisterFunction("DialSetCaption", "void", "char*",
                                         NuvLuaMakeInvoker(&Dial::SetCaption), "");
    // The getter is declared with "const char*" and the attribute with "char*"; the two are
    // accepted as the same type. In the same way the "string&" setter below serves a "string"
    // attribute.
    NuvLuaTypeDatabase::RegisterFunction("DialGetCaption", "const char*", "",
                                         NuvLuaMakeInvoker(&Dial::GetCaption), "");
    NuvLuaTypeDatabase::RegisterFunction("DialSetTitle", "void", "string&",
                                         NuvLuaMakeInvoker(&Dial::SetTitle), "");
    NuvLuaTypeDatabase::RegisterFunction("DialGetTitle", "string", "", NuvLuaMakeInvoker(&Dial::GetTitle),
                                         "");
    NuvLuaTypeDatabase::RegisterFunction("DialSetCount", "void", "int", NuvLuaMakeInvoker(&Dial::SetCount),
                                         "");
    objects.RegisterInstancer("Dial", new NuvDefaultInstancer<NuvObject, Dial>());

    NuvCentralTypeDatabase* db = NuvCentralTypeDatabase::Get();
    // The fixture registers int, float, string and bool, so the type of the caption attribute has
    // to be added here.
    db->RegisterSerialiser(NUV_SERIALISER_TEXT, "char*",
                           NuvCreateSerialiserByName(NUV_SERIALISER_TEXT, "char*"));
    int id = db->RegisterType("Dial", "Test dial", nullptr, nullptr);
    // Offset 0 is the object's own start: storage must never be touched.
    struct Binding {
        const char* name;
        const char* type;
        const char* getter;
        const char* setter;
    };
    // The first three attributes have functions of the right type. "wrong" combines a getter that
    // returns a string and a setter that takes an int with a float attribute, and "unbound" names
    // functions that do not exist.
    for (const Binding& b : {Binding{"level", "float", "DialGetLevel", "DialSetLevel"},
                             Binding{"caption", "char*", "DialGetCaption", "DialSetCaption"},
                             Binding{"title", "string", "DialGetTitle", "DialSetTitle"},
                             Binding{"wrong", "float", "DialGetTitle", "DialSetCount"},
                             Binding{"unbound", "float", "NoSuchGetter", "NoSuchSetter"}}) {
        ASSERT_TRUE(db->AddAttribute(id, b.name, b.type, 0, -1, ""));
        // Binding succeeds even for unknown or unsuitable functions, because names and types are
        // checked when the attribute is read or written. Only a missing attribute, as tested
        // below, makes it return false.
        ASSERT_TRUE(db->BindAttributeFunctions(id, b.name, b.getter, b.setter));
    }
    EXPECT_FALSE(db->BindAttributeFunctions(id, "absent", "DialGetLevel", "DialSetLevel"));

    auto read = [](const std::string& xml) {
        NuvStreamMemory in((void*)xml.data(), xml.size(), xml.size(), 0);
        NuvStreamerXML reader(0, true);
        return reader.ReadObject(&in, 0, nullptr);
    };
    // The XML leaves out "wrong" and "unbound". Attributes without an element do not call their
    // setter, so their bad bindings do no harm here.
    NuvObject* object =
        read("<Dial><level>2.5</level><caption>hello there</caption><title>A title</title></Dial>");
    Dial* dial = NuvCast<Dial>(object);
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->level, 2.5f);
    EXPECT_STREQ(dial->caption.c_str(), "hello there");
    EXPECT_STREQ(dial->title.c_str(), "A title");

    // The fields are changed directly, so the text written below can only come from the getters
    // and not from values remembered from the read.
    dial->level = 4;
    dial->caption = "cap";
    dial->title = "T";
    NuvStreamMemory out(0);
    NuvStreamerXML writer(0, false);
    restest::LogRecorder log;
    ASSERT_TRUE(writer.WriteObject(dial, &out));
    // The search runs up to the closing Dial tag, which shows that nothing follows the title.
    // Writing skips an attribute with a bad getter and still succeeds, whereas reading one with a
    // bad setter fails the object.
    EXPECT_NE(Contents(out).find("<level>4.000000</level><caption>cap</caption><title>T</title></Dial>"),
              std::string::npos)
        << Contents(out);  // the mismatched and unknown getters write nothing
    EXPECT_TRUE(log.Contains("Function 'DialGetTitle' does not return a 'float' for attribute 'wrong'."));
    EXPECT_TRUE(log.Contains("Unknown function 'NoSuchGetter' bound to attribute 'unbound'."));
    delete object;

    // A setter that does not take the attribute's type, or none at all,
    // fails the object.
    EXPECT_EQ(read("<Dial><wrong>1</wrong></Dial>"), nullptr);
    EXPECT_TRUE(log.Contains("Function 'DialSetCount' does not take a 'float' for attribute 'wrong'."));
    EXPECT_EQ(read("<Dial><unbound>1</unbound></Dial>"), nullptr);
}

TEST_F(StreamerTest, ObjectFromADamagedPackEntryIsRefused) {
    const std::string xml = filetest::ReadText(zovtest::SourcePath("tests/fixtures/data/objects/widget.xml"));
    zovtest::zip::Member damaged{"widget.xml", xml};
    // Both entries hold the same XML and differ only in the declared checksum, so nothing but the
    // checksum can explain a different result.
    damaged.declaredCrc = 0x1234;
    zovtest::TempDir dir{"objpack"};
    filetest::WriteText(dir.path() + "/p.pak", zovtest::zip::Build({{"intact.xml", xml}, damaged}));
    ASSERT_TRUE(NuvFileSystem::Mount(
        "qlcmn", new NuvStreamingPackFileDriver(("fs:" + dir.path() + "/p.pak").c_str(), 2, true)));
    for (const char* path : {"qlcmn:intact.xml", "qlcmn:widget.xml"}) {
        NuvObjectResource resource(0, "w", path, false, 0, registry);
        resource.AddReference();
        // One check covers both passes: the object must be there for the intact entry and null for
        // the damaged one.
        EXPECT_EQ(resource.GetObject() != nullptr, std::string(path) == "qlcmn:intact.xml") << path;
        resource.RemoveReference();
    }
}

TEST_F(StreamerTest, ResourceSetFromADamagedPackEntryIsRefused) {
    // The document is well formed and has no members, so it would load if the pack entry were
    // intact.
    const std::string xml =
        "<NuvResourceSet><name>packed</name><max_size>1</max_size><resources/></NuvResourceSet>";
    zovtest::zip::Member damaged{"set.xml", xml};
    damaged.declaredCrc = 0x1234;
    zovtest::TempDir dir{"setpack"};
    filetest::WriteText(dir.path() + "/s.pak", zovtest::zip::Build({damaged}));
    ASSERT_TRUE(NuvFileSystem::Mount(
        "qlset", new NuvStreamingPackFileDriver(("fs:" + dir.path() + "/s.pak").c_str(), 2, true)));
    restest::LogRecorder log;
    NuvResourceSetResource resource(0, 0, "packed_file", "qlset:set.xml", -1, false);
    resource.AddReference();
    EXPECT_EQ(resource.GetResourceSet(), nullptr);
    // The set must not be left behind in the global lookup either, where other code could find it
    // by name.
    EXPECT_EQ(NuvResourceSet::FindGlobal("packed"), nullptr);
    EXPECT_TRUE(log.Contains("Resource set file qlset:set.xml is damaged"));
    resource.RemoveReference();
}

// An element is read into an object in place (a vector element, an object
// pointer that already holds one) only when its tag is that object's type:
// another type's attributes would land at the wrong offsets.
TEST_F(StreamerTest, ElementOfAnotherTypeIsRefusedWhereAnObjectIsExpected) {
    RegisterRack(objects, registry);
    restest::LogRecorder log;
    // The first element is a proper Gear and the second is not, so the failure comes in the middle
    // of the list. The whole Rack is then refused, not just the one element.
    EXPECT_EQ(ReadWidget("<Rack><gears><Gear><teeth>1</teeth></Gear>"
                         "<Widget><label>a label long enough for the heap</label><values><k>v</k></values>"
                         "</Widget></gears></Rack>"),
              nullptr);
    EXPECT_TRUE(log.Contains("Type 'Widget' is not a 'Gear' during deserialisation."));

    Widget existing;
    existing.child = new Widget();
    // Remembered so that a child that was replaced or removed would be noticed after the failed
    // read.
    Widget* held = existing.child;
    std::string xml = "<Widget><child><Rack><gears><Gear/></gears></Rack></child></Widget>";
    NuvStreamMemory in((void*)xml.data(), xml.size(), xml.size(), 0);
    NuvStreamerXML2 streamer(0, registry, nullptr, true);
    // Here the reader fills an object it was given. On failure it returns null but must not delete
    // that object, which is on the stack and is still used below.
    EXPECT_EQ(streamer.ReadObject(&in, 0, &existing), nullptr);
    EXPECT_EQ(existing.child, held);
    EXPECT_TRUE(log.Contains("Type 'Rack' is not a 'Widget' during deserialisation."));

    // An empty pointer is not filled with an object of another type.
    NuvObject* object =
        ReadWidget("<Widget><count>2</count><child><Gear><teeth>3</teeth></Gear></child></Widget>");
    ASSERT_NE(object, nullptr);
    // Unlike the two cases above, the parent survives: there is no object to fill by mistake, so
    // the wrong child is dropped, the pointer stays null and the count is still read. Callers have
    // to check the pointer even when the read succeeds.
    EXPECT_EQ(NuvCast<Widget>(object)->child, nullptr);
    EXPECT_EQ(NuvCast<Widget>(object)->count, 2);
    EXPECT_TRUE(log.Contains("Type 'Gear' is not a 'Widget' during deserialisation."));
    delete object;
}

namespace {
class Cog : public NuvObject {
    NUV_RUNTIME_TYPE(Cog, NuvObject)
public:
    int teeth = 0;
};
class Train : public NuvObject {
    NUV_RUNTIME_TYPE(Train, NuvObject)
public:
    ~Train() override { delete engine; }
    // The cogs lie inside the Train one after another, so a reader must know the size of one Cog
    // to find the next.
    Cog cogs[3];
    Cog* engine = nullptr;
};
}  // namespace

TEST_F(StreamerTest, ArraysOfEmbeddedObjectsUseOneEntryPerObject) {
    objects.RegisterInstancer("Train", new NuvDefaultInstancer<NuvObject, Train>());
    objects.RegisterInstancer("Cog", new NuvDefaultInstancer<NuvObject, Cog>());
    // The instancer named Depot also creates a Train. This gives the same class a second type
    // name, whose description can differ from the first.
    objects.RegisterInstancer("Depot", new NuvDefaultInstancer<NuvObject, Train>());
    NuvCentralTypeDatabase* db = NuvCentralTypeDatabase::Get();
    int cogId = db->RegisterType("Cog", "", nullptr, nullptr);
    db->AddAttribute(cogId, "teeth", "int", OffsetOf(&Cog::teeth), -1, "");
    int trainId = db->RegisterType("Train", "", nullptr, nullptr);
    // The limit of an object array is its size in bytes.
    db->AddAttribute(trainId, "cogs", "Cog[3]", OffsetOf(&Train::cogs), int(sizeof(Train::cogs)), "");
    db->AddAttribute(trainId, "engine", "Cog*", OffsetOf(&Train::engine), -1, "");
    int depotId = db->RegisterType("Depot", "", nullptr, nullptr);
    // The same member as above, but with -1 instead of the size in bytes. From the size and the
    // count in the type name, the stride follows as sizeof(cogs) / 3; here it cannot be worked
    // out.
    db->AddAttribute(depotId, "cogs", "Cog[3]", OffsetOf(&Train::cogs), -1, "");

    Train train;
    // The values 5, 6 and 7 differ, so a wrong stride or a repeated element shows in the written
    // text.
    for (int i = 0; i < 3; ++i) train.cogs[i].teeth = 5 + i;
    NuvStreamMemory out(0);
    NuvStreamerXML writer(0, false);
    ASSERT_TRUE(writer.WriteObject(&train, &out));
    // An entry holds the attributes directly, without a Cog tag, since the declared type already
    // fixes the class. A pointer attribute needs the inner tag because it can hold a derived type.
    EXPECT_NE(Contents(out).find("<cogs><entry><teeth>5</teeth></entry><entry><teeth>6</teeth></entry>"
                                 "<entry><teeth>7</teeth></entry></cogs>"),
              std::string::npos)
        << Contents(out);

    auto read = [](const std::string& xml) {
        NuvStreamMemory in((void*)xml.data(), xml.size(), xml.size(), 0);
        NuvStreamerXML reader(0, true);
        return reader.ReadObject(&in, 0, nullptr);
    };
    NuvObject* object = read(Contents(out));
    Train* back = NuvCast<Train>(object);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->cogs[0].teeth, 5);
    // The last element is checked because an error in the stride grows with the index.
    EXPECT_EQ(back->cogs[2].teeth, 7);
    delete object;

    // Without its size the array is refused, not read as zeros.
    restest::LogRecorder log;
    EXPECT_EQ(read("<Depot><cogs><entry><teeth>1</teeth></entry></cogs></Depot>"), nullptr);
    EXPECT_TRUE(log.Contains("Attribute 'cogs' holds 3 'Cog' objects but gives no array size"));

    // A pointer attribute takes its declared type or a derived one.
    object = read("<Train><engine><Curve><points><entry>1</entry></points></Curve></engine></Train>");
    ASSERT_NE(NuvCast<Train>(object), nullptr);
    // The Curve is refused but the Train still loads, with its pointer left null.
    EXPECT_EQ(NuvCast<Train>(object)->engine, nullptr);
    EXPECT_TRUE(log.Contains("Type 'Curve' is not a 'Cog' during deserialisation."));
    delete object;
    object = read("<Train><engine><Cog><teeth>9</teeth></Cog></engine></Train>");
    ASSERT_NE(NuvCast<Train>(object), nullptr);
    ASSERT_NE(NuvCast<Train>(object)->engine, nullptr);
    // The same attribute with a matching tag is created and filled. The Train owns the new Cog, so
    // deleting the Train is enough.
    EXPECT_EQ(NuvCast<Train>(object)->engine->teeth, 9);
    delete object;
}
