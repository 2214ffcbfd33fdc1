// Every window of the bundle laid out in English, French and German at the
// game's own window size: no text line is drawn wider than its frame, no text
// block leaves lines out, and no text shows a string key that has no string.
// The main phase's windows are read at the main menu, the store's in the store.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "NuvAny.h"
#include "NuvFlowControlManager.h"
#include "NuvFlowNode.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "NuvUITextBlock.h"
#include "NuvUITextLine.h"
#include "QirApplication.h"
#include "QirMenuLua.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "ZovTestSupport.h"
#include "ZovUITestSupport.h"

namespace {

// The window resources the bundle's resource sets name.
std::vector<std::string> BundleWindows() {
    std::vector<std::string> names;
    for (const char* set : {"qirglobal", "zov2maingameglobal", "zov2leaderboards", "qirstore"}) {
        std::ifstream in(zovtest::SourcePath((std::string("data/resourcesets/") + set + ".xml").c_str()));
        std::stringstream text;
        text << in.rdbuf();
        const std::string xml = text.str();
        const std::regex window(R"(<QirWindowResource>\s*<name>([^<]+)</name>)");
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), window); it != std::sregex_iterator();
             ++it)
            names.push_back((*it)[1].str());
    }
    return names;
}

std::string PathOf(NuvUINode* node) {
    std::string path;
    for (; node; node = node->GetParent())
        path = std::string(node->GetNodeName().c_str()) + (path.empty() ? "" : "/") + path;
    return path;
}

// What does not fit in one window's tree (hidden branches included: a
// window shows them as it goes).
void CheckTree(NuvUINode* node, std::vector<std::string>& faults) {
    if (!node) return;
    if (auto* block = NuvCast<NuvUITextBlock>(node)) {
        const std::string text = block->GetDisplayText().c_str();
        if (text.find("[ID_") != std::string::npos)
            faults.push_back(PathOf(node) + ": raw key in '" + text + "'");
        if (!text.empty() && block->GetDimensions().y > 0.0f && !block->AllLinesFit())
            faults.push_back(PathOf(node) + ": lines left out of '" + text + "'");
    } else if (auto* line = NuvCast<NuvUITextLine>(node)) {
        const std::string text = line->GetDisplayText().c_str();
        if (text.find("[ID_") != std::string::npos)
            faults.push_back(PathOf(node) + ": raw key in '" + text + "'");
        const float frame = line->GetDimensions().x;
        float width = line->GetTextWidth() * line->GetFitScale();
        float room = frame;
        if (const NuvAny* max = line->GetProperty("max_text_width")) {
            // Autosized lines are drawn at their scale into "max_text_width".
            const NuvString* value = max->Get<NuvString>();
            room = value ? float(std::atof(value->c_str())) : frame;
            width *= line->GetScale().x;
        }
        if (!text.empty() && frame > 0.0f && width > room + 1.0f)
            faults.push_back(PathOf(node) + ": '" + text + "' is " + std::to_string(int(width)) +
                             " wide in a frame of " + std::to_string(int(room)));
    }
    for (NuvUINode* child : node->GetChildren()) CheckTree(child, faults);
}

class LayoutGame : public QirApplication {
public:
    std::vector<std::string> faults;
    std::set<std::string> checked;

    void Tick() override {
        QirApplication::Tick();
        if (m_done || !m_windowSystem || !m_flowControlManager) return;
        NuvFlowNode* active = m_flowControlManager->GetActiveNode();
        const std::string name = active ? active->GetName().c_str() : "";
        if (m_step == 0 && name == "MainFlowNode" && MenuShows() && ++m_frames > 10) {
            CheckLoadedWindows();
            m_menuLua->RunString("ZovMenuStore(nil, nil)");
            m_step = 1;
            m_frames = 0;
        } else if (m_step == 1 && name == "StoreFlowNode" && ++m_frames > 30) {
            CheckLoadedWindows();
            m_done = true;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }

private:
    bool MenuShows() const {
        NuvUIManager* ui = m_windowSystem->GetUIManager();
        for (int i = 0; i < ui->GetRootCount(); ++i)
            if (zovtest::FindShown(ui->GetRoot(i), "btn_play")) return true;
        return false;
    }

    void CheckLoadedWindows() {
        for (const std::string& name : BundleWindows()) {
            if (checked.count(name)) continue;
            QirWindow* window = QirWindowSystem::FindWindow(name.c_str());
            if (!window || !window->GetRootNode()) continue;
            NuvUINode* root = window->GetRootNode();
            const bool wasActive = root->IsVisible();
            window->SetActive(true);
            m_windowSystem->AutosizeTextNodeRecursive(root);
            m_windowSystem->LateUpdate();
            CheckTree(root, faults);
            if (!wasActive) window->SetActive(false);
            m_windowSystem->LateUpdate();
            checked.insert(name);
        }
    }

    int m_step = 0;
    int m_frames = 0;
    bool m_done = false;
};

}  // namespace

TEST(BundleLayoutTest, EveryTextFitsItsFrameInEveryLanguage) {
    const std::vector<std::string> windows = BundleWindows();
    ASSERT_GT(windows.size(), 30u);
    for (const char* language : {"en_GB.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(language);
        setenv("LANG", language, 1);
        setenv("LC_ALL", language, 1);
        std::vector<std::string> faults;
        std::set<std::string> checked;
        const int status = zovtest::RunGameInProcess<LayoutGame>("layout", 4000, [&](LayoutGame& game) {
            faults = game.faults;
            checked = game.checked;
        });
        EXPECT_EQ(0, status);
        for (const std::string& name : windows)
            if (name.find("Splash") == std::string::npos)
                EXPECT_TRUE(checked.count(name)) << name << " not laid out";
        for (const std::string& fault : faults) ADD_FAILURE() << fault;
    }
    unsetenv("LANG");
    unsetenv("LC_ALL");
}
