// Every button of the bundle's windows lies inside the game's window, at the
// game's own size and at the narrow 640 x 720 a player may drag the window
// to (the window has no minimum size; every shape shows the 1024 x 768 safe
// zone whole, and every button is to lie in it). Buttons of lists and
// carousels move with their rows and are clipped to the list: they are left
// out.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "NuvUIButton.h"
#include "NuvUIListBox.h"
#include "NuvUINode.h"
#include "ZovMenuWindowsGame.h"
#include "ZovUITestSupport.h"

namespace {

// The shown buttons under node, outside lists.
void CollectButtons(NuvUINode* node, std::vector<NuvUINode*>& out) {
    if (!node || !node->IsVisible() || NuvCast<NuvUIListBox>(node)) return;
    if (NuvCast<NuvUIButton>(node)) out.push_back(node);
    for (NuvUINode* child : node->GetChildren()) CollectButtons(child, out);
}

class BoundsGame : public zovtest::MenuWindowsGame {
public:
    struct Size {
        int width, height;
    };
    static constexpr Size kSizes[] = {{1136, 640}, {640, 720}};

    std::vector<std::string> faults;
    std::set<std::string> checked;
    int buttons = 0;
    bool done = false;

    void Tick() override {
        QirApplication::Tick();
        if (done || !m_windowSystem || !InMainFlow() || !MenuShows() || ++m_frames < 10) return;
        const Size own{m_parameters.m_framebufferWidth, m_parameters.m_framebufferHeight};
        for (const Size& size : kSizes) CheckAt(size);
        LayOut(own.width, own.height);
        done = true;
        Quit();
    }

private:
    void CheckAt(const Size& size) {
        LayOut(size.width, size.height);
        const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height) + " ";
        const auto windows =
            zovtest::ResourceSetWindows({"qirglobal", "zov2maingameglobal", "zov2leaderboards"});
        VisitWindows(windows, [&](const std::string& name, NuvUINode* root) {
            std::vector<NuvUINode*> shown;
            CollectButtons(root, shown);
            for (NuvUINode* button : shown) {
                const NuvMatrix4& m = button->GetWorldTransform();
                const NuvVector3& d = button->GetDimensions();
                const float left = m.m[12], top = m.m[13];
                const float right = left + d.x * m.m[0], bottom = top + d.y * m.m[5];
                if (left < -1.0f || top < -1.0f || right > float(size.width) + 1.0f ||
                    bottom > float(size.height) + 1.0f)
                    faults.push_back(at + zovtest::PathOf(button) + " lies at " + std::to_string(int(left)) +
                                     "," + std::to_string(int(top)) + " to " + std::to_string(int(right)) +
                                     "," + std::to_string(int(bottom)));
                ++buttons;
            }
            checked.insert(name);
        });
    }

    int m_frames = 0;
};

}  // namespace

TEST(WindowBoundsTest, EveryButtonLiesInsideTheWindowAtTheGamesSizeAndAtANarrowOne) {
    std::vector<std::string> faults;
    std::set<std::string> checked;
    int buttons = 0;
    bool done = false;
    const int status = zovtest::RunGameInProcess<BoundsGame>("bounds", 4000, [&](BoundsGame& game) {
        faults = game.faults;
        checked = game.checked;
        buttons = game.buttons;
        done = game.done;
    });
    EXPECT_EQ(0, status);
    ASSERT_TRUE(done) << "the main menu never showed";
    EXPECT_TRUE(checked.count("RootMenuWindow/MainMenu"));
    EXPECT_GT(checked.size(), 25u);
    EXPECT_GT(buttons, 100) << "buttons checked";
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}
