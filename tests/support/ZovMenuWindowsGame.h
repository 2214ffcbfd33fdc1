// The whole game started in the test's process (zovtest::RunGameInProcess)
// for tests that look at the bundle's windows as laid out over the main menu:
// whether the menu shows, each window of the resource sets shown in turn, the
// window's layout at another frame-buffer size, and the quit once done.
#pragma once

#include <SDL.h>

#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "NuvFlowControlManager.h"
#include "NuvFlowNode.h"
#include "NuvUINode.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "ZovTestSupport.h"
#include "ZovUITestSupport.h"

namespace zovtest {

// The window resources the named resource sets of the bundle's source
// (data/resourcesets/<set>.xml) load, in their order.
inline std::vector<std::string> ResourceSetWindows(std::initializer_list<const char*> sets) {
    std::vector<std::string> names;
    const std::regex pattern(R"(<QirWindowResource>\s*<name>([^<]+)</name>)");
    for (const char* set : sets) {
        std::ifstream in(SourcePath((std::string("data/resourcesets/") + set + ".xml").c_str()));
        std::stringstream text;
        text << in.rdbuf();
        const std::string xml = text.str();
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern); it != std::sregex_iterator();
             ++it)
            names.push_back((*it)[1].str());
    }
    return names;
}

class MenuWindowsGame : public QirApplication {
protected:
    bool InMainFlow() const {
        NuvFlowNode* active = m_flowControlManager ? m_flowControlManager->GetActiveNode() : nullptr;
        return active && active->GetName() == NuvString("MainFlowNode");
    }
    bool MenuShows() const { return m_windowSystem && MainMenuShows(m_windowSystem->GetUIManager()); }

    // The interface laid out as for a frame buffer of that size.
    void LayOut(int width, int height) {
        m_parameters.m_framebufferWidth = width;
        m_parameters.m_framebufferHeight = height;
        OnScreenLayout();
        m_windowSystem->LateUpdate();
    }

    // Each loaded window of the list shown (check(name, root) runs while it
    // shows), then put back as it was.
    template <class Check>
    void VisitWindows(const std::vector<std::string>& names, Check check) {
        for (const std::string& name : names) {
            QirWindow* window = QirWindowSystem::FindWindow(name.c_str());
            if (!window || !window->GetRootNode()) continue;
            NuvUINode* root = window->GetRootNode();
            const bool wasActive = root->IsVisible();
            window->SetActive(true);
            m_windowSystem->LateUpdate();
            check(name, root);
            if (!wasActive) window->SetActive(false);
            m_windowSystem->LateUpdate();
        }
    }

    // The way to another flow (the store) may pass an interstitial: closed
    // once it may be.
    static void CloseInterstitialOnTheWay() {
        QirAdPageWindow* ad = QirAdPageWindow::Get();
        if (ad && ad->IsOpen() && ad->CanClose()) ad->CloseByPlayer(true);
    }

    static void Quit() {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
};

}  // namespace zovtest
