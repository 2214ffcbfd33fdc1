// A game run in the test's process with a script player: a subclass acts
// from its Tick, runs the menu scripts' Lua and reads the main flow node.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "MainFlowNode.h"
#include "NuvFlowControlManager.h"
#include "QirApplication.h"
#include "QirMenuLua.h"

// The game with a script player: each frame it looks at the main flow node
// and, when the step's moment has come, runs the step's Lua.
class ScriptedGame : public QirApplication {
public:
    std::vector<std::string> log;
    bool finished = false;

protected:
    MainFlowNode* Main() const {
        return m_flowControlManager ? NuvCast<MainFlowNode>(m_flowControlManager->FindNode("MainFlowNode"))
                                    : nullptr;
    }
    bool InMenu() const {
        MainFlowNode* node = Main();
        return node && m_flowControlManager->GetActiveNode() == node && node->GetGameState() == 0 &&
               Requested() == "MainFlowNode";
    }
    void Lua(const char* text) {
        if (!m_menuLua->RunString(text)) log.push_back(std::string("lua failed: ") + text);
    }
    // From the main menu into play as a player goes: once the menu shows,
    // the Lua before (if any) and PLAY; the boosts screen's GO as it comes.
    // True once a run is in play with its HUD.
    bool ReachPlay(const char* before = nullptr) {
        MainFlowNode* node = Main();
        if (!node) return false;
        if (!m_playPressed) {
            if (!InMenu()) return false;
            if (before) Lua(before);
            Lua("GAStartGame()");
            m_playPressed = true;
            return false;
        }
        if (node->GetGameState() == MainFlowNode::STATE_BOOSTS) Lua("GABoostsContinue()");
        return node->GetGameState() == MainFlowNode::STATE_PLAY && node->GetHUD();
    }
    // The last node asked for (the switch happens in the frame's late update).
    std::string Requested() const {
        NuvFlowNode* node = m_flowControlManager->GetRequestedNode();
        return node ? node->GetName().c_str() : "(none)";
    }
    // Ends the run as closing the window would.
    void Done() {
        finished = true;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }

private:
    bool m_playPressed = false;
};
