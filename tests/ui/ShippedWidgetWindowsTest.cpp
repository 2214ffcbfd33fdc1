// The framework widgets of the shipped windows, worked by the mouse through
// the platform shell: the world select's carousel (every card comes to rest
// whole at the same place, a click hits the card it shows, the dots under it
// follow the card at rest), the store's product list and its scroll bar, and
// the store's 3D scene that lets its children take clicks; the settings'
// controls line, which swings a label wider than its frame through the frame.
#include <SDL.h>

#include <algorithm>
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
#include "QirUIScrollingTextLine.h"
#include "QirUITouchAdapter.h"
#include "ZovTestSupport.h"
#include "../framework/WindowSystemTestSupport.h"
#include "../platform/SDLEventsTestSupport.h"
#include "TextTestSupport.h"

namespace wintest {
namespace {

using sdltest::Mouse;

std::string Shipped(const char* path) {
    std::ifstream in(zovtest::SourcePath(path));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A window system whose input comes from the platform shell.
class ShellInputTest : public WindowSystemTest {
protected:
    void SetUp() override {
        NuvPlatformEvents::Create();
        controllers = NuvControllerManager::Create(0, NuvControllerManagerConfig{});
        WindowSystemTest::SetUp();
    }
    void TearDown() override {
        WindowSystemTest::TearDown();
        delete controllers;
        NuvPlatformEvents::Destroy();
    }
    QirWindow* Show(const char* name, const std::string& xml) {
        QirWindow* window = AddWindow("RootMenuWindow", name, xml);
        if (!window) return nullptr;
        ui->SetCurrentWindow(window, 0);
        ui->LateUpdate();
        return window;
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
    // A press at (x0, y0), a move to (x1, y1) over the frames, a release.
    void Drag(int x0, int y0, int x1, int y1, int frames) {
        Frame({Mouse(SDL_MOUSEBUTTONDOWN, x0, y0)});
        for (int i = 1; i <= frames; ++i)
            Frame({Mouse(SDL_MOUSEMOTION, x0 + (x1 - x0) * i / frames, y0 + (y1 - y0) * i / frames)});
        Frame({Mouse(SDL_MOUSEBUTTONUP, x1, y1)});
    }
    void Click(int x, int y) {
        Frame({Mouse(SDL_MOUSEBUTTONDOWN, x, y)});
        Frame({Mouse(SDL_MOUSEBUTTONUP, x, y)});
    }

    NuvControllerManager* controllers = nullptr;
    NuvViewController shell;
};

class WorldSelectCarouselTest : public ShellInputTest {
protected:
    void SetUp() override {
        ShellInputTest::SetUp();
        ui->GetPopulatorManager()->Register(PageDotsPopulator::kName, new PageDotsPopulator());
        // The window's handlers as the menu script names them; a pick is traced.
        Run("function ZovWorldSelectEnter(n, v) end\n"
            "function ZovWindowIn(n, v) end\n"
            "function ZovPress(n, v) end\n"
            "function ZovWorldSelectShown(n, v) end\n"
            "function ZovWorldSky(n, v) Trace('sky') end\n"
            "function ZovWorldIce(n, v) Trace('ice') end\n"
            "function ZovWorldLava(n, v) Trace('lava') end\n");
        ASSERT_NE(Show("WorldSelect", Shipped("data/ui/world_select.xml")), nullptr);
        // Shown once the camera's pan has ended.
        NuvVector<NuvUINode*> shown;
        Root("RootMenuWindow/WorldSelect")->GetChildrenWithTag(NuvString("WorldsShown"), shown);
        for (NuvUINode* node : shown) node->SetVisible(true);
        carousel = NuvCast<QirUICarousel>(Root("RootMenuWindow/WorldSelect/worlds"));
        ASSERT_NE(carousel, nullptr);
        Frames(2);
        TakeTraces();
    }
    // A drag along the carousel from x0 to x1 in the given frames.
    void Drag(int x0, int x1, int frames) { ShellInputTest::Drag(x0, Y(), x1, Y(), frames); }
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
    Click(middle, Y());
    EXPECT_EQ(TakeTraces(), (Traced{"lava"}));
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

// The shipped product list with ten rows, every row's unlock state set by
// its handler.
class ProductListTest : public ShellInputTest {
protected:
    void SetUp() override {
        ShellInputTest::SetUp();
        Run("function ZovStoreListEnter(n, v) end\n"
            "function ZovStoreListEvent(n, v) return false end\n"
            "function RowState(n, v) n:GetParent():SetMemberUnlockState(n, 'for_sale') end\n"
            "function RowChanged(n, v) Trace(n.name .. ' ' .. v.new_unlockable_state) end\n");
        std::string rows;
        for (int i = 0; i < 10; ++i)
            rows += Node("row" + std::to_string(i),
                         {{"unlockable_update", "RowState"}, {"onunlockstatechanged", "RowChanged"}}, "",
                         "<dimensions>860,104,0</dimensions>");
        std::string xml = Shipped("data/ui/store_products.xml");
        const std::string end = "</QirUIUnlockableListBox>";
        ASSERT_NE(xml.find(end), std::string::npos) << "the product list is an unlockable list box";
        xml.replace(xml.find(end), end.size(), "<children>" + rows + "</children>" + end);
        ASSERT_NE(Show("StoreProducts", xml), nullptr);
        list = NuvCast<NuvUIListBox>(Root("RootMenuWindow/StoreProducts/ProductList"));
        bar = Root("RootMenuWindow/StoreProducts/ProductListScroll");
        ASSERT_NE(list, nullptr);
        ASSERT_NE(bar, nullptr);
        Frames(2);
    }
    NuvUINode* Bar() { return bar->GetChildByContext(NuvString("bar")); }
    // The share of the list in view and where the bar should start for the
    // list's offset.
    float Visible() { return 1.0f / (list->GetSlidingWindowMaxOffset() + 1.0f); }
    float ExpectedTop() {
        const float f = list->GetSlidingOffset() / list->GetSlidingWindowMaxOffset();
        return std::max(0.0f, std::min((1.0f - Visible()) * f, 1.0f - Visible()));
    }

    NuvUIListBox* list = nullptr;
    NuvUINode* bar = nullptr;
};

TEST_F(ProductListTest, TheScrollBarFollowsTheListAndFadesOnceItRests) {
    // The store's script brings the rows' states up to date: each row hears
    // of its change once.
    Run("UIGetNode('RootMenuWindow/StoreProducts/ProductList'):UpdateUnlockablesState()");
    Run("UIGetNode('RootMenuWindow/StoreProducts/ProductList'):UpdateUnlockablesState()");
    const Traced changes = TakeTraces();
    ASSERT_EQ(changes.size(), 10u);
    EXPECT_EQ(changes[0], "row0 for_sale");
    ASSERT_GT(list->GetSlidingWindowMaxOffset(), 0.0f);
    EXPECT_NEAR(Bar()->GetDimensions().y, Visible() * bar->GetDimensions().y, 0.5f);
    EXPECT_FLOAT_EQ(Bar()->GetAnchor().y, 0.0f);

    // Held and dragged up: the bar shows and moves down with the list.
    Frame({Mouse(SDL_MOUSEBUTTONDOWN, 320, 400)});
    for (int y = 390; y >= 150; y -= 10) Frame({Mouse(SDL_MOUSEMOTION, 320, y)});
    EXPECT_GT(list->GetSlidingOffset(), 0.0f);
    EXPECT_GT(bar->GetAlpha(), 0.5f);
    EXPECT_GT(Bar()->GetAnchor().y, 0.0f);
    EXPECT_NEAR(Bar()->GetAnchor().y, ExpectedTop(), 1e-4f);

    // Held still it stays; let go, it glides, comes to rest inside the list's
    // range and the bar fades out.
    Frames(60);
    EXPECT_EQ(bar->GetAlpha(), 1.0f);
    Frame({Mouse(SDL_MOUSEBUTTONUP, 320, 150)});
    Frames(240);
    EXPECT_GE(list->GetSlidingOffset(), 0.0f);
    EXPECT_LE(list->GetSlidingOffset(), list->GetSlidingWindowMaxOffset() + 1e-4f);
    EXPECT_NEAR(Bar()->GetAnchor().y, ExpectedTop(), 1e-4f);
    EXPECT_EQ(bar->GetAlpha(), 0.0f);

    // A quick flick to the end and beyond springs back to the end.
    Drag(320, 400, 320, 100, 4);
    Drag(320, 400, 320, 100, 4);
    Frames(300);
    EXPECT_NEAR(list->GetSlidingOffset(), list->GetSlidingWindowMaxOffset(), 1e-3f);
    EXPECT_NEAR(Bar()->GetAnchor().y, 1.0f - Visible(), 1e-3f);
    EXPECT_TRUE(TakeTraces().empty()) << "no state changed";
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

// The store marks its unicorn preview with a 3D scene: the scene draws
// nothing of its own and a click on a button inside it reaches the button.
TEST_F(ShellInputTest, AButtonInsideA3DSceneTakesItsClick) {
    Run("function Click(n, v) Trace('click ' .. n.name) end\n");
    const std::string button =
        "<NuvUIButton><name>inside</name><position>50,50,0</position><dimensions>100,60,0</dimensions>"
        "<touchable>true</touchable><properties><property><name>onclick</name><type>string</type>"
        "<val>Click</val></property></properties></NuvUIButton>";
    const std::string scene =
        "<NuvUI3DScene><name>PreviewScene</name><separate_viewport>true</separate_viewport>"
        "<position>100,100,0</position><dimensions>300,200,0</dimensions><touchable>true</touchable>"
        "<children>" +
        button + "</children></NuvUI3DScene>";
    ASSERT_NE(Show("Main", Node("Main", {}, scene)), nullptr);
    Frames(1);
    Click(200, 180);
    EXPECT_EQ(TakeTraces(), (Traced{"click inside"}));
    Click(350, 250);  // inside the scene, beside the button
    EXPECT_TRUE(TakeTraces().empty());
}

// The settings' controls line with the test font, where an "a" is 10 wide.
class SettingsControlsLineTest : public ShellInputTest {
protected:
    texttest::FormatterScope formatter;
    texttest::TestFont font;
};

// A label longer than the line's 440 wide frame (as the French and German
// ones are) keeps its size, its clip is the frame, and it waits centred,
// where it rests, then swings between its start at the frame's left and its
// end at the frame's right, covering the frame all the while.
TEST_F(SettingsControlsLineTest, AWiderLabelSwingsThroughTheFrameAtFullSizeCutAtTheFrame) {
    Run("function ZovSettingsEnter(n, v) end\nfunction ZovNavSelect(n, v) end\n");
    ASSERT_NE(Show("GameSettings", Shipped("data/ui/game_settings.xml")), nullptr);
    auto* line =
        NuvCast<QirUIScrollingTextLine>(Root("RootMenuWindow/GameSettings/panel/nav/btn_controls/bg/label"));
    ASSERT_NE(line, nullptr);
    line->SetFont(font.get());
    line->SetText(std::string(60, 'a').c_str());
    Frame();
    const float frame = line->GetDimensions().x;
    ASSERT_FLOAT_EQ(frame, 440.0f);
    EXPECT_FLOAT_EQ(line->GetTextWidth(), 600.0f);
    EXPECT_NEAR(line->GetLayout().origin.x, -80.0f, 0.01f) << "it waits centred";
    NuvVector3 left, right;
    NuvMatrix4::TransformPoint(left, line->GetWorldTransform(), NuvVector3{});
    NuvMatrix4::TransformPoint(right, line->GetWorldTransform(), line->GetDimensions());

    float first = 1e9f, last = -1e9f;
    for (int i = 0; i < 60 * 12; ++i) {
        Frame();
        ASSERT_NEAR(line->GetLayout().clipMin.x, left.x, 0.01f) << i;
        ASSERT_NEAR(line->GetLayout().clipMax.x, right.x, 0.01f) << i;
        // The text's left edge in the line: never inside the frame, nor its right edge.
        const float start = line->GetLayout().origin.x;
        ASSERT_LE(start, 1.0f) << i;
        ASSERT_GE(start + 600.0f, frame - 1.0f) << i;
        first = std::min(first, start);
        last = std::max(last, start);
    }
    EXPECT_NEAR(last, 0.0f, 1.0f);
    EXPECT_NEAR(first, frame - 600.0f, 1.0f);
}

}  // namespace
}  // namespace wintest
