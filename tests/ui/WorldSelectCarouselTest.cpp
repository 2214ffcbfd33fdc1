// The shipped world select: its carousel is worked by mouse drags through the
// platform shell, every card comes to rest whole at the same place, a click
// hits the card it shows, and the dots under it follow the card at rest.
#include <SDL.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "NuvControllerManager.h"
#include "NuvPlatformEvents.h"
#include "NuvTimeSource.h"
#include "NuvViewController.h"
#include "PageDotsPopulator.h"
#include "QirUICarousel.h"
#include "QirUIPopulatorManager.h"
#include "QirUITouchAdapter.h"
#include "ZovTestSupport.h"
#include "../framework/WindowSystemTestSupport.h"
#include "../platform/SDLEventsTestSupport.h"

namespace wintest {
namespace {

using sdltest::Mouse;

std::string Shipped(const char* path) {
    std::ifstream in(zovtest::SourcePath(path));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WorldSelectCarouselTest : public WindowSystemTest {
protected:
    void SetUp() override {
        NuvPlatformEvents::Create();
        controllers = NuvControllerManager::Create(0, NuvControllerManagerConfig{});
        WindowSystemTest::SetUp();
        ui->GetPopulatorManager()->Register(PageDotsPopulator::kName, new PageDotsPopulator());
        // The window's handlers as the menu script names them; a pick is traced.
        Run("function ZovWorldSelectEnter(n, v) end\n"
            "function ZovWindowIn(n, v) end\n"
            "function ZovPress(n, v) end\n"
            "function ZovWorldSelectShown(n, v) end\n"
            "function ZovWorldSky(n, v) Trace('sky') end\n"
            "function ZovWorldIce(n, v) Trace('ice') end\n"
            "function ZovWorldLava(n, v) Trace('lava') end\n");
        QirWindow* window = AddWindow("RootMenuWindow", "WorldSelect", Shipped("data/ui/world_select.xml"));
        ASSERT_NE(window, nullptr);
        ui->SetCurrentWindow(window, 0);
        ui->LateUpdate();
        // Shown once the camera's pan has ended.
        NuvVector<NuvUINode*> shown;
        Root("RootMenuWindow/WorldSelect")->GetChildrenWithTag(NuvString("WorldsShown"), shown);
        for (NuvUINode* node : shown) node->SetVisible(true);
        carousel = NuvCast<QirUICarousel>(Root("RootMenuWindow/WorldSelect/worlds"));
        ASSERT_NE(carousel, nullptr);
        Frames(2);
        TakeTraces();
    }
    void TearDown() override {
        WindowSystemTest::TearDown();
        delete controllers;
        NuvPlatformEvents::Destroy();
    }
    // One frame of 1/60 s: the shell's input, then the window system.
    void Frame(std::initializer_list<SDL_Event> events = {}) {
        for (const SDL_Event& e : events) shell.HandleInputEvent(e);
        controllers->Update();
        NuvTimeStep step{};
        step.delta = NuvTime::Seconds(1.0f / 60.0f);
        ui->Update(step);
        ui->LateUpdate();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // A drag along y = 0.76 of the screen from x0 to x1 in the given frames.
    void Drag(int x0, int x1, int frames) {
        const int y = Y();
        Frame({Mouse(SDL_MOUSEBUTTONDOWN, x0, y)});
        for (int i = 1; i <= frames; ++i) Frame({Mouse(SDL_MOUSEMOTION, x0 + (x1 - x0) * i / frames, y)});
        Frame({Mouse(SDL_MOUSEBUTTONUP, x1, y)});
    }
    int Y() { return int(0.76f * Root("RootMenuWindow/WorldSelect")->GetDimensions().y); }
    // The card's rectangle on screen: left and right.
    std::pair<float, float> CardSpan(const char* page) {
        const std::string path = std::string("RootMenuWindow/WorldSelect/worlds/") + page + "/card";
        NuvUINode* card = Root(path.c_str());
        NuvVector3 left, right;
        NuvMatrix4::TransformPoint(left, card->GetWorldTransform(), NuvVector3{});
        NuvMatrix4::TransformPoint(right, card->GetWorldTransform(), card->GetDimensions());
        return {left.x, right.x};
    }
    std::string Shown() const {
        NuvUINode* selected = carousel->GetSelectedNode();
        return std::string(selected ? selected->GetNodeName().c_str() : "-");
    }
    int BrightDot() {
        NuvUINode* dots = Root("RootMenuWindow/WorldSelect/dots");
        int bright = -1;
        for (int i = 0; i < dots->GetNumChildren(); ++i)
            if (dots->GetChildByIndex(i)->IsVisible() && dots->GetChildByIndex(i)->GetAlpha() == 1.0f)
                bright = bright == -1 ? i : -2;
        return bright;
    }

    NuvControllerManager* controllers = nullptr;
    NuvViewController shell;
    QirUICarousel* carousel = nullptr;
};

TEST_F(WorldSelectCarouselTest, ASwipeSettlesTheNextCardWholeInTheMiddleWhereAClickPicksIt) {
    ASSERT_EQ(Shown(), "sky_world");
    const float screen = Root("RootMenuWindow/WorldSelect")->GetDimensions().x;
    const std::pair<float, float> home = CardSpan("sky_world");
    EXPECT_EQ(BrightDot(), 0);

    struct Case {
        const char* name;
        int from, to, frames;
        const char* shown;
        int dot;
    } cases[] = {
        {"a quick swipe to the left brings the next world", 450, 150, 6, "ice_world", 1},
        {"and the next", 450, 150, 6, "lava_world", 2},
        {"past the last world the first comes round again", 450, 150, 6, "sky_world", 0},
        {"a quick swipe to the right goes back", 150, 450, 6, "lava_world", 2},
        {"a slow short drag springs back to the same card", 300, 340, 40, "lava_world", 2},
    };
    for (const Case& c : cases) {
        Drag(c.from, c.to, c.frames);
        Frames(90);  // a slide of one page takes at most half a second
        EXPECT_EQ(Shown(), c.shown) << c.name;
        EXPECT_EQ(BrightDot(), c.dot) << c.name;
        // At rest on a whole page: the card where the first one stood,
        // inside the screen, and its children active again.
        EXPECT_FLOAT_EQ(carousel->GetSlidingOffset(), std::round(carousel->GetSlidingOffset())) << c.name;
        const std::pair<float, float> span = CardSpan(c.shown);
        EXPECT_NEAR(span.first, home.first, 0.01f) << c.name;
        EXPECT_GE(span.first, 0.0f) << c.name;
        EXPECT_LE(span.second, screen) << c.name;
        EXPECT_TRUE(carousel->GetSelectedNode()->IsEnabled()) << c.name;
    }

    // A click in the middle of the screen picks the world whose card shows.
    TakeTraces();
    const int middle = int(0.5f * (home.first + home.second));
    Frame({Mouse(SDL_MOUSEBUTTONDOWN, middle, Y())});
    Frame({Mouse(SDL_MOUSEBUTTONUP, middle, Y())});
    EXPECT_EQ(TakeTraces(), (Traced{"lava"}));
}

}  // namespace
}  // namespace wintest
