// Shared set-up for the framework's resource tests: the string pool, the
// resource factory with the resource-set types, the central type database as
// the resource-set reader sees it, the global resource set, the translation
// manager, "fs" mounted on the framework fixtures, and a resource type that
// records its loads and unloads.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NuvCentralTypeDatabase.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvLog.h"
#include "NuvObjectFactory.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvSerialiser.h"
#include "NuvStringPool.h"
#include "NuvSubObjectSerialiserNamedValueList.h"
#include "NuvSubObjectSerialiserResourceSet.h"
#include "NuvTranslationManager.h"
#include "QirProxyResource.h"
#include "QirUserSetting.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

namespace fwtest {

// The journal every TestResource writes to ("load x", "unload x").
inline std::vector<std::string>& Journal() {
    // A static inside an inline function is one object for the whole program, so all test files
    // that include this header share the journal. SetUp clears it for each test.
    static std::vector<std::string> journal;
    return journal;
}

class TestResource : public NuvResourceBase {
    NUV_RUNTIME_TYPE(TestResource, NuvResourceBase)
public:
    TestResource(int heap, const char* name, bool autoDelete) : NuvResourceBase(heap, name, autoDelete) {}
    bool Allocate(int, int) override {
        Journal().push_back(std::string("load ") + GetName());
        return true;
    }
    void Deallocate() override { Journal().push_back(std::string("unload ") + GetName()); }
};

// "name" (required) and "auto_delete".
class TestResourceInstancer : public NuvResourceInstancerBase {
public:
    TestResourceInstancer() : NuvResourceInstancerBase(0) {}
    const char* GetTypeName() const override { return "TestResource"; }
    // Returns null when "name" is missing, and a new resource otherwise. "auto_delete" counts as
    // false when it is left out.
    NuvResourceBase* Instance(int heap, int, const char* parameters) override {
        NuvNamedValueList list(10, 0);
        ParseParameters(parameters, list);
        if (!HasParameter(list, "name")) return nullptr;
        return new TestResource(heap, GetStringParameter(list, "name", "").c_str(),
                                GetBoolParameter(list, "auto_delete", false));
    }

protected:
    // Entries are separated by "|" and hold a name, a type and a description. The asterisk marks
    // the parameter that Instance insists on.
    const char* GetBuiltInParameterSpec() const override {
        return "name*,String,name|path,String,path|auto_delete,Boolean,auto delete";
    }
};

// Answers from a table of accepted "name=value" pairs.
class TableSetting : public QirUserSetting {
public:
    std::vector<std::string> accepted;
    // Compares the whole "key=value" text exactly, including case. With an empty table nothing
    // matches.
    bool Matches(const NuvString& key, const NuvString& value) override {
        const std::string pair = std::string(key.c_str()) + "=" + value.c_str();
        for (const std::string& a : accepted)
            if (a == pair) return true;
        return false;
    }
};

using zovtest::LogCapture;

// SetUp builds the global services in order of dependence, and TearDown takes most of them down
// again, so each test gets a fresh factory, type database and file system. Derived fixtures must
// call this SetUp before they use any of them.
class FrameworkResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Journal().clear();
        // TearDown leaves the string pool alive, so from the second test in a process onwards it
        // already exists and must not be created again.
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        NuvFilePath::InitialisePool(256, 0);
        ASSERT_TRUE(NuvFileSystem::Mount(
            "fs", new NuvLinuxFileSystemDriver(zovtest::SourcePath("tests/fixtures/framework").c_str())));
        NuvResourceFactory* resources = NuvResourceFactory::Create(0);
        NuvResourceSet::CreateGlobal(0, 1024);
        resources->RegisterInstancer("NuvResourceSet", new NuvResourceSetInstancer(0));
        resources->RegisterInstancer("TestResource", new TestResourceInstancer());

        // Types are registered parent first, because each names its parent: NuvObject, then
        // NuvResourceBase, then NuvResourceSet. The id returned for the last one is what its
        // "resources" attribute is attached to, and that attribute names the accessor serialiser
        // registered just before.
        NuvCentralTypeDatabase* db = NuvCentralTypeDatabase::Create(0, 0, 512);
        for (const char* name : {"int", "float", "string", "bool"})
            db->RegisterSerialiser(NUV_SERIALISER_TEXT, name,
                                   NuvCreateSerialiserByName(NUV_SERIALISER_TEXT, name));
        db->RegisterSubObjectSerialiser("NuvResourceSetAccessor", new NuvSubObjectSerialiserResourceSet());
        db->RegisterType("NuvObject", "Base Nuv Object", nullptr, nullptr);
        db->RegisterType("NuvResourceBase", "Base resource type, not instanceable", "NuvObject",
                         "NuvResourceSet");
        int setId = db->RegisterType("NuvResourceSet", "Set of resources", "NuvResourceBase", nullptr);
        db->AddAttribute(setId, "resources", "NuvResourceSetAccessor", 0, -1,
                         "Resources in the resource set");
        // The database is given two factories to create objects from: the fixture's own, which
        // receives the proxy types below, and the resource factory.
        db->AddObjectFactory(&objects);
        db->AddObjectFactory(resources);
        QirProxyRegisterTypes(0, &objects);
        translations = new NuvTranslationManager();
    }
    void TearDown() override {
        // The global set is destroyed while the resource factory and the mounted file systems
        // still exist, and the type database before the object factory it was given.
        NuvResourceSet::DestroyGlobal();
        NuvResourceFactory::Destroy();
        delete translations;
        NuvCentralTypeDatabase::Destroy();
        NuvFileSystem::Shutdown();
        QirUserSetting::ClearUserSettings();
    }

    // A member rather than a local of SetUp, because the type database keeps using it until
    // TearDown destroys the database.
    NuvObjectFactory<NuvObject, 40> objects;
    // Starts as null so that the delete in TearDown does nothing if SetUp stops early at the
    // failed mount.
    NuvTranslationManager* translations = nullptr;
};

}  // namespace fwtest
