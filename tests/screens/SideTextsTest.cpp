// The HUD's texts that name a side of the screen (the tutorial's lessons and
// the flight prompt) in the running game, with the shipped windows and
// strings: each names the side the control scheme in use gives its move, in
// English, French and German, as it shows and when the settings swap the
// sides while it is up. The HUD is driven through the event hub as the
// course and the unicorn drive it; the sides swap through the settings
// button's own script.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "MainFlowNode.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "ObjectKindDefinition.h"
#include "QirEventsManager.h"
#include "QirHUDUpdater.h"
#include "ScriptedGame.h"
#include "UnicornInputManager.h"

namespace {

// A popup that names a side, and how the game brings it up.
struct SideText {
    const char* label;
    const char* popup;
    bool jumpSide;     // names the jump's side, else the dash's
    int tutorialKind;  // the course's tutorial trigger, or 0: the unicorn's gear change to flight
};

const SideText kSideTexts[] = {
    {"jump lesson", "jump_now", true, kKindTutorialJump},
    {"glide lesson", "hold_to_jump_now", true, kKindTutorialHoldToJump},
    {"double jump lesson", "double_jump_now", true, kKindTutorialDoubleJump},
    {"dash lesson", "dash_now", false, kKindTutorialDash},
    {"flight lesson", "fly_now", true, kKindTutorialFly},
    {"flight prompt", "fly_now", true, 0},
};

// What one text read at one moment: the scheme then, and what the popup showed.
struct Reading {
    std::string moment;
    const SideText* text;
    bool swapped;
    std::string shown;
};

class SidesGame : public ScriptedGame {
public:
    std::vector<Reading> readings;

    void Tick() override {
        QirApplication::Tick();
        MainFlowNode* node = Main();
        // Swapped in the main menu's settings before the game.
        if (finished || !ReachPlay("ZovSettingsControls(nil, nil)") || !node->GetInputManager()) return;
        ShowAndRead(node, "shown");
        SwapAndRead(node, "swapped while up");
        ShowAndRead(node, "shown again");
        SwapAndRead(node, "swapped back while up");
        Done();
    }

private:
    void ShowAndRead(MainFlowNode* node, const char* moment) {
        for (const SideText& text : kSideTexts) {
            if (text.tutorialKind)
                m_eventsManager->TutorialStep.Fire(text.tutorialKind);
            else
                m_eventsManager->MultiplierShown.Fire(0, true);
            Read(node, moment, text);
        }
    }
    void SwapAndRead(MainFlowNode* node, const char* moment) {
        // The settings' controls button, as pressed in the pause menu.
        Lua("ZovSettingsControls(nil, nil)");
        for (const SideText& text : kSideTexts) Read(node, moment, text);
    }
    void Read(MainFlowNode* node, const char* moment, const SideText& text) {
        const std::string path = std::string("Node_Popups/popups/") + text.popup;
        NuvUINode* popup = node->GetHUD()->Find(path.c_str());
        std::string shown;
        if (!popup || !popup->IsVisible()) {
            shown = "(not up)";
        } else {
            for (NuvUINode* child : popup->GetChildren())
                if (auto* line = NuvCast<NuvUITextInterface>(child); line && child->IsVisible())
                    shown += std::string(shown.empty() ? "" : " / ") + line->GetDisplayText().c_str();
        }
        readings.push_back({moment, &text, node->GetInputManager()->IsSwapped(), shown});
    }
};

struct LanguageCase {
    const char* locale;
    const char* left;
    const char* right;
};

void PrintTo(const LanguageCase& c, std::ostream* out) {
    *out << c.locale;
}

class SideTextsTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(SideTextsTest, EachTextNamesTheSideTheSchemeInUseGivesItsMove) {
    const LanguageCase& c = GetParam();
    zovtest::LocaleVariablesCleared cleared;
    setenv("LANG", c.locale, 1);
    setenv("LC_ALL", c.locale, 1);
    std::vector<Reading> readings;
    std::vector<std::string> log;
    const int status = zovtest::RunGameInProcess<SidesGame>("side_texts", 6000, [&](SidesGame& game) {
        readings = game.readings;
        log = game.log;
    });
    ASSERT_EQ(0, status);
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    ASSERT_EQ(readings.size(), 4 * std::size(kSideTexts));
    // The game plays with the sides the menu's settings chose; then each
    // press of the settings' button swaps them.
    const bool schemes[] = {true, false, false, true};
    for (size_t i = 0; i < readings.size(); ++i) {
        const Reading& r = readings[i];
        ASSERT_EQ(r.swapped, schemes[i / std::size(kSideTexts)]) << r.moment << ": the game's scheme";
        // The jump is on the left in the regular scheme, the dash on the right.
        const bool onLeft = r.text->jumpSide != r.swapped;
        const std::string side = onLeft ? c.left : c.right;
        const std::string other = onLeft ? c.right : c.left;
        EXPECT_TRUE(r.shown.find(side) != std::string::npos && r.shown.find(other) == std::string::npos)
            << r.moment << " (" << (r.swapped ? "swapped" : "regular") << "), " << r.text->label << ": '"
            << r.shown << "' should name " << side;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, SideTextsTest,
                         ::testing::Values(LanguageCase{"en_GB.UTF-8", "LEFT", "RIGHT"},
                                           LanguageCase{"fr_FR.UTF-8", "GAUCHE", "DROITE"},
                                           LanguageCase{"de_DE.UTF-8", "LINKS", "RECHTS"}));

}  // namespace
