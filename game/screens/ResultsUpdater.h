#pragma once
// Keeps the end-of-game windows in step with what happens behind them: the
// currency bar of the current menu window is filled again when the hub asks
// for it, a skipped rank is paid and the window's texts refit, and the
// Twitter reward label goes once that reward has been paid. It also starts
// the goals sequence that follows the results. The main flow makes one when
// the game resources load and deletes it when they unload.
//
//     ResultsUpdater updater(flowNode, windows->GetUIManager(), "RootMenuWindow/GameWindow");
//     hub->TwitterScoreShared.Fire();   // hides "TwitterButton"/"value" on the results
//
// Also here: the results windows' own helpers that the script functions
// call (the game-over store popup and the consumables tooltip).

#include "NuvString.h"

class MainFlowNode;
class NuvUIManager;
class NuvUINode;
class QirEventsManager;
class QirWindowSystem;

class ResultsUpdater {
public:
    // The goals sequence, supplied by the goals screen; null: none.
    using GoalsSequenceStarter = void (*)(ResultsUpdater& updater);
    static void SetGoalsSequenceStarter(GoalsSequenceStarter starter);

    // hub and windows: null takes the application's.
    ResultsUpdater(MainFlowNode* owner, NuvUIManager* ui, const NuvString& windowPath,
                   QirEventsManager* hub = nullptr, QirWindowSystem* windows = nullptr);
    ~ResultsUpdater();
    ResultsUpdater(const ResultsUpdater&) = delete;
    ResultsUpdater& operator=(const ResultsUpdater&) = delete;

    void Update() {}
    void StartGoalsSequence();

    void OnCurrencyBarRefresh();
    void OnSkipRank(NuvUINode* clicked);
    void OnTwitterRewardGranted();

    MainFlowNode* GetOwner() const { return m_owner; }
    NuvUIManager* GetUIManager() const { return m_ui; }

private:
    QirWindowSystem* Windows() const;

    MainFlowNode* m_owner;
    NuvUIManager* m_ui;
    NuvString m_windowPath;
    QirEventsManager* m_hub;
    QirWindowSystem* m_windows;
};

// Hides "Buttons_GameOver/popup_store" in the current menu window.
void DismissStorePopup();
// After the fourth wish: the consumables popup. Otherwise the results
// summary's consumables tooltip pops in or out.
void ToggleConsumablesTooltip(int activeWish);
