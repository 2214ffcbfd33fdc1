/*
 * Exercises the run-time type database in two ways. The fixture tests fill an empty database by
 * hand with serialisers, types, attributes and an object factory, then look the entries up by name
 * or id. The last test goes through the start-up registration instead, which makes the database
 * itself, and then uses a type registry beside it. The database is one global instance, so each
 * test has to create it before use and destroy it before the next test begins.
 */
#include <gtest/gtest.h>

#include <string>

#include "NuvCentralTypeDatabase.h"
#include "NuvCoreTypes.h"
#include "NuvObject.h"
#include "NuvObjectFactory.h"
#include "NuvTypeRegistry.h"

namespace {

// Does no work: the tests compare serialisers by address and do not read or write through this
// one. A separate object is made for each mode and type name, so a mix-up between two entries
// shows as a wrong pointer.
class NullSerialiser : public NuvSerialiser {
public:
    bool Read(NuvStream*, void*) override { return false; }
    bool Write(const void*, NuvStream*) override { return false; }
    int GetSize() override { return 0; }
};

// Counterpart of NullSerialiser for attributes that hold a list of sub-objects. It reports an
// empty list, and here too just its address matters.
class NullListSerialiser : public NuvSubObjectSerialiser {
public:
    bool ReadElement(NuvStreamer*, void*, int, int, const NuvString&, NuvStream*) override { return false; }
    bool WriteElement(NuvStreamer*, void*, int, NuvString&, NuvStream*) override { return false; }
    int GetCount(void*) override { return 0; }
    void* GetElement(void*, int) override { return nullptr; }
};

// Has no members of its own. It differs from its base in its class name, which is how
// CreateObjectGivesTheIdZero tells that the instancer registered as "Gadget" made the object.
class Gadget : public NuvObject {
    NUV_RUNTIME_TYPE(Gadget, NuvObject)
};

// Gives each test an empty global database and destroys it afterwards, so type ids start again at
// 1 and no registration leaks into the next test.
class CentralFixture : public testing::Test {
protected:
    void SetUp() override {
        db = NuvCentralTypeDatabase::Create(0, 0, 64);
        // Create both returns the new database and publishes it through Get. A fatal failure in
        // SetUp keeps the test body from running on a bad pointer.
        ASSERT_EQ(NuvCentralTypeDatabase::Get(), db);
    }
    void TearDown() override {
        NuvCentralTypeDatabase::Destroy();
        EXPECT_EQ(NuvCentralTypeDatabase::Get(), nullptr);
    }
    NuvCentralTypeDatabase* db = nullptr;
};

// Ids are handed out in order of registration, from 1. A null base name means NuvObject, except
// for NuvObject itself, which stays without a base. The order matters here: NuvObject comes first,
// so that the later types can be linked to it.
TEST_F(CentralFixture, RegisterTypeDefaultsTheBaseToNuvObject) {
    EXPECT_EQ(db->RegisterType("NuvObject", "Base Nuv Object", nullptr, nullptr), 1);
    db->AddAttribute(1, "object_id", "int", 4, -1, "ID of this object");
    // The last argument names the owner type, and NuvResourceSet is not registered until the next
    // call. The owner is read back below as a plain name, so it may be given before its type
    // exists.
    EXPECT_EQ(db->RegisterType("NuvResourceBase", "Base resource type, not instanceable", nullptr,
                               "NuvResourceSet"),
              2);
    EXPECT_EQ(db->RegisterType("NuvResourceSet", "Set of resources", "NuvResourceBase", nullptr), 3);
    // A base name that is given but not registered does not fail the call and does not fall back
    // to NuvObject: the type still takes id 4, and its base is null.
    EXPECT_EQ(db->RegisterType("Orphan", "", "NotRegistered", nullptr), 4);

    NuvCentralTypeRecord* object = db->FindType("NuvObject");
    NuvCentralTypeRecord* resource = db->FindType("NuvResourceBase");
    NuvCentralTypeRecord* set = db->FindType("NuvResourceSet");
    ASSERT_TRUE(object && resource && set);
    EXPECT_EQ(object->GetBase(), nullptr);
    EXPECT_EQ(resource->GetBase(), object);
    EXPECT_EQ(set->GetBase(), resource);
    EXPECT_EQ(db->FindType("Orphan")->GetBase(), nullptr);
    EXPECT_EQ(resource->GetInheritedCount(), 1);
    EXPECT_STREQ(resource->GetDescription(), "Base resource type, not instanceable");
    EXPECT_STREQ(resource->GetOwnerTypeName(), "NuvResourceSet");
    EXPECT_EQ(set->GetOwnerTypeName(), nullptr);
    // object_id was added to NuvObject alone, two levels up: NuvResourceSet, NuvResourceBase,
    // NuvObject. Finding it here shows that attribute lookup covers inherited attributes.
    EXPECT_NE(set->FindAttribute("object_id"), nullptr);

    // Since ids start at 1, 0 is free to mean "no such type", for an unknown name as well as for a
    // null one.
    EXPECT_EQ(db->GetTypeId("NuvResourceSet"), 3);
    EXPECT_EQ(db->GetTypeId("Unknown"), 0);
    EXPECT_EQ(db->GetTypeId(nullptr), 0);
    EXPECT_EQ(db->FindType("Unknown"), nullptr);
    EXPECT_EQ(db->FindType(nullptr), nullptr);

    // A second registration under a name adds a record; the first is found.
    EXPECT_EQ(db->RegisterType("NuvResourceSet", "again", nullptr, nullptr), 5);
    // The duplicate took id 5, but the name still leads to the record with id 3, so pointers and
    // base links obtained earlier stay in agreement with later lookups.
    EXPECT_EQ(db->FindType("NuvResourceSet"), set);
    // The highest id given out so far is 5, so 99 names no type and the attribute is refused.
    EXPECT_FALSE(db->AddAttribute(99, "x", "int", 0, -1, ""));
}

// Each declared type text is split into a bare type name, a pointer flag and an element count, and
// the name then decides the kind of attribute and what it is linked to.
TEST_F(CentralFixture, AddAttributeParsesTheDeclaredType) {
    NullSerialiser* intText = new NullSerialiser();
    NullSerialiser* intBinary = new NullSerialiser();
    NullSerialiser* cText = new NullSerialiser();
    NullSerialiser* floatText = new NullSerialiser();
    // The attribute records checked below hold serialiser pointers, so the serialisers are
    // registered before any attribute is added. "int" gets one for each mode, while "char*" and
    // "float" get a text one, which leaves their binary pointer null.
    db->RegisterSerialiser(NUV_SERIALISER_TEXT, "int", intText);
    db->RegisterSerialiser(NUV_SERIALISER_BINARY, "int", intBinary);
    db->RegisterSerialiser(NUV_SERIALISER_TEXT, "char*", cText);
    db->RegisterSerialiser(NUV_SERIALISER_TEXT, "float", floatText);
    NullListSerialiser* properties = new NullListSerialiser();
    db->RegisterSubObjectSerialiser("NuvObjectProperties", properties);
    db->RegisterType("NuvObject", "Base Nuv Object", nullptr, nullptr);
    const int id = db->RegisterType("Thing", "A thing", nullptr, nullptr);

    // One declared type and the attribute fields expected from it. Null for a serialiser means
    // that none is registered for that name and mode.
    struct Case {
        const char* declared;
        const char* typeName;
        int kind;
        int pointer;
        int count;
        NuvSerialiser* text;
        NuvSerialiser* binary;
    };
    // "int*" loses its star and sets the pointer flag, but "char*" keeps the star as part of its
    // name and counts as a plain value. "float[4]" gives 4 elements, while "float[0]" gives 1, the
    // same as no brackets. The sub-object list has a count of -1. An unknown name such as
    // "mystery" is still accepted, as a value without serialisers.
    const Case cases[] = {
        {"int", "int", NUV_CENTRAL_ATTRIBUTE_VALUE, 0, 1, intText, intBinary},
        {"char*", "char*", NUV_CENTRAL_ATTRIBUTE_VALUE, 0, 1, cText, nullptr},
        {"NuvObjectProperties*", "NuvObjectProperties", NUV_CENTRAL_ATTRIBUTE_SUBOBJECT, 1, -1, nullptr,
         nullptr},
        {"float[4]", "float", NUV_CENTRAL_ATTRIBUTE_VALUE, 0, 4, floatText, nullptr},
        {"float[0]", "float", NUV_CENTRAL_ATTRIBUTE_VALUE, 0, 1, floatText, nullptr},
        {"int*", "int", NUV_CENTRAL_ATTRIBUTE_VALUE, 1, 1, intText, intBinary},
        {"NuvObject", "NuvObject", NUV_CENTRAL_ATTRIBUTE_CLASS, 0, 1, nullptr, nullptr},
        {"Thing*", "Thing", NUV_CENTRAL_ATTRIBUTE_CLASS, 1, 1, nullptr, nullptr},
        {"mystery", "mystery", NUV_CENTRAL_ATTRIBUTE_VALUE, 0, 1, nullptr, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        const std::string name = "a" + std::to_string(n++);
        // n has already been raised by the line above, so attribute a0 sits at offset 8, a1 at 16
        // and a8 at 72. Distinct offsets show that each lookup returns its own attribute.
        ASSERT_TRUE(db->AddAttribute(id, name.c_str(), c.declared, 8 * n, -1, "described"));
        const NuvCentralTypeAttribute* a = db->FindType("Thing")->FindAttribute(name.c_str());
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->typeName, c.typeName);
        EXPECT_EQ(a->kind, c.kind);
        EXPECT_EQ(a->pointer, c.pointer);
        EXPECT_EQ(a->elementCount, c.count);
        EXPECT_EQ(a->textSerialiser, c.text);
        EXPECT_EQ(a->binarySerialiser, c.binary);
        EXPECT_EQ(a->offset, 8 * n);
        EXPECT_EQ(a->limit, -1);
        EXPECT_STREQ(a->description, "described");
        if (c.kind == NUV_CENTRAL_ATTRIBUTE_SUBOBJECT) {
            EXPECT_EQ(a->subObjectSerialiser, properties);
        }
        if (c.kind == NUV_CENTRAL_ATTRIBUTE_CLASS) {
            // For "Thing*" this is the record of the type the attribute is being added to, so a
            // type may refer to itself.
            EXPECT_EQ(a->classRecord, db->FindType(c.typeName));
        }
    }
    // Lookup goes by mode as well as name: "char*" was registered for text alone. The sub-object
    // name on the next line was not registered in this test at all.
    EXPECT_EQ(db->FindSerialiser(NUV_SERIALISER_BINARY, "char*"), nullptr);
    EXPECT_EQ(db->FindSubObjectSerialiser("NuvNamedValueList"), nullptr);
}

TEST_F(CentralFixture, CreateObjectGivesTheIdZero) {
    NuvObjectFactory<NuvObject, 10> factory;
    NuvDefaultInstancer<NuvObject, Gadget>* instancer = new NuvDefaultInstancer<NuvObject, Gadget>();
    factory.RegisterInstancer("Gadget", instancer);
    // The database finds instancers through the factories added to it, so this must come before
    // CreateObject and FindInstancer can know "Gadget".
    db->AddObjectFactory(&factory);
    NuvObject* o = db->CreateObject(0, "Gadget", nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetId(), 0u);
    EXPECT_STREQ(o->GetClassName(), "Gadget");
    // The object belongs to the caller, who deletes it.
    delete o;
    EXPECT_EQ(db->CreateObject(0, "Widget", nullptr), nullptr);
    EXPECT_EQ(db->FindInstancer("Gadget"), instancer);
    EXPECT_EQ(db->FindInstancer("Widget"), nullptr);
}

// Does not use the fixture, because NuvRegisterCentralTypes creates the global database and
// NuvUnregisterCentralTypes removes it.
TEST(NuvCoreTypes, StartUpRegistrationCreatesObjectsByNameThroughBothRegistries) {
    NuvRegisterCentralTypes(0, 2, 0, 512);
    NuvCentralTypeDatabase* db = NuvCentralTypeDatabase::Get();
    ASSERT_NE(db, nullptr);
    // The heap given as the second argument above comes back here.
    EXPECT_EQ(NuvGetCentralTypesInstancerHeap(), 2);
    EXPECT_NE(db->FindSerialiser(NUV_SERIALISER_TEXT, "char*"), nullptr);
    EXPECT_NE(db->FindSerialiser(NUV_SERIALISER_TEXT, "NuvVariant"), nullptr);
    EXPECT_EQ(db->FindSerialiser(NUV_SERIALISER_BINARY, "NuvVariant"), nullptr);
    EXPECT_NE(db->FindSubObjectSerialiser("NuvNamedValueList"), nullptr);

    {
        // The inner block ends the registry's life before the central types are unregistered at
        // the end of the test.
        NuvTypeRegistry registry(1);
        // Built-in serialisers by (mode, type id), only where the type has one.
        EXPECT_NE(registry.FindSerialiser(NUV_SERIALISER_TEXT, NUV_TYPEID_INT), nullptr);
        EXPECT_NE(registry.FindSerialiser(NUV_SERIALISER_BINARY, NUV_TYPEID_USHORT), nullptr);
        EXPECT_EQ(registry.FindSerialiser(NUV_SERIALISER_TEXT, NUV_TYPEID_USHORT), nullptr);
        EXPECT_EQ(registry.FindSerialiser(NUV_SERIALISER_TEXT, NUV_TYPEID_VECTOR4), nullptr);

        NuvRegisterCoreTypes(&registry);
        // Registering the core types also fills the engine's object factory. The count of 9 has to
        // be updated when a core type with an instancer is added or removed.
        EXPECT_EQ(NuvGetEngineObjectFactory()->GetCount(), 9);
        EXPECT_NE(registry.FindType("NuvObject"), nullptr);
        EXPECT_NE(db->FindType("NuvObject"), nullptr);
        EXPECT_EQ(db->FindType("NuvObject")->GetBase(), nullptr);

        NuvObject* fromRegistry = registry.CreateObject(0, "NuvObjectProperties", "");
        NuvObject* fromDatabase = db->CreateObject(0, "NuvObject", "");
        ASSERT_TRUE(fromRegistry && fromDatabase);
        EXPECT_STREQ(fromRegistry->GetClassName(), "NuvObjectProperties");
        // The two routes leave different starting ids: all bits set from the registry, 0 from the
        // database. Code that tests for an unset id has to know which route made the object.
        EXPECT_EQ(fromRegistry->GetId(), 0xFFFFFFFFu);
        EXPECT_EQ(fromDatabase->GetId(), 0u);
        delete fromRegistry;
        delete fromDatabase;

        // The id reaches scripts and files through the registry's accessor.
        NuvObject object;
        NuvTypeAttribute* id = NuvReflectedAttributeRef(&registry, &object).FindAttribute("object_id");
        ASSERT_NE(id, nullptr);
        uint32_t value = 5;
        // The accessor takes the raw value with its size in bytes and returns 1 on success. GetId
        // then shows that the object itself was changed.
        EXPECT_EQ(id->textAccessor->SetValue(&object, &value, sizeof(value)), 1);
        EXPECT_EQ(object.GetId(), 5u);
    }
    NuvUnregisterCentralTypes();
    EXPECT_EQ(NuvCentralTypeDatabase::Get(), nullptr);
    EXPECT_EQ(NuvGetEngineObjectFactory(), nullptr);
}

}  // namespace
