// Every UI node class a window file can name (a class the window system's
// object factory makes, the game's credits object among them) is named by
// at least one shipped window (data/ui/*.xml) or popup definition
// (data/ui/popups.pdef.txt), so a player meets every widget the game
// registers; the few that no window names are listed below with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../framework/WindowSystemTestSupport.h"
#include "QirUICreditsObject.h"
#include "QirUILuaLibrary.h"

using namespace wintest;

namespace {

// Node classes that no window file names, and why.
const std::map<std::string, std::string> kNotInWindows = {
    // The engine's bare slider: the settings use the framework's discrete
    // slider, which draws its steps.
    {"NuvUISliderBar", "its framework sliders ship instead"},
    // A name a foreground window's root may carry; it behaves as a plain
    // node, and the foreground windows use NuvUINode.
    {"ZOV2UIForegroundWindow", "a plain node under another name"},
};

// The text of every window file and the popup definitions.
std::string ShippedWindowText() {
    std::string all;
    const std::filesystem::path folder(zovtest::SourcePath("data/ui"));
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".xml" && name != "popups.pdef.txt") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

bool IsNodeClass(NuvTypeRegistry* registry, const char* name) {
    for (NuvTypeRecord* record = registry->FindType(name); record; record = record->GetBase())
        if (std::string(record->GetName()) == "NuvUINode") return true;
    return false;
}

class BundleUIClassesTest : public WindowSystemTest {
protected:
    void SetUp() override {
        SetCreditsClassRegistrar(&QirUICreditsObject::Register);
        WindowSystemTest::SetUp();
    }
    void TearDown() override {
        WindowSystemTest::TearDown();
        SetCreditsClassRegistrar(nullptr);
    }
};

}  // namespace

TEST_F(BundleUIClassesTest, EveryNodeClassShipsInAWindowOrIsListed) {
    const std::string shipped = ShippedWindowText();
    ASSERT_GT(shipped.size(), 100000u) << "the window files were not found";
    QirWindowSystem::UIObjectFactory* factory = ui->GetUIObjectFactory();
    ASSERT_TRUE(factory);
    int classes = 0;
    for (int i = 0; i < factory->GetCount(); ++i) {
        const std::string name = factory->GetEntry(i).name.c_str();
        if (!IsNodeClass(registry, name.c_str())) continue;
        ++classes;
        const bool named = shipped.find("<" + name + ">") != std::string::npos ||
                           shipped.find("<" + name + " ") != std::string::npos;
        const bool listed = kNotInWindows.count(name) != 0;
        EXPECT_TRUE(named || listed) << name << " is registered but no shipped window holds one";
        EXPECT_FALSE(named && listed) << name << " ships now: take it off the list";
    }
    EXPECT_GT(classes, 15) << "node classes the factory makes";
    for (const auto& [name, reason] : kNotInWindows)
        EXPECT_TRUE(factory->FindInstancer(name.c_str())) << name << " is listed but not registered";
}
