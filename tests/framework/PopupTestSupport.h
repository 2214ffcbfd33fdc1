// Popups and UI animations over the window system fixture: compiled popup
// definition images written by the test, memory resources holding popup and
// button templates, and animation libraries as object XML.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../tools/PopupDefinitionImage.h"
#include "NuvResourceBase.h"
#include "NuvStreamMemoryResource.h"
#include "NuvTimeSource.h"
#include "NuvUIAnimationLibrary.h"
#include "NuvUIAnimationManager.h"
#include "NuvUITextLine.h"
#include "QirUIAnimationResource.h"
#include "QirUIPopupDefinitionResource.h"
#include "QirUIPopupWindow.h"
#include "WindowSystemTestSupport.h"

namespace popuptest {

using wintest::Properties;

using ButtonSpec = popupdef::Button;

// A popup record; built from "popup_template" unless told otherwise.
struct PopupSpec : popupdef::Popup {
    PopupSpec() { templateName = "popup_template"; }
};

// Writes the compiled form with the popup tool's own writer.
class PopupImageWriter {
public:
    std::vector<uint8_t> Build(const std::vector<PopupSpec>& specs) {
        return popupdef::ImageWriter().Build(std::vector<popupdef::Popup>(specs.begin(), specs.end()));
    }
};

// An object XML node of any class with text properties and children.
inline std::string Typed(const std::string& type, const std::string& name, const Properties& properties = {},
                         const std::string& children = "", const std::string& extra = "") {
    std::string xml = wintest::Node(name, properties, children, extra);
    xml.replace(1, 9, type);
    xml.replace(xml.size() - 10, 9, type);
    return xml;
}

// A node class that answers to the button class name, for the button
// populator's check (the real button class may not be registered here).
class TestButton : public NuvUINode {
    NUV_RUNTIME_TYPE_NAMED(TestButton, NuvUINode, "NuvUIButton")
};

inline NuvTimeStep Step(float seconds) {
    NuvTimeStep step{};
    step.delta.FromSeconds(seconds);
    return step;
}

class PopupTest : public wintest::WindowSystemTest {
protected:
    void SetUp() override {
        wintest::WindowSystemTest::SetUp();
        NuvResourceFactory::Get()->RegisterInstancer("NuvStreamMemoryResource",
                                                     new NuvStreamMemoryResourceInstancer(0));
        QirUIPopupDefinitionRegisterResourceType(0);
        QirUIAnimationRegisterResourceType(0, registry);
        NuvUIAnimationLibrary::RegisterType(registry, &objects);
        if (!registry->FindType("NuvUIButton")) {
            NuvLuaClassBinder::Begin(registry, "NuvUIButton", TestButton::GetStaticTypeToken(), "NuvUINode");
            objects.RegisterInstancer("NuvUIButton", new NuvDefaultInstancer<NuvObject, TestButton>());
        }
        popups = ui->GetPopupWindow();
        animations = ui->GetAnimationManager();
    }

    NuvResourceBase* Load(const std::string& type, const std::string& parameters) {
        NuvResourceBase* resource =
            NuvResourceFactory::Get()->FindInstancer(type.c_str())->Instance(0, 0, parameters.c_str());
        if (resource) resource->AddReference();
        return resource;
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir.path() + "/" + name, std::ios::binary) << bytes;
        return "fs:" + name;
    }
    // A memory resource of that name holding the text.
    void AddMemoryResource(const std::string& name, const std::string& text) {
        Load("NuvStreamMemoryResource", "name=" + name + "|path=" + WriteFile(name + ".xml", text));
    }
    QirUIPopupDefinitionResource* LoadDefinitions(const std::vector<PopupSpec>& specs,
                                                  const std::string& name = "popups") {
        const std::vector<uint8_t> image = PopupImageWriter().Build(specs);
        const std::string path = WriteFile(name + ".pdef", std::string(image.begin(), image.end()));
        return static_cast<QirUIPopupDefinitionResource*>(
            Load("QirUIPopupDefinitionResource",
                 "name=" + name + "|path=" + path + "|popup_window_name=RootPopupWindow"));
    }
    QirUIAnimationResource* LoadAnimations(const std::string& containers, const std::string& name = "anims") {
        const std::string path = WriteFile(name + ".xml", "<NuvUIAnimationLibrary><animations>" + containers +
                                                              "</animations></NuvUIAnimationLibrary>");
        return static_cast<QirUIAnimationResource*>(
            Load("QirUIAnimationResource", "name=" + name + "|path=" + path));
    }
    // One frame of the window system: update, then the sync pass.
    void Frame(float seconds = 1.0f / 60.0f) {
        ui->Update(Step(seconds));
        ui->LateUpdate();
    }
    NuvUINode* Popup(const char* name) { return popups->GetChildByContext(name); }

    QirUIPopupWindow* popups = nullptr;
    NuvUIAnimationManager* animations = nullptr;
};

}  // namespace popuptest
