// The game under a French system locale: the main menu a player first sees
// shows its buttons in French.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "../platform/GameRunSupport.h"
#include "MainFlowNode.h"
#include "NuvFlowControlManager.h"
#include "NuvUIManager.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirWindowSystem.h"
#include "ZovTestSupport.h"

namespace {

// Each tick runs the real game first and then looks for the menu. Once the labels are copied into
// the three public strings, an SDL quit event ends the run, and the test body reads the strings
// from its callback.
class FrenchGame : public QirApplication {
public:
    std::string play, store, worlds;

    void Tick() override {
        QirApplication::Tick();
        MainFlowNode* node = m_flowControlManager
                                 ? NuvCast<MainFlowNode>(m_flowControlManager->FindNode("MainFlowNode"))
                                 : nullptr;
        // FindNode may return the node before it is the active one, so the labels wait for
        // activation. After that m_done keeps later ticks from reading again or pushing a second
        // quit.
        if (m_done || !node || m_flowControlManager->GetActiveNode() != node) return;
        NuvUIManager* ui = m_windowSystem ? m_windowSystem->GetUIManager() : nullptr;
        if (!ui) return;
        play = Label(ui, "btn_play");
        store = Label(ui, "btn_store");
        worlds = Label(ui, "btn_worlds");
        m_done = true;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }

private:
    static std::string Label(NuvUIManager* ui, const char* button) {
        const std::string path = std::string("RootMenuWindow/MainMenu/") + button + "/bg/label";
        auto* text = dynamic_cast<NuvUITextInterface*>(ui->FindNode(NuvString(path.c_str())));
        // A missing or non-text node gives its path as the result, so the failed comparison names
        // what was not found.
        return text ? text->GetDisplayText().c_str() : "(no " + path + ")";
    }
    bool m_done = false;
};

}  // namespace

TEST(GameLanguage, TheMainMenuIsInFrenchUnderAFrenchLocale) {
    zovtest::LocaleVariablesCleared cleared;
    // Set after the guard above, so the clearing cannot undo it.
    setenv("LANG", "fr_FR.UTF-8", 1);
    std::string play, store, worlds;
    zovtest::RunGameInProcess<FrenchGame>("french_menu", 3000, [&](FrenchGame& game) {
        play = game.play;
        store = game.store;
        worlds = game.worlds;
    });
    EXPECT_EQ(play, "JOUER");
    EXPECT_EQ(store, "BOUTIQUE");
    EXPECT_EQ(worlds, "MONDES");
}
