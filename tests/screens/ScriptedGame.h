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
};
