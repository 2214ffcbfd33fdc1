/*
 * Turns game events into changes on the HUD's nodes: score and coin texts, popups, the pause
 * button and the jump and dash prompts. The constructor subscribes to the hub and the destructor
 * unsubscribes; in between, the event handlers do the work and Step only runs down a timer. Nodes
 * are looked up at each use, so a missing window or node turns that change into a no-op. Prompts
 * carry state between events, shown at a wish's start or an input change and hidden by score.
 */
#include "QirHUDUpdater.h"

#include <cstdio>

#include "EventLink.h"
#include "GameProfile.h"
#include "MainFlowNode.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirEventsManager.h"
#include "QirLocaliseCurrency.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "UnicornInputManager.h"

namespace {
const char* const kWindow = "RootMenuWindow/GameWindow";
// Hidden together when the intro or a wish starts. A popup shown by this class but left out of the
// list would stay up into the next wish.
const char* const kPopups[] = {
    "Node_Popups/popups/start",
    "Node_Popups/popups/death",
    "Node_Popups/popups/tutorial_start",
    "Node_Popups/popups/tutorial_complete",
    "Node_Popups/popups/game_over",
    "Node_Popups/popups/dash_now",
    "Node_Popups/popups/jump_now",
    "Node_Popups/popups/fly_now",
    "Node_Popups/popups/hold_to_jump_now",
    "Node_Popups/popups/double_jump_now",
    "Node_Popups/popups/jump_dash",
    "Node_Popups/score_popups/pickup",
    "Node_Popups/score_popups/past_life",
    "Node_Popups/score_popups/gear_up",
    "Node_Popups/popups/resume_countdown",
    "Node_Popups/popups/giant",
};

NuvString Format(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    return NuvString(text);
}
}  // namespace

QirHUDUpdater::QirHUDUpdater(MainFlowNode* node, QirEventsManager* hub, QirWindowSystem* windows)
    : m_node(node), m_hub(hub), m_windows(windows) {
    Subscribe(true);
}

QirHUDUpdater::~QirHUDUpdater() {
    Subscribe(false);
}

// One list serves both directions, so a handler linked here is also unlinked on destruction. The
// hub has to outlive this updater, since the destructor goes through it again. With a null hub no
// event arrives.
void QirHUDUpdater::Subscribe(bool add) {
    if (!m_hub) return;
    QirEventsManager& h = *m_hub;
    // Hub names: RunPlayStarted is the game's intro, WishEnded the start of a
    // wish's play, WishLost its end, RunStarted a game's reset, RunResumed the
    // resume after a pause, UIScriptEvent a finished UI animation.
    LinkEvent(add, h.RunPlayStarted, this, &QirHUDUpdater::OnGameIntroStarted);
    LinkEvent(add, h.WishEnded, this, &QirHUDUpdater::OnWishStarted);
    LinkEvent(add, h.WishLost, this, &QirHUDUpdater::OnWishOver);
    LinkEvent(add, h.RunStarted, this, &QirHUDUpdater::OnGameStarted);
    LinkEvent(add, h.ScoreChanged, this, &QirHUDUpdater::OnScoreChanged);
    LinkEvent(add, h.RunCurrencyChanged, this, &QirHUDUpdater::OnCurrencyChanged);
    LinkEvent(add, h.RunPremiumCurrencyChanged, this, &QirHUDUpdater::OnCurrencyChanged);
    LinkEvent(add, h.InputSchemeRefreshed, this, &QirHUDUpdater::OnInputSchemeChanged);
    LinkEvent(add, h.RunResumed, this, &QirHUDUpdater::OnGameResumed);
    LinkEvent(add, h.UIScriptEvent, this, &QirHUDUpdater::OnUIAnimationFinished);
}

NuvUINode* QirHUDUpdater::Root() const {
    QirWindow* window = QirWindowSystem::FindWindow(kWindow);
    return window ? window->GetRootNode() : nullptr;
}

NuvUINode* QirHUDUpdater::Find(const char* path) const {
    NuvUINode* root = Root();
    return root ? root->GetChildByContext(NuvString(path)) : nullptr;
}

void QirHUDUpdater::SetText(const char* path, const NuvString& text) {
    if (auto* node = dynamic_cast<NuvUITextInterface*>(Find(path))) node->SetText(text);
}

void QirHUDUpdater::SetVisible(const char* path, bool visible) {
    if (NuvUINode* node = Find(path)) node->SetVisible(visible);
}

void QirHUDUpdater::ShowPopup(const char* path, const char* animation) {
    // The popup's animation belongs to the window's script; the popup is shown here.
    SetVisible(path, true);
    m_lastPopup = NuvString(animation);
}

void QirHUDUpdater::SetPauseButtonShown(bool shown) {
    if (NuvUINode* button = Find("Node_Screen/btn_pause/btn_pause")) {
        button->SetEnabled(shown);
        button->SetTouchable(shown);
        if (NuvUINode* parent = Find("Node_Screen/btn_pause")) parent->SetVisible(shown);
    }
}

void QirHUDUpdater::Step(QirGameWorldContext*, float dt) {
    if (m_burstTimer > 0.0f) {
        m_burstTimer -= dt;
        // LATER: the score burst effect at the pickup popup's particle locator,
        // once the effect pools exist.
    }
}

void QirHUDUpdater::RefreshCurrencyTexts() {
    const GameProfile* profile = m_node ? m_node->GetProfile() : nullptr;
    // The node's wish coins are added to the profile's balance: 30 and 1200 show as 1230, in
    // localised form. The premium text takes the profile's figure alone, or 0 without a profile.
    const int coins = (m_node ? m_node->GetWishCoins() : 0) + (profile ? profile->GetCurrency() : 0);
    m_coinsText = QirLocaliseCurrency(coins);
    if (NuvUINode* root = Root()) {
        if (auto* text =
                dynamic_cast<NuvUITextInterface*>(root->GetFirstChildWithTag(NuvString("currency_text"))))
            text->SetText(m_coinsText);
        if (auto* text = dynamic_cast<NuvUITextInterface*>(
                root->GetFirstChildWithTag(NuvString("premium_currency_text"))))
            text->SetText(QirLocaliseCurrency(profile ? profile->GetPremiumCurrency() : 0));
    }
}

// Shows the active wish's score, or 0 without a node. The text goes to the node at the fixed path
// and to every text node tagged score, so the copies stay equal.
void QirHUDUpdater::RefreshScoreText() {
    const int score = m_node ? m_node->GetWishScore(m_node->GetActiveWish()) : 0;
    m_scoreText = QirLocaliseCurrency(score);
    SetText("Node_Screen/score", m_scoreText);
    if (NuvUINode* root = Root()) {
        NuvVector<NuvUINode*> nodes;
        root->GetChildrenWithTag(NuvString("score"), nodes);
        for (NuvUINode* node : nodes)
            if (auto* text = dynamic_cast<NuvUITextInterface*>(node)) text->SetText(m_scoreText);
    }
}

void QirHUDUpdater::OnGameIntroStarted() {
    SetPauseButtonShown(false);
    for (const char* path :
         {"Node_Screen/score", "Node_Screen/Node_LeftPrompt", "Node_Screen/Node_RightPrompt"})
        SetVisible(path, false);
    for (const char* path : kPopups) SetVisible(path, false);
}

void QirHUDUpdater::OnWishStarted(int wish) {
    SetPauseButtonShown(true);
    SetVisible("Node_Screen/score", true);
    // Has to come before ShowPopup below, because the start popup is itself in kPopups and would
    // be hidden again.
    for (const char* path : kPopups) SetVisible(path, false);
    // Wishes count from 0 and text ids from 1: wish 0 gives [ID_HUD_POPUP_WISH_1], wish 3 gives
    // [ID_HUD_POPUP_WISH_4]. Another index leaves the text as it was.
    if (wish >= 0 && wish < 4)
        SetText("Node_Popups/popups/start/txt_start", Format("[ID_HUD_POPUP_WISH_%d]", wish + 1));
    ShowPopup("Node_Popups/popups/start", "hud_popup");
    const UnicornInputManager* input = m_node ? m_node->GetInputManager() : nullptr;
    const bool prompts = !input || input->HasOnscreenControls();
    SetVisible("Node_Screen/Node_LeftPrompt", prompts);
    SetVisible("Node_Screen/Node_RightPrompt", prompts);
    m_promptsShown = prompts;
    m_promptsScoreMark = 0;
    if (prompts) LabelPrompts();
}

void QirHUDUpdater::OnWishOver(int wish) {
    SetPauseButtonShown(false);
    // Index 3, the fourth wish, gets the game over popup; 0 to 2 get death.
    ShowPopup(wish > 2 ? "Node_Popups/popups/game_over" : "Node_Popups/popups/death", "hud_popup");
}

void QirHUDUpdater::OnGameStarted() {
    RefreshScoreText();
    RefreshCurrencyTexts();
}

void QirHUDUpdater::OnScoreChanged(int now, int old, int multiplier, bool popup) {
    RefreshScoreText();
    const GameProfile* profile = m_node ? m_node->GetProfile() : nullptr;
    // The prompts go once the score is more than 500 above the mark: with a mark of 0, a score of
    // 500 keeps them and 501 hides them. Until the profile reports the tutorial as viewed, they
    // stay whatever the score.
    if (m_promptsShown && now > m_promptsScoreMark + 500 && profile && profile->IsTutorialViewed()) {
        m_promptsShown = false;
        SetVisible("Node_Screen/Node_LeftPrompt", false);
        SetVisible("Node_Screen/Node_RightPrompt", false);
    }
    if (!popup) return;
    m_pickupText = QirLocaliseCurrency(now - old);
    // A rise from 1400 to 1500 at multiplier 3 gives 100 and x3. At multiplier 1 the text is
    // emptied, so one left by an earlier pickup does not stay on the popup.
    m_pickupMultiplierText = multiplier == 1 ? NuvString("") : Format("x%d", multiplier);
    if (NuvUINode* pickup = Find("Node_Popups/score_popups/pickup")) {
        NuvVector<NuvUINode*> nodes;
        pickup->GetChildrenWithTag(NuvString("pickup_score"), nodes);
        for (NuvUINode* node : nodes)
            if (auto* text = dynamic_cast<NuvUITextInterface*>(node)) text->SetText(m_pickupText);
        // Emptied before the second search so that no pickup_score node is still listed when the
        // multiplier is written.
        nodes.clear();
        pickup->GetChildrenWithTag(NuvString("pickup_multiplier"), nodes);
        for (NuvUINode* node : nodes)
            if (auto* text = dynamic_cast<NuvUITextInterface*>(node)) text->SetText(m_pickupMultiplierText);
    }
    ShowPopup("Node_Popups/score_popups/pickup", multiplier == 1 ? "pickup_small" : "pickup_with_multiplier");
    m_burstTimer = 0.01f;
}

// Sets only the labels inside the two prompts: jump left and dash right, or the reverse when
// swapped. Showing the prompts is up to the caller.
void QirHUDUpdater::LabelPrompts() {
    const UnicornInputManager* input = m_node ? m_node->GetInputManager() : nullptr;
    const bool swapped = input && input->IsSwapped();
    SetVisible("Node_Screen/Node_LeftPrompt/txt_jump", !swapped);
    SetVisible("Node_Screen/Node_LeftPrompt/txt_dash", swapped);
    SetVisible("Node_Screen/Node_RightPrompt/txt_jump", swapped);
    SetVisible("Node_Screen/Node_RightPrompt/txt_dash", !swapped);
}

void QirHUDUpdater::OnInputSchemeChanged() {
    if (!m_node || !m_node->IsInGame()) return;
    LabelPrompts();
    // The mark moves to the current score, so the prompts get another 500 points: after a change
    // at 1200 they can go from 1701 on.
    m_promptsScoreMark = m_node->GetWishScore(m_node->GetActiveWish());
    SetVisible("Node_Screen/Node_LeftPrompt", true);
    SetVisible("Node_Screen/Node_RightPrompt", true);
    m_promptsShown = true;
}

void QirHUDUpdater::OnUIAnimationFinished(const NuvUINode* node, const NuvString& name) {
    if (!m_node || name != NuvString("resume_countdown")) return;
    // The null test matters: Find returns null when the window or popup is missing, and two nulls
    // would compare equal and end the freeze.
    if (node && node == Find("Node_Popups/popups/resume_countdown")) m_node->EndResumeFreeze();
}
