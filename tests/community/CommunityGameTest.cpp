// The community screens in the running game, offline: the main menu's panel
// in its offline view, a team chosen and changed through the menu scripts
// (the loading popup, then the team-change window), and the daily level
// asked for again by the menu after a failed request.

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "CommunityFixture.h"
#include "CommunityScriptFunctions.h"
#include "CommunityServiceManager.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "MainFlowNode.h"
#include "NuvFlowControlManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirLinuxReachability.h"
#include "QirEventsManager.h"
#include "QirMenuLua.h"
#include "QirStorePlatform.h"
#include "QirUITimers.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

namespace {

// The game, acting on each frame of its main menu until it quits.
class MenuGame : public QirApplication {
public:
    // What the steps saw, one line each. The test compares the whole list, so a line too many or
    // too few fails it as well.
    std::vector<std::string> log;

    // Runs the real frame first and then hands over to OnMenuFrame, but only while the main flow
    // node is the active one and in state 0. Frames spent elsewhere are neither counted nor acted
    // on.
    void Tick() override {
        QirApplication::Tick();
        MainFlowNode* node = m_flowControlManager
                                 ? NuvCast<MainFlowNode>(m_flowControlManager->FindNode("MainFlowNode"))
                                 : nullptr;
        if (m_done || !node || m_flowControlManager->GetActiveNode() != node || node->GetGameState() != 0)
            return;
        ++m_frames;
        OnMenuFrame();
    }

protected:
    virtual void OnMenuFrame() = 0;
    // A script that fails adds its own text to the log, so the comparison at the end names the
    // call that broke.
    void Lua(const char* text) {
        if (!m_menuLua->RunString(text)) log.push_back(std::string("lua failed: ") + text);
    }
    void Quit() {
        // The quit event is handled only later, so m_done keeps further frames from running the
        // steps again in the meantime.
        m_done = true;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    int m_step = 0;
    // Menu frames since the current step began. Each step sets it back to 0 when it hands on to
    // the next.
    int m_frames = 0;

private:
    bool m_done = false;
};

class CommunityGame : public MenuGame {
protected:
    // One step of the script per call at most. A step that has to wait returns early and is
    // entered again on the next menu frame; a finished one moves m_step on, so the game runs
    // normally between them.
    void OnMenuFrame() override {
        switch (m_step) {
            case 0: {
                // The count is raised before this call, so the step acts on the fifth menu frame.
                if (m_frames < 5) return;
                QirWindow* menu = QirWindowSystem::FindWindow("RootMenuWindow/MainMenu");
                NuvUINode* panel =
                    menu ? menu->GetRootNode()->GetChildByContext(NuvString("ResultsCommunity")) : nullptr;
                NuvUINode* offline = panel ? panel->GetFirstChildWithTag(NuvString("OfflineNode")) : nullptr;
                NuvUINode* online = panel ? panel->GetFirstChildWithTag(NuvString("OnlineNode")) : nullptr;
                auto* text = offline ? dynamic_cast<NuvUITextInterface*>(
                                           offline->GetFirstChildWithTag(NuvString("text_description")))
                                     : nullptr;
                // A missing node becomes "-" or "(no text)" in the log instead of a crash. The
                // online view adds its word only when visible, so "panel offline" also says that
                // it is hidden.
                log.push_back(std::string("panel ") + (offline && offline->IsVisible() ? "offline" : "-") +
                              (online && online->IsVisible() ? " online" : "") + " " +
                              (text ? text->GetText().c_str() : "(no text)"));
                // The first team is taken at once, with the loading popup.
                Lua("ZovCommunityJoinMetal(nil, nil)");
                NuvUINode* popup = m_windowSystem->GetLastLaunchedPopUp();
                if (!popup) popup = m_windowSystem->GetCurrentPopUp();
                log.push_back(std::string("team ") + std::to_string(m_gameProfile->GetTeam()) + " popup " +
                              (popup ? popup->GetNodeName().c_str() : "(none)") + Spinner());
                ++m_step;
                m_frames = 0;
                break;
            }
            case 1:  // the popup runs the loading and goes
                // Waits for the popup to go, but for 120 frames at most. A popup that hangs is
                // then logged as "still up" and the run goes on.
                if (m_windowSystem->GetCurrentPopUp() && m_frames < 120) return;
                log.push_back(std::string("popup ") +
                              (m_windowSystem->GetCurrentPopUp() ? "still up" : "gone") + Spinner());
                // A change asks first: free while no team leads.
                Lua("ZovCommunityJoinCamp(nil, nil)");
                // The window's enter script is called by hand here, on the window that the join
                // has just put in the foreground, so that its contents are filled in before they
                // are read below.
                Lua("ZovChangeTeamsEnter(UIGetCurrentForegroundWindow(), nil)");
                {
                    // The block keeps these initialised variables out of the way of the later case
                    // labels; C++ does not allow a jump past them into their scope.
                    QirWindow* shown = m_windowSystem->GetForegroundWindow();
                    NuvUINode* root = shown ? shown->GetRootNode() : nullptr;
                    NuvUINode* free = root ? root->GetFirstChildWithTag(NuvString("ItemCostFree")) : nullptr;
                    log.push_back(std::string("window ") + (root ? root->GetNodeName().c_str() : "(none)") +
                                  (free && free->IsVisible() ? " free" : ""));
                }
                // The script gets the ChangeTeamsButton, the node on which the popup's populator
                // puts the new team and the cost.
                Lua("local w = UIGetCurrentForegroundWindow()\n"
                    "ZovChangeTeamsConfirm(w:GetFirstChildWithTag('ChangeTeamsButton'), nil)");
                log.push_back(std::string("team ") + std::to_string(m_gameProfile->GetTeam()) + " window " +
                              (m_windowSystem->GetForegroundWindow() ? "up" : "closed"));
                ++m_step;
                m_frames = 0;
                break;
            case 2:  // the change's loading popup goes
                if (m_windowSystem->GetCurrentPopUp() && m_frames < 120) return;
                // Listening starts only now, so the two earlier team changes are not in the list.
                // The list is static and is emptied to start from nothing.
                m_eventsManager->TeamChanged.AddFunction(&RecordTeamChange);
                s_teamChanges.clear();
                // A second choice from the rank-up's team select changes no chosen team.
                Lua("ZovTeamSelectMetal(nil, nil)");
                log.push_back(std::string("team select: team ") + std::to_string(m_gameProfile->GetTeam()) +
                              TeamChanges());
                // No team: the profile only.
                Lua("GASetTeam(2)");
                log.push_back(std::string("GASetTeam(2): team ") + std::to_string(m_gameProfile->GetTeam()) +
                              " popup " + PopupName() + TeamChanges());
                // Sets the team in the profile without the scripts. This fires no TeamChanged, as
                // the log shows: the next line lists only 1->0 and no 2->1.
                m_gameProfile->SetTeam(1);
                Lua("GASetTeam(0)");
                log.push_back(std::string("GASetTeam(0) from 1: team ") +
                              std::to_string(m_gameProfile->GetTeam()) + " popup " + PopupName() +
                              TeamChanges());
                m_eventsManager->TeamChanged.RemoveFunction(&RecordTeamChange);
                Quit();
                break;
            default:
                break;
        }
    }
    static std::string Spinner() { return IsActivityIndicatorShown() ? ", spinner" : ""; }
    // The popup launched last counts first, and the current one only when there is none. The name
    // is copied into a string, so it stays valid after the popup has gone.
    std::string PopupName() {
        NuvUINode* popup = m_windowSystem->GetLastLaunchedPopUp();
        if (!popup) popup = m_windowSystem->GetCurrentPopUp();
        return popup ? popup->GetNodeName().c_str() : "(none)";
    }
    // Static because the hub is given a plain function here, with no object to call it on; the
    // list it fills has to be static too.
    static void RecordTeamChange(int from, int to) {
        s_teamChanges.push_back(std::to_string(from) + "->" + std::to_string(to));
    }
    // The hub's team changes since the last call.
    static std::string TeamChanges() {
        // The label is written even when nothing happened, so a log line ending in "events:" means
        // that no change was reported.
        std::string text = ", events:";
        for (const std::string& change : s_teamChanges) text += " " + change;
        s_teamChanges.clear();
        return text;
    }
    static std::vector<std::string> s_teamChanges;
};

std::vector<std::string> CommunityGame::s_teamChanges;

}  // namespace

TEST(CommunityGame, TheOfflinePanelAndATeamChosenThroughTheScripts) {
    // The override has to be set before the game starts, so that its services find no network from
    // the beginning. It is static and is cleared after the run for the tests that follow.
    QirLinuxReachability::OverrideMachineFlags(0);
    std::vector<std::string> log;
    // The log is copied out in the callback, where the game can still be reached.
    const int status = zovtest::RunGameInProcess<CommunityGame>("community_game", 3000,
                                                                [&](CommunityGame& game) { log = game.log; });
    QirLinuxReachability::ClearMachineOverride();
    EXPECT_EQ(status, 0);
    const std::vector<std::string> expected = {
        "panel offline [ID_COMMUNITY_MENU_OFFLINE]",
        "team 1 popup popup_loading_change_teams, spinner",
        "popup gone",
        "window PopupChangeTeams free",
        "team 0 window closed",
        "team select: team 0, events:",
        "GASetTeam(2): team 2 popup (none), events:",
        "GASetTeam(0) from 1: team 0 popup popup_loading_change_teams, events: 1->0",
    };
    EXPECT_EQ(log, expected);
}

namespace {

// Global because CountRequest is a plain function. It runs on through the whole game, and
// RetryGame subtracts where it stood when the menu was entered.
int g_requests = 0;
// The daily level's requests (the other services ask along with it).
void CountRequest(CommunityService* service) {
    if (dynamic_cast<DailyLevelService*>(service)) ++g_requests;
}

// Offline, every daily-level request fails at once. The menu asks when it
// opens and then once a minute (its "community_retry" timer, expired here
// to stand for the minute); the loading view stays until an answer arrives,
// and after it the timer asks no more.
class RetryGame : public MenuGame {
public:
    // Takes the counter off the hub again. The test calls it after the run; a game that never
    // reached its menu has nothing to remove, which m_counting tells.
    void Stop() {
        if (m_counting && m_eventsManager)
            m_eventsManager->CommunityRequestStarted.RemoveFunction(&CountRequest);
    }

protected:
    void OnMenuFrame() override {
        // Done on the first menu frame, and m_counting keeps it from being done again. A second
        // subscription would count each request twice.
        if (!m_counting && m_eventsManager) {
            m_eventsManager->CommunityRequestStarted.AddFunction(&CountRequest);
            m_counting = true;
        }
        switch (m_step) {
            case 0:  // the menu opens: it asks, and the request fails
                if (m_frames < 5) return;
                // Requests that were counted before this point are left out of the notes, so the
                // first note says 1 for the menu's own request.
                m_requests = g_requests;
                Lua("ZovCommunityMenuEnter(UIGetCurrentWindow(), nil)");
                Note("menu entered");
                ++m_step;
                m_frames = 0;
                break;
            case 1:
                // Long enough to show that a failure does not bring the next request at once: the
                // count is still 1 after these 120 frames.
                if (m_frames < 120) return;
                Note("two seconds on");
                m_windowSystem->GetTimers()->ExpireTimer("community_retry");
                ++m_step;
                m_frames = 0;
                break;
            case 2: {  // the minute is up: asked again, and the timer set again
                // Leaves the game two frames to notice the expired timer and act on it before the
                // result is noted.
                if (m_frames < 2) return;
                Note("a minute on");
                // The answer arrives.
                commtest::Json day(
                    "{\"ResponseObject\":{\"seed\":1,\"id\":\"7\",\"date\":\"2026-12-13\",\"rainbow_score\":"
                    "3,"
                    "\"metal_score\":4,\"rainbow_total\":1,\"metal_total\":1,\"reward\":500,"
                    "\"remaining_time\":600}}");
                // Hands the answer straight to the service, since nothing can arrive over a
                // network that is off. The failed state and the loading view must be gone in the
                // very next note.
                m_gameProfile->GetCommunityServices()->GetDailyLevelService()->HandleResponse(day.tree);
                Note("answered");
                // The timer runs out once more after the answer. The last note shows that it was
                // set again but that the count stayed at 2.
                m_windowSystem->GetTimers()->ExpireTimer("community_retry");
                ++m_step;
                m_frames = 0;
                break;
            }
            case 3:
                if (m_frames < 2) return;
                Note("a minute after the answer");
                Quit();
                break;
            default:
                break;
        }
    }

private:
    // Logs the state at one moment: requests since the menu was entered, whether the last one
    // failed, the loading view and the retry timer. A panel or loading node that isn't found reads
    // as hidden.
    void Note(const char* what) {
        QirWindow* window = QirWindowSystem::FindWindow("RootMenuWindow/MainMenu");
        NuvUINode* panel =
            window ? window->GetRootNode()->GetChildByContext(NuvString("ResultsCommunity")) : nullptr;
        NuvUINode* loading = panel ? panel->GetFirstChildWithTag(NuvString("Loading")) : nullptr;
        // The UI counts at most 1/12 s a frame: the few frames between two
        // notes take at most ten seconds off the minute, however slow.
        const float left = m_windowSystem->GetTimers()->GetTimer("community_retry");
        // The limit of 45 leaves room below that: 60 - 10 = 50 seconds at worst. A timer outside
        // the range is logged with its number, which then shows in the failed comparison.
        log.push_back(std::string(what) + ": asked " + std::to_string(g_requests - m_requests) + ", " +
                      (GAHasCommunityStatusFailed() ? "failed" : "not failed") + ", loading " +
                      (loading && loading->IsVisible() ? "shown" : "hidden") + ", retry " +
                      (left > 45.0f && left <= 60.0f ? "in a minute" : std::to_string(left)));
    }
    int m_requests = 0;
    bool m_counting = false;
};

}  // namespace

TEST(CommunityGame, AFailedDailyLevelRequestIsAskedAgainOnceAMinuteUntilAnswered) {
    QirLinuxReachability::OverrideMachineFlags(0);
    // The count is global and would otherwise start from whatever an earlier run in this process
    // had left.
    g_requests = 0;
    std::vector<std::string> log;
    const int status = zovtest::RunGameInProcess<RetryGame>("community_retry", 3000, [&](RetryGame& game) {
        log = game.log;
        // Comes while the game still exists, because it needs the game's event hub.
        game.Stop();
    });
    QirLinuxReachability::ClearMachineOverride();
    EXPECT_EQ(status, 0);
    const std::vector<std::string> expected = {
        "menu entered: asked 1, failed, loading shown, retry in a minute",
        "two seconds on: asked 1, failed, loading shown, retry in a minute",
        "a minute on: asked 2, failed, loading shown, retry in a minute",
        "answered: asked 2, not failed, loading hidden, retry in a minute",
        "a minute after the answer: asked 2, not failed, loading hidden, retry in a minute",
    };
    EXPECT_EQ(log, expected);
}
