// The popup-open sound: one for each opening of a popup, whether a script
// launched it by name (which sounds at the launch) or the game's code did
// (the popup's own window-enter handler sounds as it is attached).
#include <fstream>
#include <sstream>

#include "../framework/PopupTestSupport.h"
#include "QirAudio.h"
#include "SettingsScriptFunctions.h"

namespace {

using zovtest::SourceText;

class PopupOpenSoundTest : public popuptest::PopupTest {
protected:
    void SetUp() override {
        popuptest::PopupTest::SetUp();
        RegisterSettingsScriptFunctions();
        // The shipped menu script's window-enter handler of the popups.
        Run(SourceText("data/scripts/zov_menu.lua"));
        Run("function UIFXNodeRunNamedAnimation(node, name) end");
        AddMemoryResource("popup_template", wintest::Node("template", {{"onwindowenter", "ZovPopupOpen"}}));
        AddMemoryResource("plain_template", wintest::Node("plain"));
        popuptest::PopupSpec greeted = Simple("greeted");
        popuptest::PopupSpec plain = Simple("plain");
        plain.templateName = "plain_template";
        LoadDefinitions({greeted, plain});
        audio.SetListener([this](const char* action, const char* name) {
            if (std::string(action) == "play" && QirAudio::GetSoundEventPath(15) == name) ++openSounds;
        });
    }
    static popuptest::PopupSpec Simple(const char* name) {
        popuptest::PopupSpec spec;
        spec.name = name;
        spec.priority = 1;
        return spec;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    QirAudio audio;
    int openSounds = 0;
};

}  // namespace

TEST_F(PopupOpenSoundTest, EveryOpeningSoundsOnceWhateverOpenedIt) {
    struct Case {
        const char* popup;
        bool byScript;
    };
    for (const Case& c : {Case{"greeted", true}, Case{"greeted", false}, Case{"plain", true}}) {
        SCOPED_TRACE(std::string(c.popup) + (c.byScript ? " by script" : " by code"));
        // Twice each: a second opening after the first has gone sounds again.
        for (int opening = 0; opening < 2; ++opening) {
            openSounds = 0;
            if (c.byScript)
                Run(std::string("UILaunchPopUpByName('") + c.popup + "')");
            else
                ASSERT_NE(ui->LaunchPopUp(c.popup), nullptr);
            Frames(3);
            ASSERT_NE(Popup(c.popup), nullptr);
            EXPECT_EQ(openSounds, 1);
            ui->DismissPopUp(c.popup);
            for (int i = 0; i < 200 && Popup(c.popup); ++i) Frame();
            ASSERT_EQ(Popup(c.popup), nullptr);
        }
    }
}
