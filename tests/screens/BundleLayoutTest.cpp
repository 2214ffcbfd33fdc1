// Every window of the bundle laid out in English, French and German at the
// game's own window size: no text line is drawn wider than its frame, no text
// block leaves lines out (a line that always scrolls within its clipped
// frame may be wider), and no text shows a string key that has no string
// or a format's unfilled "%s". The main phase's windows are read at the main
// menu, the store's in the store. Texts the game fills as it runs are filled
// by the game's own code: every micro-goal's sentence on a goal card and on
// the notice of a completed goal during play.
// Each window shown over the main menu (the foreground and notification
// windows) lies on an opaque panel that nothing of the menu draws over.
#include <gtest/gtest.h>

#include <SDL.h>
#include <png.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "AppGameProfile.h"
#include "GameProfile.h"
#include "NuvAny.h"
#include "NuvFlowControlManager.h"
#include "NuvFlowNode.h"
#include "NuvUIImage.h"
#include "NuvUIManager.h"
#include "NuvUINineGrid.h"
#include "NuvUINode.h"
#include "NuvUITextBlock.h"
#include "NuvUITextInterface.h"
#include "NuvUITextLine.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirMenuLua.h"
#include "QirMicroGoalsManager.h"
#include "QirUIScrollingTextLine.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "SingleMicrogoalPopulator.h"
#include "ZovTestSupport.h"
#include "ZovUITestSupport.h"

namespace {

// The first group of every match of the pattern in a file of the source tree.
void CollectMatches(const std::string& file, const std::regex& pattern, std::vector<std::string>& out) {
    std::ifstream in(zovtest::SourcePath(file.c_str()));
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
}

// The window resources the bundle's resource sets name.
std::vector<std::string> BundleWindows() {
    std::vector<std::string> names;
    for (const char* set : {"qirglobal", "zov2maingameglobal", "zov2leaderboards", "qirstore"})
        CollectMatches(std::string("data/resourcesets/") + set + ".xml",
                       std::regex(R"(<QirWindowResource>\s*<name>([^<]+)</name>)"), names);
    return names;
}

// The ids of the bundle's micro-goal definitions.
std::vector<std::string> MicroGoalIds() {
    std::vector<std::string> ids;
    CollectMatches("data/progression/microgoals.xml", std::regex(R"re(<MicroGoal id="(\d+)")re"), ids);
    return ids;
}

std::string TextOf(NuvUINode* node) {
    auto* text = NuvCast<NuvUITextInterface>(node);
    return text ? text->GetDisplayText().c_str() : "";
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
    if (auto* text = NuvCast<NuvUITextInterface>(node)) {
        const std::string shown = text->GetDisplayText().c_str();
        if (shown.find("[ID_") != std::string::npos)
            faults.push_back(PathOf(node) + ": raw key in '" + shown + "'");
        if (shown.find("%s") != std::string::npos || shown.find("%d") != std::string::npos)
            faults.push_back(PathOf(node) + ": unfilled format in '" + shown + "'");
    }
    if (auto* block = NuvCast<NuvUITextBlock>(node)) {
        const std::string text = block->GetDisplayText().c_str();
        if (!text.empty() && block->GetDimensions().y > 0.0f && !block->AllLinesFit())
            faults.push_back(PathOf(node) + ": lines left out of '" + text + "'");
    } else if (auto* line = NuvCast<NuvUITextLine>(node)) {
        const std::string text = line->GetDisplayText().c_str();
        const float frame = line->GetDimensions().x;
        float width = line->GetTextWidth() * line->GetFitScale();
        float room = frame;
        if (const NuvAny* max = line->GetProperty("max_text_width")) {
            // Autosized lines are drawn at their scale into "max_text_width".
            const NuvString* value = max->Get<NuvString>();
            room = value ? float(std::atof(value->c_str())) : frame;
            width *= line->GetScale().x;
        }
        // A line that scrolls all the time within its clipped frame shows
        // the whole text in turn.
        const auto* scrolling = NuvCast<QirUIScrollingTextLine>(node);
        const bool scrolls = scrolling && scrolling->GetScrollAlways() && scrolling->GetClipSides().left &&
                             scrolling->GetClipSides().right;
        if (!text.empty() && frame > 0.0f && width > room + 1.0f && !scrolls)
            faults.push_back(PathOf(node) + ": '" + text + "' is " + std::to_string(int(width)) +
                             " wide in a frame of " + std::to_string(int(room)));
    }
    for (NuvUINode* child : node->GetChildren()) CheckTree(child, faults);
}

// Whether every texel of the middle of a bundle texture is opaque (the part
// a nine-grid stretches, and most of an image).
bool MiddleIsOpaque(const std::string& textureName) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string path = std::string(zovtest::BundleDir()) + "/textures/ui/" + textureName + ".png";
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    for (png_uint_32 y = image.height / 4; y < image.height * 3 / 4; ++y)
        for (png_uint_32 x = image.width / 4; x < image.width * 3 / 4; ++x)
            if (pixels[(size_t(y) * image.width + x) * 4 + 3] != 255) return false;
    return true;
}

struct Rect {
    float left, top, right, bottom;
};

Rect ScreenRectOf(NuvUINode* node) {
    const NuvMatrix4& m = node->GetWorldTransform();
    const NuvVector3& d = node->GetDimensions();
    return {m.m[12], m.m[13], m.m[12] + d.x * m.m[0], m.m[13] + d.y * m.m[5]};
}

void Collect(NuvUINode* node, std::vector<NuvUINode*>& panels, std::vector<NuvUINode*>& texts) {
    if (!node || !node->IsVisible()) return;
    if (NuvCast<NuvUINineGrid>(node) || NuvCast<NuvUIImage>(node)) panels.push_back(node);
    if (NuvCast<NuvUITextInterface>(node) && !NuvCast<NuvUITextInterface>(node)->GetDisplayText().empty())
        texts.push_back(node);
    for (NuvUINode* child : node->GetChildren()) Collect(child, panels, texts);
}

int HighestLayer(NuvUINode* node) {
    if (!node || !node->IsVisible()) return -1000;
    int layer = node->GetRenderLayer();
    for (NuvUINode* child : node->GetChildren()) layer = std::max(layer, HighestLayer(child));
    return layer;
}

// A window over the menu: its texts lie on a panel of opaque art at full
// alpha, drawn after every node of the menu.
void CheckCovers(const std::string& name, NuvUINode* root, NuvUINode* menu,
                 std::vector<std::string>& faults) {
    std::vector<NuvUINode*> panels, texts;
    Collect(root, panels, texts);
    std::vector<NuvUINode*> covers;
    for (NuvUINode* panel : panels) {
        NuvString texture;
        if (auto* grid = NuvCast<NuvUINineGrid>(panel)) texture = grid->GetTextureResourceName();
        if (auto* image = NuvCast<NuvUIImage>(panel)) texture = image->GetTextureResourceName();
        if (!texture.empty() && panel->GetFinalColour().a >= 1.0f && MiddleIsOpaque(texture.c_str()))
            covers.push_back(panel);
    }
    if (covers.empty()) {
        faults.push_back(name + ": no opaque panel under its texts");
        return;
    }
    for (NuvUINode* text : texts) {
        const Rect r = ScreenRectOf(text);
        const float x = (r.left + r.right) * 0.5f, y = (r.top + r.bottom) * 0.5f;
        bool covered = false;
        for (NuvUINode* cover : covers) {
            const Rect c = ScreenRectOf(cover);
            covered = covered || (x >= c.left && x <= c.right && y >= c.top && y <= c.bottom);
        }
        if (!covered) faults.push_back(name + ": " + PathOf(text) + " lies on no opaque panel");
    }
    for (NuvUINode* cover : covers)
        if (HighestLayer(menu) > cover->GetRenderLayer())
            faults.push_back(name + ": the menu draws in a layer above " + PathOf(cover));
}

class LayoutGame : public QirApplication {
public:
    std::vector<std::string> faults;
    std::set<std::string> checked;
    int covered = 0;
    int goalsFilled = 0;

    void Tick() override {
        QirApplication::Tick();
        if (m_done || !m_windowSystem || !m_flowControlManager) return;
        NuvFlowNode* active = m_flowControlManager->GetActiveNode();
        const std::string name = active ? active->GetName().c_str() : "";
        if (m_step == 0 && name == "MainFlowNode" && MenuShows() && ++m_frames > 10) {
            CheckLoadedWindows();
            CheckWindowsOverTheMenu();
            CheckGoalTexts();
            m_menuLua->RunString("ZovMenuStore(nil, nil)");
            m_step = 1;
            m_frames = 0;
        } else if (m_step == 1 && name != "StoreFlowNode") {
            // The way to the store may pass an interstitial: closed once it may be.
            QirAdPageWindow* ad = QirAdPageWindow::Get();
            if (ad && ad->IsOpen() && ad->CanClose()) ad->CloseByPlayer(true);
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

    void CheckWindowsOverTheMenu() {
        QirWindow* menu = QirWindowSystem::FindWindow("RootMenuWindow/MainMenu");
        if (!menu) {
            faults.push_back("no main menu");
            return;
        }
        for (const std::string& name : BundleWindows()) {
            // The continue offer and the ad page are whole screens over the game.
            if (name.rfind("RootMenuWindow/", 0) == 0 || name == "RootForegroundMenuWindow/GameContinue" ||
                name == "RootNotificationWindow/AdPage")
                continue;
            QirWindow* window = QirWindowSystem::FindWindow(name.c_str());
            if (!window || !window->GetRootNode()) continue;
            NuvUINode* root = window->GetRootNode();
            const bool wasActive = root->IsVisible();
            window->SetActive(true);
            m_windowSystem->LateUpdate();
            CheckCovers(name, root, menu->GetRootNode(), faults);
            ++covered;
            if (!wasActive) window->SetActive(false);
            m_windowSystem->LateUpdate();
        }
    }

    // Every micro-goal dealt into the first goal card, filled, then completed
    // (a skip), which fills the game window's goal notice.
    void CheckGoalTexts() {
        GameProfile* profile = AppGameProfile();
        QirMicroGoalsManager* goals = profile ? profile->GetMicroGoalsManager() : nullptr;
        QirWindow* screen = QirWindowSystem::FindWindow("RootMenuWindow/GoalsScreen");
        QirWindow* game = QirWindowSystem::FindWindow("RootMenuWindow/GameWindow");
        NuvUINode* card = screen ? screen->GetRootNode()->GetFirstChildWithTag(NuvString("Goal0")) : nullptr;
        NuvUINode* notice =
            game ? game->GetRootNode()->GetFirstChildWithTag(NuvString("Microgoals")) : nullptr;
        if (!goals || !card || !notice) {
            faults.push_back("no micro-goals, goal card or goal notice");
            return;
        }
        for (const std::string& id : MicroGoalIds()) {
            goals->AssignGoal(std::stoi(id), 0);
            if (!goals->GetGoal(0)) {
                faults.push_back("micro-goal " + id + " was not dealt");
                continue;
            }
            FillGoalCard(card);
            const std::string sentence = TextOf(zovtest::FindShown(card, "description"));
            goals->CompleteGoal(0);
            m_windowSystem->LateUpdate();
            std::vector<std::string> found;
            CheckTree(card, found);
            CheckTree(notice, found);
            const std::string noticed = TextOf(zovtest::FindShown(notice, "Text_Complete"));
            if (sentence.empty() || noticed != sentence)
                found.push_back("the card says '" + sentence + "', the notice '" + noticed + "'");
            for (const std::string& fault : found) faults.push_back("micro-goal " + id + ": " + fault);
            ++goalsFilled;
        }
        goals->RefillSlots();
    }

    int m_step = 0;
    int m_frames = 0;
    bool m_done = false;
};

}  // namespace

class BundleLayoutTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BundleLayoutTest, EveryTextFitsAndEveryPopupCovers) {
    const std::vector<std::string> windows = BundleWindows();
    ASSERT_GT(windows.size(), 30u);
    setenv("LANG", GetParam(), 1);
    setenv("LC_ALL", GetParam(), 1);
    std::vector<std::string> faults;
    std::set<std::string> checked;
    int covered = 0;
    int goalsFilled = 0;
    // The game moves into its home folder, which goes with the run.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    const int status = zovtest::RunGameInProcess<LayoutGame>("layout", 4000, [&](LayoutGame& game) {
        faults = game.faults;
        checked = game.checked;
        covered = game.covered;
        goalsFilled = game.goalsFilled;
    });
    unsetenv("LANG");
    unsetenv("LC_ALL");
    EXPECT_EQ(0, chdir(cwd));
    EXPECT_EQ(0, status);
    for (const std::string& name : windows)
        if (name.find("Splash") == std::string::npos) {
            EXPECT_TRUE(checked.count(name)) << name << " not laid out";
        }
    EXPECT_GT(covered, 15) << "windows shown over the menu";
    EXPECT_EQ(goalsFilled, int(MicroGoalIds().size())) << "micro-goals filled in";
    EXPECT_GT(goalsFilled, 20);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Languages, BundleLayoutTest,
                         ::testing::Values("en_GB.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"));
