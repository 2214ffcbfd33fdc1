// The community screens in the running game, offline: the main menu's panel
// in its offline view, and a team chosen and changed through the menu
// scripts (the loading popup, then the team-change window).

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "GameProfile.h"
#include "MainFlowNode.h"
#include "NuvFlowControlManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirLinuxReachability.h"
#include "QirMenuLua.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

namespace {

class CommunityGame : public QirApplication {
public:
    std::vector<std::string> log;

    void Tick() override {
        QirApplication::Tick();
        MainFlowNode* node = m_flowControlManager
                                 ? NuvCast<MainFlowNode>(m_flowControlManager->FindNode("MainFlowNode"))
                                 : nullptr;
        if (m_done || !node || m_flowControlManager->GetActiveNode() != node || node->GetGameState() != 0)
            return;
        ++m_frames;
        switch (m_step) {
            case 0: {
                if (m_frames < 5) return;
                QirWindow* menu = QirWindowSystem::FindWindow("RootMenuWindow/MainMenu");
                NuvUINode* panel =
                    menu ? menu->GetRootNode()->GetChildByContext(NuvString("ResultsCommunity")) : nullptr;
                NuvUINode* offline = panel ? panel->GetFirstChildWithTag(NuvString("OfflineNode")) : nullptr;
                NuvUINode* online = panel ? panel->GetFirstChildWithTag(NuvString("OnlineNode")) : nullptr;
                auto* text = offline ? dynamic_cast<NuvUITextInterface*>(
                                           offline->GetFirstChildWithTag(NuvString("text_description")))
                                     : nullptr;
                log.push_back(std::string("panel ") + (offline && offline->IsVisible() ? "offline" : "-") +
                              (online && online->IsVisible() ? " online" : "") + " " +
                              (text ? text->GetText().c_str() : "(no text)"));
                // The first team is taken at once, with the loading popup.
                Lua("ZovCommunityJoinMetal(nil, nil)");
                NuvUINode* popup = m_windowSystem->GetLastLaunchedPopUp();
                if (!popup) popup = m_windowSystem->GetCurrentPopUp();
                log.push_back(std::string("team ") + std::to_string(m_gameProfile->GetTeam()) + " popup " +
                              (popup ? popup->GetNodeName().c_str() : "(none)"));
                ++m_step;
                m_frames = 0;
                break;
            }
            case 1:  // the popup runs the loading and goes
                if (m_windowSystem->GetCurrentPopUp() && m_frames < 120) return;
                log.push_back(std::string("popup ") +
                              (m_windowSystem->GetCurrentPopUp() ? "still up" : "gone"));
                // A change asks first: free while no team leads.
                Lua("ZovCommunityJoinCamp(nil, nil)");
                Lua("ZovChangeTeamsEnter(UIGetCurrentForegroundWindow(), nil)");
                {
                    QirWindow* shown = m_windowSystem->GetForegroundWindow();
                    NuvUINode* root = shown ? shown->GetRootNode() : nullptr;
                    NuvUINode* free = root ? root->GetFirstChildWithTag(NuvString("ItemCostFree")) : nullptr;
                    log.push_back(std::string("window ") + (root ? root->GetNodeName().c_str() : "(none)") +
                                  (free && free->IsVisible() ? " free" : ""));
                }
                Lua("local w = UIGetCurrentForegroundWindow()\n"
                    "ZovChangeTeamsConfirm(w:GetFirstChildWithTag('ChangeTeamsButton'), nil)");
                log.push_back(std::string("team ") + std::to_string(m_gameProfile->GetTeam()) + " window " +
                              (m_windowSystem->GetForegroundWindow() ? "up" : "closed"));
                m_done = true;
                {
                    SDL_Event quit{};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                }
                break;
            default:
                break;
        }
    }

private:
    void Lua(const char* text) {
        if (!m_menuLua->RunString(text)) log.push_back(std::string("lua failed: ") + text);
    }
    int m_step = 0;
    int m_frames = 0;
    bool m_done = false;
};

}  // namespace

TEST(CommunityGame, TheOfflinePanelAndATeamChosenThroughTheScripts) {
    QirLinuxReachability::OverrideMachineFlags(0);
    std::vector<std::string> log;
    const int status = zovtest::RunGameInProcess<CommunityGame>("community_game", 3000,
                                                                [&](CommunityGame& game) { log = game.log; });
    QirLinuxReachability::ClearMachineOverride();
    EXPECT_EQ(status, 0);
    const std::vector<std::string> expected = {
        "panel offline [ID_COMMUNITY_MENU_OFFLINE]",
        "team 1 popup popup_loading_change_teams",
        "popup gone",
        "window PopupChangeTeams free",
        "team 0 window closed",
    };
    EXPECT_EQ(log, expected);
}
