// The shipped pause menu, settings and credits windows with the shipped menu
// script, driven as a player does: the arrow keys and Return through the
// desktop key controller, taps and drags through the window system's touch
// adapter.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../framework/WindowSystemTestSupport.h"
#include "NuvSDLKeyboardMouseController.h"
#include "NuvTimeSource.h"
#include "NuvTouchController.h"
#include "NuvUIInteractionPane.h"
#include "NuvUIMultidirectionalNode.h"
#include "NuvUITextInterface.h"
#include "QirUIContinuousSlider.h"
#include "QirUICreditsObject.h"
#include "QirUIDiscreteSlider.h"
#include "QirUILuaLibrary.h"
#include "QirUITouchAdapter.h"
#include "../platform/SDLEventsTestSupport.h"

using namespace wintest;

namespace {

using zovtest::SourceText;

// The game's functions the windows' handlers call, as traces; the profile
// holds volumes of a half.
const char* const kGameStubs = R"(
function GAGetProfileFloat(key) return 0.5 end
function GASetProfileFloat(key, value) Trace(key .. "=" .. string.format("%.2f", value)) end
function GAUpdateAudioSettings() end
function GASaveProfile() end
function GAGetProfileString(key) return "" end
function GAGetProfileBool(key) return true end
function GASetProfileBool(key, value) end
function GAGetSelectedLanguagePrefix() return "uk" end
function GAHasLanguageSelected() return true end
function GAGetCurrentLanguageName() return "English" end
function GASetLanguage(code) Trace("language " .. code) end
function IsIPhone() return false end
function IsAndroid() return false end
function UIFXNodeRunNamedAnimation(node, name) end
function FMODPlaySoundEvent(name) end
function ZovPauseResume() Trace("resume") end
function ZovPauseRestart() Trace("restart") end
function ZovPauseSettings() Trace("settings") end
function ZovPauseQuit() Trace("quit") end
function GAEndCreditsSequence() Trace("credits left") end
function UISetCurrentWindow(name) end
)";

// Credits data of evenly spaced lines: the entry table at 8, each entry's
// text field pointing at its text after the table, scale 1, the gap after.
std::vector<uint8_t> CreditsData(int lines, float gapAfter) {
    // The table starts right after the header's two 32-bit numbers, the table's offset and the
    // line count. The buffer begins zeroed, so entry fields not written below stay 0.
    const size_t table = 8, entrySize = 40;
    std::vector<uint8_t> data(table + entrySize * size_t(lines), 0);
    const int32_t header[2] = {int32_t(table), lines};
    std::memcpy(data.data(), header, sizeof header);
    const float scale = 1.0f;
    for (int i = 0; i < lines; ++i) {
        const size_t entry = table + entrySize * size_t(i);
        // The offset counts from the entry itself, not from the start of the data. With 40 lines
        // the table ends at 8 + 40 * 40 = 1608, so entry 0 at 8 gets 1600. Its text takes 7 bytes
        // with the terminator, so entry 1 at 48 gets 1615 - 48 = 1567.
        const int32_t textOffset = int32_t(data.size() - entry);
        // The address is taken from data.data() anew in each round, because the push_back calls
        // below may move the buffer.
        std::memcpy(data.data() + entry, &textOffset, 4);
        std::memcpy(data.data() + entry + 12, &scale, 4);
        std::memcpy(data.data() + entry + 28, &gapAfter, 4);
        for (char c : "Line " + std::to_string(i)) data.push_back(uint8_t(c));
        // The text is read up to its terminator, which the loop over the string's characters does
        // not append.
        data.push_back(0);
    }
    return data;
}

class ShippedMenuInputTest : public WindowSystemTest {
protected:
    void SetUp() override {
        // Set before the base class builds the window system and cleared only after it is torn
        // down, so the credits class is available for the system's whole life.
        SetCreditsClassRegistrar(&QirUICreditsObject::Register);
        WindowSystemTest::SetUp();
        Run(SourceText("data/scripts/zov_menu.lua"));
        // The stubs run after the menu script: a later Lua definition replaces an earlier global
        // of the same name, so in the other order the script's own functions would win over the
        // traces.
        Run(kGameStubs);
    }
    void TearDown() override {
        WindowSystemTest::TearDown();
        SetCreditsClassRegistrar(nullptr);
    }

    NuvUINode* Open(const char* name, const char* file) {
        QirWindow* window = AddWindow("RootMenuWindow", name, SourceText(file));
        // An expectation and not an assertion, since gtest's ASSERT macros return without a value
        // and cannot be used in a function that returns one. Callers assert on the null result
        // instead.
        EXPECT_TRUE(window) << file;
        if (!window) return nullptr;
        ui->SetCurrentWindow(window, 0);
        ui->LateUpdate();
        return window->GetRootNode();
    }
    // Key presses as SDL delivers them, then the frame that hands them to the windows.
    void Keys(const std::vector<SDL_Keycode>& syms) {
        // All the keys go in before the single Update, so several presses in one call arrive
        // within one frame and each must still count.
        for (SDL_Keycode sym : syms) {
            keys.HandleEvent(sdltest::Key(SDL_KEYDOWN, sym));
            keys.HandleEvent(sdltest::Key(SDL_KEYUP, sym));
        }
        ui->Update(NuvTimeStep{});
        ui->LateUpdate();
    }
    // The nav's selected child, and the children whose "sel" mark shows.
    static std::string Selected(NuvUINode* nav) {
        // A null nav and a nav with nothing selected both give an empty string, so a comparison
        // fails with a readable message instead of a crash.
        NuvUINode* selected = nav ? nav->GetSelectedNode() : nullptr;
        return selected ? selected->GetNodeName().c_str() : "";
    }
    static std::vector<std::string> Marked(NuvUINode* nav) {
        std::vector<std::string> marked;
        for (NuvUINode* child : nav->GetChildren()) {
            // Only direct children are looked at, and those without a "sel" node are passed over.
            // The nav itself must not be null here.
            NuvUINode* mark = child->GetChildByContext(NuvString("sel"));
            if (mark && mark->IsVisible()) marked.push_back(child->GetNodeName().c_str());
        }
        return marked;
    }
    void Touch(char phase, float x, float y) {
        NuvTouchEventList touches;
        // Each call uses the same touch id, 7, so a 'b', some 'm' and an 'e' form one finger's
        // gesture.
        touches.push_back(NuvTouchEvent(7, NuvTouchSample{0.0, x, y}));
        QirUITouchAdapter* adapter = ui->GetTouchAdapter();
        if (phase == 'b') adapter->OnTouchesBegan(touches);
        if (phase == 'm') adapter->OnTouchesMoved(touches);
        if (phase == 'e') adapter->OnTouchesEnded(touches);
        ui->LateUpdate();
    }

    NuvSDLKeyboardMouseController keys;
};

TEST_F(ShippedMenuInputTest, ArrowKeysMoveThePauseMenusSelectionAndReturnPressesIt) {
    NuvUINode* root = Open("GamePause", "data/ui/game_pause.xml");
    ASSERT_TRUE(root);
    NuvUINode* nav = root->GetChildByContext(NuvString("panel/nav"));
    ASSERT_TRUE(NuvCast<NuvUIMultidirectionalNode>(nav));
    EXPECT_EQ(Selected(nav), "btn_resume");
    EXPECT_EQ(Marked(nav), std::vector<std::string>{"btn_resume"});

    // The quit button is three steps below resume, so the fourth press is one too many: the
    // selection must stop there and not wrap to the top.
    Keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN});
    EXPECT_EQ(Selected(nav), "btn_quit") << "the last button keeps the selection";
    Keys({SDLK_UP, SDLK_UP});
    EXPECT_EQ(Selected(nav), "btn_restart");
    EXPECT_EQ(Marked(nav), std::vector<std::string>{"btn_restart"});
    // Moving the selection must not press anything. Taking the traces also empties them, so each
    // later check sees only what came after the last one.
    EXPECT_TRUE(TakeTraces().empty());
    Keys({SDLK_RETURN});
    EXPECT_EQ(TakeTraces(), Traced{"restart"});
    // The keypad's Enter has to press just as Return does.
    Keys({SDLK_UP, SDLK_KP_ENTER});
    EXPECT_EQ(TakeTraces(), Traced{"resume"});

    // Opened again, the menu starts at its first button.
    ui->SetCurrentWindow(nullptr, 0);
    ui->SetCurrentWindow(QirWindowSystem::FindWindow("RootMenuWindow/GamePause"), 0);
    EXPECT_EQ(Selected(nav), "btn_resume");
    EXPECT_EQ(Marked(nav), std::vector<std::string>{"btn_resume"});

    // A window not made for keys: Return does not press the button that
    // happens to be selected.
    Run("function PlainClick() Trace('plain') end");
    QirWindow* plain =
        AddWindow("RootMenuWindow", "Plain",
                  "<NuvUINode><name>Plain</name><children><NuvUIButton><name>b</name>"
                  "<properties><property><name>onclick</name><type>string</type><val>PlainClick</val>"
                  "</property></properties></NuvUIButton></children></NuvUINode>");
    ASSERT_TRUE(plain);
    ui->SetCurrentWindow(plain, 0);
    ui->LateUpdate();
    // Asserted first, so that the empty traces below mean the keys were ignored and not that there
    // was no button to press.
    ASSERT_EQ(Selected(plain->GetRootNode()), "b");
    Keys({SDLK_RETURN, SDLK_LEFT, SDLK_RIGHT});
    EXPECT_TRUE(TakeTraces().empty());
}

TEST_F(ShippedMenuInputTest, SettingsVolumesStepWithLeftAndRightAndShowTheirValue) {
    NuvUINode* root = Open("GameSettings", "data/ui/game_settings.xml");
    ASSERT_TRUE(root);
    NuvUINode* nav = root->GetChildByContext(NuvString("panel/nav"));
    ASSERT_TRUE(nav);
    auto* music = NuvCast<QirUIContinuousSlider>(nav->GetChildByContext(NuvString("slider_music")));
    auto* effects = NuvCast<QirUIDiscreteSlider>(nav->GetChildByContext(NuvString("slider_effects")));
    ASSERT_TRUE(music && effects);
    EXPECT_EQ(effects->GetStepCount(), 20);
    auto shown = [](NuvUINode* slider) {
        auto* text = NuvCast<NuvUITextInterface>(slider->GetChildByContext(NuvString("value")));
        return text ? std::string(text->GetText().c_str()) : "<none>";
    };
    auto lit = [](QirUIDiscreteSlider* slider) {
        int on = 0;
        // Each step owns two children in a row, and the first of the pair shows when the step is
        // lit: for 20 steps these are the children 0, 2, up to 38.
        for (int i = 0; i < slider->GetStepCount(); ++i) on += slider->GetChildByIndex(2 * i)->IsVisible();
        return on;
    };
    auto fill = [music] { return music->GetChildByContext(NuvString("fill"))->GetDimensions().x; };
    EXPECT_EQ(Selected(nav), "slider_music");
    EXPECT_EQ(Marked(nav), std::vector<std::string>{"slider_music"});
    EXPECT_EQ(shown(music), "50%");
    // Half the volume fills 170, so the full bar is 340 wide, and 60% below gives 204.
    EXPECT_FLOAT_EQ(fill(), 170.0f);
    EXPECT_EQ(shown(effects), "50%");
    EXPECT_EQ(lit(effects), 10);

    // Each press moves the volume by 0.05 and saves it at once, hence two traces, 0.55 and then
    // 0.60. The value itself is compared with a tolerance because the steps are added in floating
    // point.
    Keys({SDLK_RIGHT, SDLK_RIGHT});
    EXPECT_NEAR(music->GetSliderValue(), 0.6f, 1e-5f);
    EXPECT_EQ(shown(music), "60%");
    EXPECT_NEAR(fill(), 204.0f, 0.01f);
    EXPECT_EQ(TakeTraces(), (Traced{"volume_music=0.55", "volume_music=0.60"}));

    // One step down from 0.5 is 0.45, which lights 0.45 * 20 = 9 of the steps. Only the effects
    // volume is saved; the music slider has lost the selection.
    Keys({SDLK_DOWN, SDLK_LEFT});
    EXPECT_EQ(Selected(nav), "slider_effects");
    EXPECT_NEAR(effects->GetSliderValue(), 0.45f, 1e-5f);
    EXPECT_EQ(shown(effects), "45%");
    EXPECT_EQ(lit(effects), 9);
    EXPECT_EQ(TakeTraces(), Traced{"volume_sfx=0.45"});

    // Below the sliders Left and Right move between the language buttons.
    Keys({SDLK_DOWN, SDLK_LEFT, SDLK_RETURN});
    EXPECT_EQ(Selected(nav), "btn_lang_en");
    EXPECT_EQ(Marked(nav), std::vector<std::string>{"btn_lang_en"});
    EXPECT_EQ(TakeTraces(), Traced{"language en"});
    Keys({SDLK_DOWN, SDLK_DOWN, SDLK_RIGHT});
    EXPECT_EQ(Selected(nav), "btn_rate");
}

TEST_F(ShippedMenuInputTest, CreditsFollowAVerticalDragAndATapStillLeavesThem) {
    NuvUINode* root = Open("Credits", "data/ui/credits.xml");
    ASSERT_TRUE(root);
    auto* pane = NuvCast<NuvUIInteractionPane>(root->GetChildByContext(NuvString("pane")));
    ASSERT_TRUE(pane);
    auto* credits = NuvCast<QirUICreditsObject>(pane->GetChildByContext(NuvString("credits")));
    ASSERT_TRUE(credits);
    // Forty lines of credits data, 50 apart (the bundle's is not loaded here).
    const std::vector<uint8_t> data = CreditsData(40, 50.0f);
    credits->SetData(data.data(), data.size());
    credits->ResetCreditsDisplay();
    ui->LateUpdate();
    // Drops whatever opening the window traced, so the checks below see only what the touches
    // cause.
    TakeTraces();
    const NuvVector3 home = credits->GetPosition();

    Touch('b', 300, 300);
    // The 10 units moved up to the hand-over are not applied. The credits follow from there, 290
    // to 200, which makes the 90 checked below; the sideways movement is ignored.
    Touch('m', 310, 290);  // past the hand-over distance: the pane takes the drag
    Touch('m', 330, 200);
    Touch('e', 330, 200);
    EXPECT_FLOAT_EQ(credits->GetPosition().x, home.x) << "the credits only move up and down";
    EXPECT_FLOAT_EQ(credits->GetPosition().y, home.y - 90.0f);
    EXPECT_EQ(TakeTraces(), Traced{}) << "a drag does not leave the credits";

    // Scrolled on until the first lines have gone, then pulled down: the
    // lines before come back so the top of the screen is not left empty.
    auto frames = [credits](int count, float seconds) {
        NuvTimeStep step{};
        step.delta.FromSeconds(seconds);
        for (int i = 0; i < count; ++i) {
            // The credits are stepped directly, without the window system's frame, so only their
            // own scrolling and their choice of lines advance.
            credits->Update(step);
            credits->PrepareForRender();
        }
    };
    // 300 frames of 0.05 seconds, 15 seconds of scrolling in all.
    frames(300, 0.05f);
    // Asserted because the next line calls front(), which is undefined on an empty list.
    ASSERT_FALSE(credits->GetActiveLines().empty());
    ASSERT_NE(std::string(credits->GetActiveLines().front()->GetText().c_str()), "Line 0")
        << "scrolled far enough to drop lines";
    Touch('b', 300, 100);
    Touch('m', 300, 110);
    // A pull of 390 after the hand-over at 110, several times the spacing of 50, so more than one
    // dropped line has to come back.
    Touch('m', 300, 500);
    Touch('e', 300, 500);
    // Frames without any time passing: the lines can be brought back while the credits do not
    // scroll on by themselves.
    frames(30, 0.0f);
    // A line's top is relative to the credits object, so the object's position is added to get its
    // place in the window. Less than 50, one line's spacing, means no further line would fit above
    // it.
    const float firstTop =
        QirUICreditsObject::LineTop(credits->GetActiveLines().front()) + credits->GetPosition().y;
    EXPECT_LT(firstTop, 50.0f) << "the window's top is filled again after a pull down";
    EXPECT_EQ(TakeTraces(), Traced{});

    // Pressed and released at the same point, the touch never reaches the hand-over distance and
    // stays a tap, which leaves the credits exactly once.
    Touch('b', 300, 300);
    Touch('e', 300, 300);
    EXPECT_EQ(TakeTraces(), Traced{"credits left"});

    // Entered again, they start from where the file places them.
    ui->SetCurrentWindow(nullptr, 0);
    ui->SetCurrentWindow(QirWindowSystem::FindWindow("RootMenuWindow/Credits"), 0);
    ui->LateUpdate();
    // The drags and the scrolling moved the object away from home, so this fails if entering the
    // window does not put it back.
    EXPECT_FLOAT_EQ(credits->GetPosition().y, home.y);
}

}  // namespace
