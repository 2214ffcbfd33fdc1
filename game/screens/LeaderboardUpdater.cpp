/*
 * Drives the leaderboard popup from script calls and hub events. Scripts write the board choice
 * into the leaderboard manager and then ask for a refresh, which either populates the list at once
 * or, for the player services' board, requests the rows and leaves the rest to the hub's updated
 * or failed event. The choice is not kept here but read from the manager at each step, so it has
 * to be set before the refresh. The popup's nodes are looked up anew on each call, and nothing in
 * it is touched while another window is current.
 */
#include "LeaderboardUpdater.h"

#include <algorithm>

#include "CountdownDigits.h"
#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "LeaderboardManager.h"
#include "MainFlowNode.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirStorePlatform.h"
#include "QirUILuaLibrary.h"
#include "QirUIPopulatorManager.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "StoreListSupport.h"
#include "TranslatedFormat.h"

namespace {

LeaderboardManager* Boards() {
    return LeaderboardManager::Get();
}

NuvUINode* CurrentRoot() {
    return CurrentMenuWindowRoot();
}

// The popup's root while it is the current menu window, else null.
NuvUINode* OpenPopup() {
    NuvUINode* root = CurrentRoot();
    return root && root->GetNodeName() == LeaderboardUpdater::kWindow ? root : nullptr;
}

void Show(NuvUINode* node, bool visible) {
    if (node) node->SetVisible(visible);
}

void Repopulate(NuvUINode* list) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (list && windows && windows->GetPopulatorManager())
        windows->GetPopulatorManager()->PopulateNode(list, 0);
}

// The setter is a template argument, so each instance is a plain function without captured state
// that can be registered with Lua by address. Without a manager the choice is dropped.
template <void (LeaderboardManager::*Set)(int)>
void Select(int value) {
    if (LeaderboardManager* boards = Boards()) (boards->*Set)(value);
}

// Without a manager this answers 0, which a script cannot tell from a real selection of 0.
template <int (LeaderboardManager::*Get)() const>
int Selected() {
    LeaderboardManager* boards = Boards();
    return boards ? (boards->*Get)() : 0;
}

// Changes only the look of the buttons under the tagged group; the manager's selection stays as it
// was.
void GAResetLeaderboardButtons(const char* tag) {
    NuvUINode* group = CurrentRoot() && tag ? Tagged(CurrentRoot(), tag) : nullptr;
    if (!group) return;
    SetTaggedVisible(group, "SelectedNode", false);
    SetTaggedVisible(group, "DeselectedNode", true);
}

// Compares with committed scores, so the answer changes once the game's own scores are committed.
// The comparison is strict and starts from 0: a tie or a total of 0 is no high score, while
// without a manager any positive total is one.
bool GAIsNewHighScore() {
    LeaderboardManager* boards = Boards();
    MainFlowNode* node = NuvCast<MainFlowNode>(GetActiveGameFlowNode());
    const int total = node ? node->GetTotalScore(4) : 0;
    int best = 0;
    for (int type = 0; boards && type < LeaderboardManager::SCORE_TYPE_COUNT; ++type)
        best = std::max(best, boards->GetBestCommittedScore(type));
    return best < total;
}

// Takes the best score rather than the best committed one, so the result may differ from the
// figure GAIsNewHighScore compares with.
int GAGetHighScore() {
    LeaderboardManager* boards = Boards();
    int best = 0;
    for (int type = 0; boards && type < LeaderboardManager::SCORE_TYPE_COUNT; ++type)
        best = std::max(best, boards->GetBestScore(type));
    return best;
}

}  // namespace

bool LeaderboardUpdater::GameQualifiesForRating() {
    MainFlowNode* node = NuvCast<MainFlowNode>(GetActiveGameFlowNode());
    return node && node->GetActiveWish() >= 3 && GAIsNewHighScore();
}

LeaderboardUpdater::LeaderboardUpdater(QirEventsManager* hub) : m_hub(hub) {
    if (!m_hub) return;
    m_hub->LeaderboardUpdated.AddMethod(this, &LeaderboardUpdater::OnLeaderboardUpdated);
    m_hub->LeaderboardUpdateFailed.AddMethod(this, &LeaderboardUpdater::OnLeaderboardFailed);
}

// The hub is borrowed and used again here, so it must outlive the updater. Each method added in
// the constructor needs its removal here, or the hub would keep a handler for a deleted object.
LeaderboardUpdater::~LeaderboardUpdater() {
    if (!m_hub) return;
    m_hub->LeaderboardUpdated.RemoveMethod(this, &LeaderboardUpdater::OnLeaderboardUpdated);
    m_hub->LeaderboardUpdateFailed.RemoveMethod(this, &LeaderboardUpdater::OnLeaderboardFailed);
}

void LeaderboardUpdater::RegisterLuaFunctions() {
    NuvLuaRegisterFunction("GASelectLeaderboardType", "void", "int",
                           &Select<&LeaderboardManager::SetSelectedType>);
    NuvLuaRegisterFunction("GASelectLeaderboardContext", "void", "int",
                           &Select<&LeaderboardManager::SetSelectedContext>);
    // The script names differ from the manager's: "Where" sets the world and "When" the period.
    NuvLuaRegisterFunction("GASelectLeaderboardWhere", "void", "int",
                           &Select<&LeaderboardManager::SetSelectedWorld>);
    NuvLuaRegisterFunction("GASelectLeaderboardWhen", "void", "int",
                           &Select<&LeaderboardManager::SetSelectedPeriod>);
    NuvLuaRegisterFunction("GAGetLeaderboardType", "int", "void",
                           &Selected<&LeaderboardManager::GetSelectedType>);
    NuvLuaRegisterFunction("GAGetLeaderboardContext", "int", "void",
                           &Selected<&LeaderboardManager::GetSelectedContext>);
    NuvLuaRegisterFunction("GAGetLeaderboardWhere", "int", "void",
                           &Selected<&LeaderboardManager::GetSelectedWorld>);
    NuvLuaRegisterFunction("GAGetLeaderboardWhen", "int", "void",
                           &Selected<&LeaderboardManager::GetSelectedPeriod>);
    NuvLuaRegisterFunction("GAResetLeaderboardButtons", "void", "const char*", &GAResetLeaderboardButtons);
    NuvLuaRegisterFunction("GARefreshLeaderboard", "void", "void", &GARefreshLeaderboard);
    NuvLuaRegisterFunction("GAIsNewHighScore", "bool", "void", &GAIsNewHighScore);
    NuvLuaRegisterFunction("GAGetHighScore", "int", "void", &GAGetHighScore);
}

void LeaderboardUpdater::RefreshPopup() {
    NuvUINode* popup = OpenPopup();
    if (!popup) return;
    NuvUINode* list = Tagged(popup, "LeaderboardListbox");
    if (list) {
        list->SetVisible(false);
        list->SetTouchable(false);
    }
    Show(Tagged(popup, "no_friends_popup"), false);
    ShowActivityIndicator(true, 0.5f);
    LeaderboardManager* boards = Boards();
    if (boards && boards->GetSelectedContext() == LeaderboardManager::CONTEXT_GAME_CENTER) {
        // Shown first: the request may fail before it returns.
        Show(Tagged(popup, "loading_display"), true);
        // OnLeaderboardFailed writes its offline line into this same node, so the loading text has
        // to be put back before each request.
        SetNodeText(Tagged(popup, "loading_display"), NuvString("[ID_LOADING_TITLE]"));
        boards->RequestGameCenterLeaderboard();
    } else if (OpenPopup() == popup) {
        // Filled only if the root found at the start is still the current one, since the list
        // pointer was taken from it.
        Show(list, true);
        Repopulate(list);
    }
    Show(Tagged(popup, "Percentage"), false);
}

// The share is clamped to 1..99 and then counted from the nearer end, so the value shown lies in
// 1..50. Rank 30 of 200 gives 15, "top 15"; rank 150 gives 75, "bottom 25"; rank 1 of 1000 gives
// 0.1, raised to 1; the last rank gives 100, lowered to 99, "bottom 1". Exactly 50 counts as top.
// On false, id and value are left untouched.
bool LeaderboardUpdater::PercentileText(int total, int rank, int entryCount, const char*& id, int& value) {
    if (total < 2 || rank < 1 || entryCount == 0) return false;
    const float p = std::max(1.0f, std::min(99.0f, 100.0f * float(rank) / float(total)));
    if (p > 50.0f) {
        id = "[ID_LEADERBOARD_BOTTOM_PERCENT]";
        value = 100 - int(p);
    } else {
        id = "[ID_LEADERBOARD_TOP_PERCENT]";
        value = int(p);
    }
    return true;
}

void LeaderboardUpdater::OnLeaderboardUpdated() {
    NuvUINode* popup = OpenPopup();
    if (!popup) return;
    NuvUINode* list = Tagged(popup, "LeaderboardListbox");
    Show(list, true);
    Repopulate(list);
    LeaderboardManager* boards = Boards();
    NuvUINode* percentage = Tagged(popup, "Percentage");
    const char* id = nullptr;
    int value = 0;
    const int type = boards ? boards->GetSelectedType() : 0;
    if (boards && PercentileText(boards->GetGameCenterTotal(type), boards->GetGameCenterPlayerRank(type),
                                 boards->GetEntryCount(type), id, value)) {
        if (percentage) {
            NuvString format;
            NuvTranslationManager::Translate(format, nullptr, id);
            SetNodeText(percentage, FormatTranslatedText(format, {value}));
            percentage->SetVisible(true);
        }
    } else {
        Show(percentage, false);
    }
}

void LeaderboardUpdater::OnLeaderboardFailed() {
    // The board will not come: the spinner stops and the popup says so.
    ShowActivityIndicator(false, 0.5f);
    // Looked up only after the spinner was stopped, so the spinner ends even if the popup was
    // closed while the request ran.
    NuvUINode* popup = OpenPopup();
    if (!popup) return;
    NuvUINode* loading = Tagged(popup, "loading_display");
    SetNodeText(loading, NuvString("[ID_LEADERBOARD_OFFLINE]"));
    Show(loading, true);
    Show(Tagged(popup, "Percentage"), false);
}

NuvUINode* CurrentMenuWindowRoot() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = windows ? windows->GetCurrentWindow() : nullptr;
    return window ? window->GetRootNode() : nullptr;
}

bool HasLeaderboardUpdater() {
    MainFlowNode* node = NuvCast<MainFlowNode>(GetActiveGameFlowNode());
    return node && node->GetLeaderboardUpdater();
}

// The check covers both the cast and the updater pointer, which is why the next line can follow
// them without tests of its own.
void GARefreshLeaderboard() {
    if (!HasLeaderboardUpdater()) return;
    NuvCast<MainFlowNode>(GetActiveGameFlowNode())->GetLeaderboardUpdater()->RefreshPopup();
}
