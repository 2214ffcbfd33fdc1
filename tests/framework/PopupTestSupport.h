// Popups and UI animations over the window system fixture: compiled popup
// definition images written by the test, memory resources holding popup and
// button templates, and animation libraries as object XML.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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

struct ButtonSpec {
    std::string text;
    Properties properties;
};

struct PopupSpec {
    std::string name;
    std::string templateName = "popup_template";
    std::string title, mainText, helpText;
    int32_t priority = 0;
    int32_t defaultButton = -1;
    Properties properties;
    std::vector<ButtonSpec> buttons;
};

// Writes the compiled form: header, the records, then property and button
// tables, then the texts; every reference self-relative.
class PopupImageWriter {
public:
    std::vector<uint8_t> Build(const std::vector<PopupSpec>& popups) {
        m_bytes.assign(8, 0);
        m_fixups.clear();
        const size_t records = Reserve(popups.size() * 44);
        Fixup(0, popups.empty() ? -1 : (int64_t)records, "");
        Put32(4, (uint32_t)popups.size());
        for (size_t i = 0; i < popups.size(); ++i) {
            const PopupSpec& p = popups[i];
            const size_t r = records + i * 44;
            TextAt(r + 0, p.name);
            TextAt(r + 4, p.templateName);
            TextAt(r + 8, p.title);
            TextAt(r + 12, p.mainText);
            TextAt(r + 16, p.helpText);
            Put32(r + 20, (uint32_t)p.priority);
            Put32(r + 24, (uint32_t)p.defaultButton);
            PropertiesAt(r + 28, p.properties);
            Put32(r + 40, (uint32_t)p.buttons.size());
            if (!p.buttons.empty()) {
                const size_t buttons = Reserve(p.buttons.size() * 12);
                Fixup(r + 36, (int64_t)buttons, "");
                for (size_t b = 0; b < p.buttons.size(); ++b) {
                    TextAt(buttons + b * 12, p.buttons[b].text);
                    PropertiesAt(buttons + b * 12 + 4, p.buttons[b].properties);
                }
            }
        }
        for (const auto& [field, text] : m_fixups) {
            const size_t at = m_bytes.size();
            m_bytes.insert(m_bytes.end(), text.begin(), text.end());
            m_bytes.push_back(0);
            while (m_bytes.size() % 4) m_bytes.push_back(0);
            Put32(field, (uint32_t)(int32_t)((int64_t)at - (int64_t)field));
        }
        return m_bytes;
    }
    void Put32(size_t at, uint32_t value) { std::memcpy(&m_bytes[at], &value, 4); }

private:
    size_t Reserve(size_t bytes) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + bytes, 0);
        return at;
    }
    // A block target (known now) or a text (placed at the end).
    void Fixup(size_t field, int64_t target, const std::string& text) {
        if (target >= 0)
            Put32(field, (uint32_t)(int32_t)(target - (int64_t)field));
        else if (target == -2)
            m_fixups.emplace_back(field, text);
    }
    void TextAt(size_t field, const std::string& text) {
        if (!text.empty()) Fixup(field, -2, text);
    }
    void PropertiesAt(size_t field, const Properties& properties) {
        Put32(field + 4, (uint32_t)properties.size());
        if (properties.empty()) return;
        const size_t table = Reserve(properties.size() * 68);
        Fixup(field, (int64_t)table, "");
        for (size_t i = 0; i < properties.size(); ++i) {
            std::memcpy(&m_bytes[table + i * 68], properties[i].first.c_str(),
                        properties[i].first.size() + 1);
            TextAt(table + i * 68 + 64, properties[i].second);
        }
    }

    std::vector<uint8_t> m_bytes;
    std::vector<std::pair<size_t, std::string>> m_fixups;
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
