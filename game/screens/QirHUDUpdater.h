#pragma once
// Keeps the in-game HUD of the window "GameWindow" in step with the game:
// the score, the coins and premium currency, the pause button, the start,
// death and game-over popups, the tutorial and control prompts, the pickup,
// past-life and flight popups, the giant warnings and the resume count-down.
// Popups show by their named UI animations. Texts that name a side of the
// screen (the prompts under the halves, the lessons, the flight prompt) name
// the one the control scheme in use gives the move. Nodes are looked up by
// path below the window's root at each use, so a node the window lacks is
// skipped.
//
//     QirHUDUpdater hud(flowNode, hub, windowSystem);   // when the game resources load
//     hud.Step(context, 1.0f / 60.0f);                   // every simulation step

#include "NuvString.h"
#include "QirGameObject.h"

class MainFlowNode;
class NuvUINode;
class QirEventsManager;
class QirWindowSystem;
struct QirGameWorldContext;

class QirHUDUpdater {
public:
    // All borrowed; the window is "RootMenuWindow/GameWindow".
    QirHUDUpdater(MainFlowNode* node, QirEventsManager* hub, QirWindowSystem* windows);
    ~QirHUDUpdater();
    QirHUDUpdater(const QirHUDUpdater&) = delete;
    QirHUDUpdater& operator=(const QirHUDUpdater&) = delete;

    void Step(QirGameWorldContext* context, float dt);
    void RefreshCurrencyTexts();
    void RefreshScoreText();
    void PulseCurrency();
    void RefreshBoostIcons();
    void SetPauseButtonShown(bool shown);
    // Whether the pause button is up and takes a tap.
    bool IsPauseButtonShown() const;
    // The resume count-down is playing (its end ends the game's freeze).
    bool IsResumeCountdownPlaying() const;

    // The node at the path below the HUD window's root, or null.
    NuvUINode* Find(const char* path) const;
    // Texts as last written, for inspection: score, coins, premium, pickup.
    const NuvString& GetScoreText() const { return m_scoreText; }
    const NuvString& GetCoinsText() const { return m_coinsText; }
    const NuvString& GetPremiumText() const { return m_premiumText; }
    const NuvString& GetPickupText() const { return m_pickupText; }
    const NuvString& GetPickupMultiplierText() const { return m_pickupMultiplierText; }
    // The start popup's daily level name as last written.
    const NuvString& GetLevelNameText() const { return m_levelNameText; }
    const NuvString& GetLastPopup() const { return m_lastPopup; }
    bool ArePromptsShown() const { return m_promptsShown; }
    float GetBurstTimer() const { return m_burstTimer; }
    // The giant a warning tracks (0..2), or null when the warning is free.
    QirGameObject* GetWarnedGiant(int warning) const {
        return warning >= 0 && warning < kWarnings ? m_warnings[warning].Get() : nullptr;
    }

    // Hub handlers.
    void OnGameIntroStarted();
    void OnWishStarted(int wish);
    void OnWishOver(int wish);
    void OnGameStarted();
    void OnScoreChanged(int now, int old, int multiplier, bool popup);
    void OnCurrencyChanged(int) { PulseCurrency(); }
    void OnInputSchemeChanged();
    void OnGameResumed();
    void OnUIAnimationFinished(const NuvUINode* node, const NuvString& name);
    void OnBonusPoints(int points, int multiplier);
    void OnGearChanged(int gear, bool canFly);
    void OnGiantAppeared(QirGameObject* giant);
    void OnGiantRemoved(QirGameObject* giant);
    void OnTutorialCompleted(int kind);

private:
    static constexpr int kWarnings = 3;
    NuvUINode* Root() const;
    void PlayAnimation(NuvUINode* node, const char* animation);
    void Burst(NuvUINode* prompt, float delay, float hold);
    void HideGiantWarnings();
    // The tutorial's prompts over the course (jump, glide, dash...), stopped
    // and hidden.
    void HideTutorialPrompts();
    void ShowDailyLevelName(int wish);
    void PlaceGiantWarnings();
    void SetText(const char* path, const NuvString& text);
    void SetVisible(const char* path, bool visible);
    void ShowPopup(const char* path, const char* animation);
    // The swapped scheme is in use (the jump on the right).
    bool IsSwapped() const;
    // Each text that names a side shows the one for the scheme in use.
    void LabelSides();
    // Both prompts shown at full alpha and labelled.
    void ShowPrompts();
    void SetCurrencyTextsVisible(bool visible);
    void Subscribe(bool add);

    MainFlowNode* m_node;
    QirEventsManager* m_hub;
    QirWindowSystem* m_windows;
    float m_burstTimer = 0.0f;
    bool m_promptsShown = true;
    int m_promptsScoreMark = 0;
    NuvString m_scoreText, m_coinsText, m_premiumText, m_pickupText, m_pickupMultiplierText, m_lastPopup,
        m_levelNameText;
    int m_shownPremium = -1;  // the gem count the texts show
    QirGameObjectHandle m_warnings[kWarnings];
};
