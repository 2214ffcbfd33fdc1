// A window system over small window trees written by the test, with menu
// scripts that report what ran through the script function "Trace".
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "NuvCoreTypes.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvObjectFactory.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvStringPool.h"
#include "NuvTranslationManager.h"
#include "NuvTypeRegistry.h"
#include "NuvUIManager.h"
#include "NuvUITypeRegistration.h"
#include "QirMenuLua.h"
#include "QirMenuLuaScriptResource.h"
#include "QirWindow.h"
#include "QirWindowResource.h"
#include "QirWindowSystem.h"
#include "ZovTestSupport.h"

namespace wintest {

using Properties = std::vector<std::pair<std::string, std::string>>;

// Object XML of a node with text properties and children.
inline std::string Node(const std::string& name, const Properties& properties = {},
                        const std::string& children = "", const std::string& extra = "") {
    // Everything is joined in as raw text with no escaping, so names and values must already be
    // valid XML text, while the children and the extra part are ready-made markup.
    std::string xml = "<NuvUINode><name>" + name + "</name>" + extra;
    // An empty list leaves its wrapper element out altogether: Node("a") gives a node holding just
    // its name.
    if (!properties.empty()) {
        xml += "<properties>";
        for (const auto& [key, value] : properties)
            xml += "<property><name>" + key + "</name><type>string</type><val>" + value + "</val></property>";
        xml += "</properties>";
    }
    if (!children.empty()) xml += "<children>" + children + "</children>";
    return xml + "</NuvUINode>";
}

// One list for the whole test process, built on the first call. It outlives each test, which is
// why SetUp clears it.
inline std::vector<std::string>& Traces() {
    static std::vector<std::string> traces;
    return traces;
}

// A plain function, since its address is what gets bound for the scripts; it has no fixture to
// write to and so uses the shared list. A null text is recorded as an empty string, because a
// std::string can't be built from null.
inline void Trace(const char* text) {
    Traces().push_back(text ? text : "");
}

// Each test gets a fresh fixture object, so the folder and the file counter start anew, but the
// engine's globals don't: SetUp and TearDown must stay paired.
class WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Traces().clear();
        // TearDown leaves the string pool standing, so later tests in the same process find it and
        // skip this.
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        NuvFilePath::InitialisePool(256, 0);
        ASSERT_TRUE(NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver(m_dir.path().c_str())));
        NuvResourceFactory::Create(0);
        NuvResourceSet::CreateGlobal(0, 1024);
        NuvLuaBindingInitialise(0);
        NuvLuaRegisterNamedValueListConverter();
        NuvRegisterCentralTypes(0, 2, 0, 512);
        registry = new NuvTypeRegistry(1);
        NuvRegisterCoreTypes(registry);
        // The registry is handed the address of a member, which lives until after TearDown has
        // deleted the registry.
        registry->AddObjectFactory(&objects);
        NuvLuaRegisterObjectConverter(registry);
        QirWindowRegisterResourceType(0, registry);
        QirMenuLuaScriptRegisterResourceType(0);
        translations = new NuvTranslationManager();
        menuLua = new QirMenuLua(0);
        // Built from the script object and the registry, so it comes after both and is deleted
        // before either.
        ui = new QirWindowSystem(menuLua, registry);
        NuvLuaTypeDatabase::RegisterFunction("Trace", "void", "const char*", NuvLuaMakeInvoker(&Trace), "");
    }
    void TearDown() override {
        // The measure is static and would otherwise carry over from one test into the next.
        QirWindowSystem::SetTextMeasure(nullptr);
        delete ui;
        delete menuLua;
        NuvResourceSet::DestroyGlobal();
        NuvResourceFactory::Destroy();
        NuvUnregisterCentralTypes();
        delete registry;
        NuvLuaBindingShutdown();
        delete translations;
        NuvFileSystem::Shutdown();
    }

    // Loads a window resource "<root>/<name>" whose tree is the XML.
    QirWindow* AddWindow(const std::string& root, const std::string& name, const std::string& xml,
                         const std::string& extraParameters = "") {
        const std::string file = name + std::to_string(m_files++) + ".xml";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the resource is instanced.
        std::ofstream(m_dir.path() + "/" + file) << xml;
        // For root "RootMenuWindow" and name "Shop", the first file gives
        // "name=RootMenuWindow/Shop|path=fs:Shop0.xml|root_window=RootMenuWindow". Extra
        // parameters are appended as they are, so they must bring their own leading "|".
        const std::string parameters =
            "name=" + root + "/" + name + "|path=fs:" + file + "|root_window=" + root + extraParameters;
        NuvResourceBase* resource =
            NuvResourceFactory::Get()->FindInstancer("QirWindowResource")->Instance(0, 0, parameters.c_str());
        if (!resource) return nullptr;
        resource->AddReference();
        ui->LateUpdate();
        return static_cast<QirWindowResource*>(resource)->GetWindow();
    }
    // A menu window whose root carries the properties.
    QirWindow* AddMenuWindow(const std::string& name, const Properties& properties = {},
                             const std::string& children = "") {
        return AddWindow("RootMenuWindow", name, Node(name, properties, children));
    }
    // A failing script ends only Run, not the test that called it.
    void Run(const std::string& script) { ASSERT_TRUE(menuLua->RunString(script.c_str())) << script; }
    // The swap empties the shared list, so each call returns just what was traced since the
    // previous one.
    std::vector<std::string> TakeTraces() {
        std::vector<std::string> out;
        out.swap(Traces());
        return out;
    }
    NuvUINode* Root(const char* name) { return ui->GetUIManager()->FindNode(name); }

    zovtest::TempDir m_dir{"win"};
    int m_files = 0;
    NuvObjectFactory<NuvObject, 40> objects;
    NuvTypeRegistry* registry = nullptr;
    NuvTranslationManager* translations = nullptr;
    QirMenuLua* menuLua = nullptr;
    QirWindowSystem* ui = nullptr;
};

using Traced = std::vector<std::string>;

}  // namespace wintest
